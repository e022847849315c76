/* vzc_camera_demo [-n FRAMES] [-o FOLDER] [CONNECTION]: discovers cameras, connects the first one
 * (or the one a connection text names), reads its image size, streams a few frames into BMP files
 * and saves the camera's configuration, printing the path of every file it writes. Works the
 * same on a real network and against a simulated camera. */
#define _DEFAULT_SOURCE
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vzcCameraLib/vzcCameraLib.h"

static const char usage[] =
    "Usage: vzc_camera_demo [-n FRAMES] [-o FOLDER] [CONNECTION]\n"
    "  Connects a GigE Vision or USB3 Vision camera, streams FRAMES frames (default 1) into\n"
    "  FOLDER/camera_demo_<n>.bmp (default folder: the current one), saves the camera's\n"
    "  configuration to FOLDER/camera_demo.cfg and loads it back.\n"
    "  CONNECTION picks the camera from the discovered ones; without it the first is used.\n"
    "  It is a list of key,value pairs separated by '|':\n"
    "    ip,192.168.0.20        the camera with this IP address (of several, the last found)\n"
    "    mac,00:11:1c:00:12:34  the camera with this MAC address\n"
    "    sn,12345678            the GigE Vision camera with this serial number\n"
    "    deviceid,ID            the USB3 Vision camera with this device identifier\n"
    "    file,PATH              a parameter file of such keys and values (\"ip 192.168.0.20\"),\n"
    "                           or a configuration file saved before, loaded once connected\n"
    "  e.g. vzc_camera_demo -n 5 'ip,192.168.0.20|file,camera.cfg'\n";

static int report(const char* what, uint32_t code) {
    char name[64], text[160];
    vzGetErrorString(code, name, text);
    printf("%s: 0x%08X %s (%s)\n", what, code, name, text);
    return code != 0;
}

/* The path of `name` in `folder`, absolute when the folder exists. */
static void file_path(char* out, size_t size, const char* folder, const char* name) {
    char absolute[PATH_MAX];
    snprintf(out, size, "%s/%s", realpath(folder, absolute) ? absolute : folder, name);
}

/* Set from the transport's thread when the camera stops answering its heartbeat. */
static volatile int camera_lost = 0;

static int on_message(int32_t level, const char* text) {
    printf("%s\n", text ? text : "");
    fflush(stdout);
    if (text && strstr(text, "has been lost"))
        camera_lost = 1;
    (void)level;
    return 1;
}

static int usage_error(const char* why) {
    fprintf(stderr, "vzc_camera_demo: %s\n%s", why, usage);
    return 2;
}

int main(int argc, char** argv) {
    long frames = 1;
    const char* folder = ".";
    const char* connection = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            printf("%s", usage);
            return 0;
        } else if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
            char* end = NULL;
            frames = strtol(argv[++i], &end, 10);
            if (*end != '\0' || frames < 1 || frames > 100000)
                return usage_error("-n needs a number of frames from 1 to 100000");
        } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (argv[i][0] == '-') {
            return usage_error("unknown option");
        } else if (connection) {
            return usage_error("one connection text only");
        } else {
            connection = argv[i];
        }
    }
    /* A bare address is the most common slip: say what is meant instead of an unknown key. */
    if (connection && !strchr(connection, ','))
        return usage_error("a connection text is key,value (for example ip,127.0.0.1)");

    static vzdiscovery_t discovery;
    vzcamera_t camera;
    memset(&camera, 0, sizeof camera);
    camera.messageCallback = on_message;
    uint32_t r = vzDiscovery(&discovery, 0);
    /* 0x8060800D: more answered than the record holds, or a serial was cut; the list is used. */
    if (r == 0x8060800Du)
        report("discovery (incomplete)", r);
    else if (report("discovery", r))
        return 1;
    const unsigned found = (unsigned)(discovery.gevCount + discovery.u3vCount);
    for (unsigned i = 0; i < found; ++i) {
        const vzcamera_info_t* c = &discovery.cameras[i];
        if (c->protocol == VZ_PROTOCOL_GEV)
            printf("%u: GigE Vision %s %s ip %s mac %s sn %s on %s%s\n", i, c->gev->manufacturer,
                   c->gev->model, c->gev->ip, c->gev->mac, c->gev->serial, c->gev->interfaceName,
                   c->gev->unavailable ? " (other subnet: not reachable)" : "");
        else
            printf("%u: USB3 Vision %s\n", i, c->u3v->deviceId);
    }
    if (connection) {
        char text[1024];
        snprintf(text, sizeof text, "%s", connection); /* the library cuts it up in place */
        r = vzConnectWithParamsString(&discovery, &camera, text);
    } else if (found == 0) {
        printf("no camera found\n");
        return 1;
    } else {
        r = vzConnect(discovery.cameras[0], &camera);
    }
    if (report("connect", r))
        return 1;
    int64_t width = 0, height = 0;
    vzGetCameraFeatureInt(&camera, "Width", &width);
    vzGetCameraFeatureInt(&camera, "Height", &height);
    printf("image %lld x %lld\n", (long long)width, (long long)height);
    report("set PixelFormat", vzSetCameraFeatureEnum(&camera, "PixelFormat", "Mono8"));
    int failed = report("open stream", vzOpenStreamChannel(&camera));
    failed |= report("grab", vzGrab(&camera, 0));
    vzimage_t image;
    memset(&image, 0, sizeof image);
    image.data = malloc((size_t)(width * height > 0 ? width * height : 1));
    char path[PATH_MAX + 64];
    for (long n = 1; !failed && n <= frames; ++n) {
        char name[64];
        if (camera_lost) {
            failed = 1;
            break;
        }
        snprintf(name, sizeof name, "frame %ld", n);
        if (report(name, vzGetImageBuffer(&camera, &image))) {
            failed = 1;
            break;
        }
        snprintf(name, sizeof name, "camera_demo_%ld.bmp", n);
        file_path(path, sizeof path, folder, name);
        const uint32_t saved = vzSaveToBmp(path, image.width, image.height, 8, image.data);
        const int reason = errno;
        if (report("save bmp", saved)) {
            fprintf(stderr, "cannot save %s: %s\n", path, strerror(reason));
            failed = 1;
        } else
            printf("wrote %s\n", path);
    }
    report("freeze", vzFreeze(&camera));
    if (camera_lost) {
        /* Nothing more can be read or written: the configuration is not saved. */
        printf("camera lost: stopping\n");
        vzDisconnect(&camera);
        vzFreeDiscovery(&discovery);
        free(image.data);
        return 1;
    }
    /* Only a save that succeeded is named as written and loaded back. */
    file_path(path, sizeof path, folder, "camera_demo.cfg");
    if (report("save config", vzSaveCurrentConfigToFile(&camera, path)) == 0) {
        printf("wrote %s\n", path);
        failed |= report("load config", vzLoadConfigFromFile(&camera, path));
    } else {
        failed = 1;
    }
    report("disconnect", vzDisconnect(&camera));
    vzFreeDiscovery(&discovery);
    free(image.data);
    return failed;
}
