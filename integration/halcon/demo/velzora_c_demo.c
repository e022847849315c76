/* Calls the 15 operators of VelzoraPackage through its C interface: the camera operators on the
 * camera of port 0, the demodulation operators on generated Kroval frames and the laser-line
 * operator on generated 3D camera frames, each result compared with what it must be. Runs on
 * the simulated Tesk-K5-g9 camera:
 *   SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 velzora_c_demo */
#include "VelzoraPackage/VelzoraPackagec.h"
#include "demo_support.h"
#include "platform/demo_command_line.h"
#include "vzKroval/vzKroval.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs the operators group by group and keeps a verdict for each of them. An operator is
   identified by its index in this table: expect marks g_failed at that index, and main counts the
   unmarked entries, so the order here must match the numbers in the calls. The camera has to be
   opened first, because the camera checks work on port 0 and close it at their end; the image
   operators after them need no camera. Later checks still run after a failed one, except that main
   stops when no camera opens. */
static const char* const kOperators[15] = {
    "detect_laser_line",
    "vz_kr_demod_color",
    "vz_kr_demod",
    "vz_get_camera_property_s",
    "vz_get_camera_property_i",
    "vz_get_camera_property_f",
    "vz_set_camera_property",
    "vz_init_usb",
    "vz_close_port",
    "vz_open_port",
    "vz_get_property_info",
    "vz_get_num_properties",
    "vz_get_port_info",
    "vz_get_num_port",
    "vz_get_version",
};
/* Starts at zero and is only ever set, so one failed check marks an operator for good, whatever
   passes later. */
static int g_failed[15];

/* Reports and carries on, so one run shows all the failed checks of an operator. */
static void expect(int op, int ok, const char* what) {
    if (!ok) {
        g_failed[op] = 1;
        fprintf(stderr, "velzora_c_demo: %s: %s\n", kOperators[op], what);
    }
}

/* The camera of port 0 opened, before anything is told: without it every camera check fails,
 * so the cause comes first and alone (no port, or why the port could not be opened, and the
 * simulated camera to use instead). */
static int open_camera(Hlong* ports) {
    const Herror counted = vz_get_num_port(ports);
    if (counted != H_TRUE) {
        /* The package or the port layer failed: that is the cause, not a missing port. */
        fprintf(stderr, "velzora_c_demo: VzGetNumPort failed with error %d%s\n", (int)counted,
                counted == H_ERR_PACKAGE_NOT_LOADED ? " (the package is not loaded)" : "");
        return 0;
    }
    if (*ports < 1) {
        fprintf(stderr, "velzora_c_demo: no camera port (for the simulated model camera: "
                        "SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 velzora_c_demo)\n");
        return 0;
    }
    if (vz_open_port(0, 1) != H_TRUE) {
        velzora_demo_explain_port(0, "velzora_c_demo");
        return 0;
    }
    return 1;
}

/* On the camera that open_camera opened, whose port count is `ports`. */
static void camera_operators(Hlong ports) {
    char text[HC_STRING_SIZE];
    Hlong count = 0, type = 0, flags = 0, value = 0;
    double real = 0.0;

    printf("vz_get_num_port: %ld\n", (long)ports);
    expect(14, vz_get_version(0, text) == H_TRUE && strcmp(text, "1.0.7.0") == 0, "version");
    printf("vz_get_version: %s\n", text);
    /* A false answer is the expected result of this operator here, not a failure. */
    expect(7, vz_init_usb("") == H_FALSE, "answers false");
    expect(12, vz_get_port_info(0, text) == H_TRUE && strncmp(text, "0, ", 3) == 0, "port 0");
    printf("vz_get_port_info: %s\n", text);
    expect(11, vz_get_num_properties(0, &count) == H_TRUE && count > 0, "properties");
    printf("vz_get_num_properties: %ld\n", (long)count);
    expect(10, vz_get_property_info(0, 0, text, &type, &flags) == H_TRUE && text[0] && type > 0,
           "first property");
    printf("vz_get_property_info: %s, type %ld, flags %ld\n", text, (long)type, (long)flags);
    /* The index equal to the count lies one past the last property: the call still succeeds, with
       an empty name and -1 for type and flags. */
    expect(10,
           vz_get_property_info(0, count, text, &type, &flags) == H_TRUE && text[0] == '\0' &&
               type == -1 && flags == -1,
           "past the list");
    expect(3, vz_get_camera_property_s(0, "CameraName", text) == H_TRUE && text[0], "CameraName");
    printf("vz_get_camera_property_s: CameraName = %s\n", text);

    expect(6, vz_set_camera_property(0, "ExposureTime", 5.5) == H_TRUE, "ExposureTime 5.5");
    /* Compared with a tolerance, since the camera may not hold exactly the 5.5 that was set. */
    expect(5,
           vz_get_camera_property_f(0, "ExposureTime", &real) == H_TRUE && fabs(real - 5.5) < 0.01,
           "ExposureTime reads 5.5");
    printf("vz_get_camera_property_f: ExposureTime = %g\n", real);

    /* A Mode property: the plain form sends reals only, the tuple form an integer. */
    expect(4, vz_get_camera_property_i(0, "DataOutMode", &value) == H_TRUE, "DataOutMode");
    expect(6, vz_set_camera_property(0, "DataOutMode", 1.0) == H_FALSE, "a real is refused");
    /* The tuple form takes its arguments as tuples and can thus carry the integer that the plain
       form cannot send. */
    Htuple port = HtupleL(0), name = HtupleS("DataOutMode"), mode = HtupleL(2);
    expect(6, T_vz_set_camera_property(port, name, mode) == H_TRUE, "an integer is taken");
    /* Filled by the call; it is destroyed below together with the three input tuples. */
    Htuple read = NULL;
    expect(4, T_vz_get_camera_property_i(port, name, &read) == H_TRUE && HtupleGetL(read, 0) == 2,
           "DataOutMode reads 2");
    /* value was read before the change, so the line shows the old mode beside the new one. */
    printf("vz_get_camera_property_i: DataOutMode = %ld, set to 2, reads %ld\n", (long)value,
           (long)HtupleGetL(read, 0));
    HtupleDestroy(read);
    HtupleDestroy(mode);
    HtupleDestroy(name);
    HtupleDestroy(port);

    expect(8, vz_close_port(0) == H_TRUE, "closes port 0");
    /* The second close shows that the first one really closed the port. */
    expect(8, vz_close_port(0) == H_FALSE, "a closed port answers false");
}

/* Decodes generated coded lines through the operator and directly; the two must agree. */
static void demodulation(int op, int color) {
    const int32_t width = 640, height = 48;
    int32_t lineBytes = 0;
    uint8_t* lines = velzora_demo_kroval_lines(width, height, color, &lineBytes);
    uint8_t* direct = malloc((size_t)width * height);
    Hobject coded = 0, decoded = 0;
    Himage image;
    expect(op, lines && direct, "frames");
    if (!lines || !direct)
        return;
    /* The library's own decoder gives the reference picture; both variants take the same arguments
       and return 0 on success. */
    expect(op,
           (color ? vzKroval_DeModulateImageColor
                  : vzKroval_DeModulateImage)(direct, lines, width, height, lineBytes) == 0,
           "direct decode");
    /* The operator receives the coded bytes as an image lineBytes wide and has to find the
       picture's width of 640 itself. */
    HdbGenImage(&coded, H_IMAGE_BYTE, lineBytes, height, lines);
    const Herror r = color ? vz_kr_demod_color(coded, &decoded) : vz_kr_demod(coded, &decoded);
    expect(op, r == H_TRUE, "answers true");
    if (r == H_TRUE && HdbGetImage(decoded, 1, 1, &image) == H_TRUE) {
        expect(op, image.width == width && image.height == height, "640 x 48");
        /* Compares the whole picture in one go, as both hold 640 * 48 bytes without gaps between
           the rows. */
        expect(op, memcmp(image.pixel.b, direct, (size_t)width * height) == 0, "same pixels");
        printf("%s: %d x %d coded bytes -> %d x %d pixels\n", kOperators[op], lineBytes, height,
               image.width, image.height);
    } else {
        /* Reached when the operator fails or its output holds no image; the check is failed
           outright so that the missing comparison does not pass unnoticed. */
        expect(op, 0, "no output image");
    }
    HdbClear(decoded);
    HdbClear(coded);
    free(direct);
    velzora_demo_free(lines);
}

/* One frame of one profile with three runs, then three frames of four profiles. */
static void laser_line(void) {
    enum { kWidth = 64, kHeight = 8 };
    /* Large enough for the four profiles of the second part; the first part uses only the first 64
       entries. */
    uint16_t positions[4 * kWidth];
    /* Zeros at 0 to 4, at 20 and at 40 to 43 leave the runs 5 to 19, 21 to 39 and 44 to 63, hence
       three contours. Elsewhere column 5, for example, holds 64 * 105 + 16 = 6736, which is
       105.25. */
    for (int x = 0; x < kWidth; ++x)
        positions[x] =
            (x < 5 || x == 20 || (x >= 40 && x < 44)) ? 0 : (uint16_t)(64 * (x + 100) + 16);
    uint8_t* frame = velzora_demo_laser_frame(kWidth, kHeight, 1, "F4", positions);
    Hobject image = 0, out = 0, contours = 0;
    Himage result;
    HdbGenImage(&image, H_IMAGE_BYTE, kWidth, kHeight, frame);
    Herror r = detect_laser_line(image, &out, &contours, 1, "F4");
    expect(0, r == H_TRUE, "one frame answers true");
    if (r == H_TRUE && HdbGetImage(out, 1, 1, &result) == H_TRUE) {
        int same = result.kind == H_IMAGE_REAL && result.width == kWidth && result.height == 1;
        /* Exact comparison is sound here: a 16-bit value divided by 64 has an exact float
           representation. */
        for (int x = 0; same && x < kWidth; ++x)
            same = result.pixel.f[x] == positions[x] / 64.0f;
        expect(0, same, "positions of one frame");
        expect(0, HdbCount(contours) == 3, "three contours");
        printf("detect_laser_line: 1 frame -> %d x %d positions, %ld contours\n", result.width,
               result.height, (long)HdbCount(contours));
    }
    HdbClear(contours);
    HdbClear(out);
    HdbClear(image);
    velzora_demo_free(frame);

    Hobject frames = 0;
    for (int f = 0; f < 3; ++f) {
        /* Each frame is shifted by 100 whole steps, so a frame in the wrong place is noticed. The
           largest value, 64 * 399 + 63 = 25599, fits 16 bits. */
        for (int i = 0; i < 4 * kWidth; ++i)
            positions[i] = (uint16_t)(64 * (f * 100 + i % 200) + i % 64);
        /* Four profiles of five rows each make the 20 rows of an F4 frame. */
        uint8_t* bytes = velzora_demo_laser_frame(kWidth, 20, 4, "F4", positions);
        Hobject one = 0, both = 0;
        HdbGenImage(&one, H_IMAGE_BYTE, kWidth, 20, bytes);
        /* The list grows by a new object each round, so the old list and the single image are
           cleared afterwards. */
        HdbConcat(frames, one, &both);
        HdbClear(one);
        HdbClear(frames);
        frames = both;
        velzora_demo_free(bytes);
    }
    r = detect_laser_line(frames, &out, &contours, 4, "F4");
    expect(0, r == H_TRUE, "three frames answer true");
    if (r == H_TRUE && HdbGetImage(out, 1, 1, &result) == H_TRUE) {
        /* Three frames of four profiles give 3 * 4 = 12 rows, one per profile. */
        int same = result.height == 12;
        /* Row 8 is the first of the third frame, so the expected value is the formula above with f
           = 2: entry 0 is 64 * 200 / 64 = 200. */
        for (int i = 0; same && i < 4 * kWidth; ++i)
            same = result.pixel.f[8 * kWidth + i] == (64 * (200 + i % 200) + i % 64) / 64.0f;
        expect(0, same, "12 rows, the last frame's in rows 8 to 11");
        /* Unlike the single frame, the three together yield no contours. */
        expect(0, HdbCount(contours) == 0, "no contours");
        printf("detect_laser_line: 3 frames of 4 profiles -> %d x %d positions\n", result.width,
               result.height);
    }
    HdbClear(contours);
    HdbClear(out);
    HdbClear(frames);
}

int main(int argc, char** argv) {
    const int code = vz_demo_command_line(
        argc, argv, "velzora_c_demo",
        "Usage: velzora_c_demo\n"
        "  Calls the 15 operators of VelzoraPackage through its C interface and checks each\n"
        "  result, on the camera of port 0:\n"
        "    SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 velzora_c_demo\n");
    /* A result of zero or more is the exit code to end with; a negative one means to carry on. */
    if (code >= 0)
        return code;
    /* The runtime loads the package on its first call. */
    setenv("VZ_HALCON_PACKAGES", "VelzoraPackage", 0);
    /* The simulated cameras must be known before open_camera counts the ports. */
    velzora_demo_register_simulators();
    Hlong ports = 0;
    if (!open_camera(&ports))
        return 1;
    camera_operators(ports);
    /* The first argument is the index in kOperators, the second chooses colour: 2 is the mono
       operator, 1 the colour one. */
    demodulation(2, 0);
    demodulation(1, 1);
    laser_line();
    int passed = 0;
    /* An operator counts as passed when no check has marked it. */
    for (int op = 0; op < 15; ++op)
        passed += !g_failed[op];
    printf("velzora_c_demo: %d of 15 operators as expected\n", passed);
    /* The exit code is 0 only when all 15 pass, so a script can rely on it. */
    return passed == 15 ? 0 : 1;
}
