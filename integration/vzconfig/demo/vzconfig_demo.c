/* Lists the camera ports and the properties of the camera on port 0, then reads and writes one
 * property by name. Runs on the simulated Tesk-K5-g9 camera:
 *   SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 vzconfig_demo */
#include "vzConfig/vzConfig.h"

#include "platform/demo_command_line.h"
#include "platform/serlink.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>

/* Defined with C linkage in a C++ file and declared here by hand, so a change of its signature has
   to be made in both places. */
void vzconfig_demo_register_simulators(void);

/* Prints the library's own message for the port and returns 1, so that main can end with return
   fail(...). */
static int fail(const char* what, int32_t port) {
    fprintf(stderr, "vzconfig_demo: %s: %s\n", what, vzGetErrorMsg(port));
    return 1;
}

static const char simulated_hint[] =
    "  (to leave the machine's serial ports out and use the simulated model camera:\n"
    "   SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 vzconfig_demo)\n";

/* A failed vzOpenPort, told apart: a port that could not be opened (with the system's reason)
 * from a camera that did not answer on a port that opened. */
static int explain_open_failure(int32_t port, int32_t result) {
    char maker[64], name[128], reason[128] = "";
    int maker_length = sizeof maker, name_length = sizeof name, reason_length = sizeof reason;
    int version = 0, type = 0, opened = 0, error = 0;
    /* Without port information the name becomes an empty string, as the messages below print it in
       either case. */
    if (PortInfo(port, maker, &maker_length, name, &name_length, &version, &type) != 0)
        name[0] = '\0';
    /* A negative open result means that the port itself never opened. Only then is the system's
       reason fetched; error and reason start out as 0 and empty, so both can be read even if
       nothing is written to them. */
    if (GetComOpenResult(port, &opened) == 0 && opened < 0) {
        GetComOpenError(port, &error, reason, &reason_length);
        fprintf(stderr, "vzconfig_demo: port %d (%s) could not be opened: %s\n", port, name,
                reason);
        if (error == EACCES || error == EPERM)
            fprintf(stderr, "  (only root and the group dialout may open the machine's serial "
                            "devices: join it with\n   sudo adduser $USER dialout and log in "
                            "again)\n");
    } else if (result == -1019) {
        /* Reached when the port did not fail to open but vzOpenPort still gave -1019, which is
           reported as a silent camera. Any other result goes to fail(), which prints the library's
           message and leaves out the hint about the simulated camera. */
        fprintf(stderr, "vzconfig_demo: no camera answered on port %d (%s)\n", port, name);
    } else {
        return fail("cannot open port 0", port);
    }
    fprintf(stderr, "%s", simulated_hint);
    return 1;
}

int main(int argc, char** argv) {
    const int code = vz_demo_command_line(
        argc, argv, "vzconfig_demo",
        "Usage: vzconfig_demo\n"
        "  Lists the camera ports and the properties of the camera on port 0, then reads and\n"
        "  writes ExposureTime by name:\n"
        "    SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 vzconfig_demo\n");
    /* A negative code means carry on; 0 or more is the exit code to end with. */
    if (code >= 0)
        return code;
    const char* const property = "ExposureTime";
    const float written = 5.5f;
    /* Comes before the ports are counted, so that a simulated camera named in SERLINK_SIMULATED
       can be among them. */
    vzconfig_demo_register_simulators();

    printf("vzConfig %s\n", vzGetVersion());
    const int32_t ports = vzGetNumPort();
    if (ports < 0)
        return fail("no ports", 0);
    for (int32_t port = 0; port < ports; ++port)
        printf("Port %s\n", vzGetPortInfo(port));
    /* No ports is not an error to the library, which reports those as negative counts, but the
       demo needs port 0 and ends here with a hint. */
    if (ports == 0) {
        fprintf(stderr, "vzconfig_demo: no camera port\n"
                        "  (for the simulated model camera: SERLINK_PORTS= "
                        "SERLINK_SIMULATED=tesk_k5_g9 vzconfig_demo)\n");
        return 1;
    }

    const int32_t opened = vzOpenPort(0, 1);
    if (opened < 0)
        return explain_open_failure(0, opened);
    const int32_t count = vzGetNumProperties(0);
    printf("Port 0: %d properties\n", count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0, flags = 0;
        const char* name = vzGetPropertyInfo(0, i, &type, &flags);
        printf("  %-48s type %2d flags 0x%02x\n", name, type, flags);
    }

    char text[64];
    if (vzGetCameraPropertyS(0, "CameraName", text, sizeof text) < 0)
        return fail("CameraName", 0);
    printf("CameraName = %s\n", text);
    float before = 0.0f, after = 0.0f;
    /* This first value is only printed. It is not written back, so the camera is left with an
       ExposureTime of 5.5. */
    if (vzGetCameraPropertyFloat(0, property, &before) < 0)
        return fail(property, 0);
    if (vzSetCameraPropertyF(0, property, written) < 0)
        return fail(property, 0);
    if (vzGetCameraPropertyFloat(0, property, &after) < 0)
        return fail(property, 0);
    printf("%s = %g, set to %g, reads %g\n", property, before, written, after);
    vzClosePort(0);
    /* The camera may round what it stores, so a difference of up to 0.01 passes: 5.505 is accepted
       and 5.52 is not. The value was read before the port was closed. */
    if (fabsf(after - written) > 0.01f) {
        fprintf(stderr, "vzconfig_demo: %s reads %g after writing %g\n", property, after, written);
        return 1;
    }
    printf("vzconfig_demo: %d ports, %d properties, get and set by name ok\n", ports, count);
    return 0;
}
