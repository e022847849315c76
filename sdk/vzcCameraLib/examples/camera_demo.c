/* vzc_camera_demo [-n FRAMES] [-o FOLDER] [CONNECTION] | --list: discovers cameras, connects the
 * first one (or the one a connection text names), reads its image size, streams a few frames
 * into BMP files and saves the camera's configuration, printing the path of every file it
 * writes, a status line a second while it streams and a summary at the end (also after Ctrl-C,
 * which ends the stream cleanly). --list only prints the cameras found. Works the same on a real
 * network and against a simulated camera. */
#define _DEFAULT_SOURCE
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "platform/command_line.h"
#include "vzcCameraLib/vzcCameraLib.h"

static const char usage[] =
    "Usage: vzc_camera_demo [-n FRAMES] [-o FOLDER] [CONNECTION]\n"
    "       vzc_camera_demo --list\n"
    "  Connects a GigE Vision or USB3 Vision camera, streams FRAMES frames (default 1) into\n"
    "  FOLDER/camera_demo_<n>.bmp (default folder: the current one), saves the camera's\n"
    "  configuration to FOLDER/camera_demo.cfg and loads it back. While it streams it prints\n"
    "  a status line a second (frames/s, MB/s, incomplete frames), and at the end, also after\n"
    "  Ctrl-C, the frames completed and incomplete and the packets missing.\n"
    "  --list prints the cameras found and connects none.\n"
    "  CONNECTION picks the camera from the discovered ones; without it the first is used.\n"
    "  It is a list of key,value pairs separated by '|':\n"
    "    ip,192.168.0.20        the camera with this IP address (of several, the last found)\n"
    "    mac,00:11:1c:00:12:34  the camera with this MAC address\n"
    "    sn,12345678            the GigE Vision camera with this serial number\n"
    "    deviceid,ID            the USB3 Vision camera with this device identifier\n"
    "    file,PATH              a parameter file of such keys and values (\"ip 192.168.0.20\"),\n"
    "                           or a configuration file saved before, loaded once connected\n"
    "  e.g. vzc_camera_demo -n 5 'ip,192.168.0.20|file,camera.cfg'\n"
    "  Without a camera: VZ_GEV_SIMULATED=1 starts a simulated one inside the program, or\n"
    "  Aravis's fake camera serves one on loopback (arv-fake-gv-camera-0.8 -i 127.0.0.1).\n";

static const char simulated_hint[] =
    "  for a simulated camera: VZ_GEV_SIMULATED=1 vzc_camera_demo, or start Aravis's fake\n"
    "  camera first (arv-fake-gv-camera-0.8 -i 127.0.0.1)\n";

/* Result codes the demo explains in its own words. */
#define NO_CAMERAS_FOUND 0x80050000u
#define CAMERA_NOT_FOUND 0x80070000u
#define BAD_PARAMETER_KEY 0x800A0000u
#define OPEN_FILE_FAILED 0x800B0000u
#define IMAGE_TIMEOUT 0x8101C008u
#define IMAGE_GROUP_MASK 0xFFFF0000u
#define IMAGE_INCOMPLETE 0x81030000u
#define IMAGE_INCOMPLETE_NO_COUNT 0x81040000u

static int report(const char* what, uint32_t code) {
    char name[64], text[160];
    vzGetErrorString(code, name, text);
    printf("%s: 0x%08X %s (%s)\n", what, code, name, text);
    return code != 0;
}

/* A failure only: success is not worth a line. */
static int report_failure(const char* what, uint32_t code) {
    return code != 0 ? report(what, code) : 0;
}

/* The path of `name` in `folder`, absolute when the folder exists. */
static void file_path(char* out, size_t size, const char* folder, const char* name) {
    char absolute[PATH_MAX];
    snprintf(out, size, "%s/%s", realpath(folder, absolute) ? absolute : folder, name);
}

/* Why a file could not be written at `path` where the library did not say: the folder's access,
 * or a file system that is full; "the library refused the file" when neither tells. */
static const char* write_problem(const char* path, char* text, size_t size) {
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s", path);
    char* slash = strrchr(folder, '/');
    if (slash == NULL)
        snprintf(folder, sizeof folder, ".");
    else
        *slash = '\0';
    if (access(folder, W_OK) != 0)
        return strerror(errno);
    struct statvfs space;
    if (statvfs(folder, &space) == 0 &&
        (unsigned long long)space.f_bavail * space.f_frsize < 64 * 1024) {
        snprintf(text, size, "%s (%llu bytes free)", strerror(ENOSPC),
                 (unsigned long long)space.f_bavail * space.f_frsize);
        return text;
    }
    return "the library refused the file";
}

/* Why the library could not read a file, from the errno its failed call left (the file is not
 * opened again: a FIFO would hold the demo for good). Its readers take regular files only, and
 * say so for anything else with EINVAL. */
static const char* unreadable_reason(int err) {
    switch (err) {
    case 0:
        return "not a parameter or configuration file the library could read";
    case EINVAL:
        return "not a regular file";
    default:
        return strerror(err);
    }
}

/* Set from the transport's thread when the camera stops answering its heartbeat. */
static volatile int camera_lost = 0;
static volatile sig_atomic_t interrupted = 0;

static void on_interrupt(int signal_number) {
    (void)signal_number;
    interrupted = 1;
}

static int on_message(int32_t level, const char* text) {
    printf("%s\n", text ? text : "");
    fflush(stdout);
    if (text && strstr(text, "has been lost"))
        camera_lost = 1;
    (void)level;
    return 1;
}

static double seconds_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* What the stream delivered: the summary's figures and the running second's. */
typedef struct stream_counts {
    long completed, incomplete;
    unsigned long long missing_packets;
    long second_frames, second_incomplete;
    unsigned long long second_bytes;
    double second_start;
} stream_counts;

/* One status line when a second has passed since the last. */
static void status_line(stream_counts* c) {
    const double now = seconds_now();
    const double elapsed = now - c->second_start;
    if (elapsed < 1.0)
        return;
    printf("vzc_camera_demo: %.1f frames/s, %.2f MB/s, %ld incomplete\n",
           (double)c->second_frames / elapsed, (double)c->second_bytes / elapsed / 1e6,
           c->second_incomplete);
    fflush(stdout);
    c->second_frames = c->second_incomplete = 0;
    c->second_bytes = 0;
    c->second_start = now;
}

static void print_summary(const stream_counts* c) {
    printf("vzc_camera_demo: %ld frames completed, %ld incomplete, %llu missing packets%s\n",
           c->completed, c->incomplete, c->missing_packets, interrupted ? " (interrupted)" : "");
    fflush(stdout);
}

static void print_cameras(const vzdiscovery_t* discovery) {
    const unsigned found = (unsigned)(discovery->gevCount + discovery->u3vCount);
    for (unsigned i = 0; i < found; ++i) {
        const vzcamera_info_t* c = &discovery->cameras[i];
        if (c->protocol == VZ_PROTOCOL_GEV)
            printf("%u: GigE Vision %s %s ip %s mac %s sn %s on %s%s\n", i, c->gev->manufacturer,
                   c->gev->model, c->gev->ip, c->gev->mac, c->gev->serial, c->gev->interfaceName,
                   c->gev->unavailable ? " (other subnet: not reachable)" : "");
        else
            printf("%u: USB3 Vision %s\n", i, c->u3v->deviceId);
    }
}

/* The value of `key` in a connection text ("key,value|key,value"), or "" when it has none. */
static void connection_value(const char* connection, const char* key, char* out, size_t size) {
    out[0] = '\0';
    const size_t key_length = strlen(key);
    for (const char* p = connection; p && *p; p = strchr(p, '|') ? strchr(p, '|') + 1 : NULL) {
        if (strncmp(p, key, key_length) == 0 && p[key_length] == ',') {
            const char* value = p + key_length + 1;
            const char* end = strchr(value, '|');
            const size_t length = end ? (size_t)(end - value) : strlen(value);
            snprintf(out, size, "%.*s", (int)(length < size ? length : size - 1), value);
            return;
        }
    }
}

/* The failed connect, said so that the user can act on it; `err` is the errno the library left. */
static void explain_connect_failure(uint32_t code, const char* connection, int err) {
    char file[1024];
    if (code == BAD_PARAMETER_KEY) {
        printf("connect: the connection text \"%s\" has a key other than ip, mac, sn, deviceid "
               "and file (vzc_camera_demo --help)\n",
               connection);
        return;
    }
    if (connection)
        connection_value(connection, "file", file, sizeof file);
    if (code == OPEN_FILE_FAILED && connection && file[0]) {
        printf("connect: cannot read %s: %s\n", file, unreadable_reason(err));
        return;
    }
    report("connect", code);
    if (code == CAMERA_NOT_FOUND && connection)
        printf("  no camera found matches \"%s\" (vzc_camera_demo --list shows them)\n",
               connection);
}

static int list_cameras(void) {
    static vzdiscovery_t discovery;
    const uint32_t r = vzDiscovery(&discovery, 0);
    if (r != 0 && r != 0x8060800Du) {
        report("discovery", r);
        if (r == NO_CAMERAS_FOUND)
            printf("%s", simulated_hint);
        return 1;
    }
    print_cameras(&discovery);
    vzFreeDiscovery(&discovery);
    return 0;
}

int main(int argc, char** argv) {
    vz_option options[] = {{"-n", NULL, 1, NULL},
                           {"-o", NULL, 1, NULL},
                           {"--list", NULL, 0, NULL},
                           {NULL, NULL, 0, NULL}};
    const char** operands = malloc(sizeof(const char*) * (size_t)argc);
    int operand_count = 0;
    const int parsed = vz_parse_command_line(argc, argv, "vzc_camera_demo", usage, options, 0, 1, 0,
                                             operands, &operand_count);
    const char* connection = operand_count > 0 ? operands[0] : NULL;
    free(operands);
    if (parsed != VZ_COMMAND_LINE_GO_ON)
        return parsed;
    long frames = 1;
    if (options[0].value) {
        char* end = NULL;
        frames = strtol(options[0].value, &end, 10);
        if (*options[0].value == '\0' || *end != '\0' || frames < 1 || frames > 100000) {
            fprintf(stderr, "vzc_camera_demo: -n needs a number of frames from 1 to 100000\n%s",
                    usage);
            return 2;
        }
    }
    const char* folder = options[1].value ? options[1].value : ".";
    if (options[2].value) {
        if (options[0].value || options[1].value || connection) {
            fprintf(stderr, "vzc_camera_demo: --list takes nothing else\n%s", usage);
            return 2;
        }
        return list_cameras();
    }
    /* The frames' folder must be there before a camera is touched: a stream into nowhere would
     * end only as a failed stream. */
    struct stat folder_status;
    const char* folder_problem = NULL;
    if (stat(folder, &folder_status) != 0)
        folder_problem = strerror(errno);
    else if (!S_ISDIR(folder_status.st_mode))
        folder_problem = "not a folder";
    else if (access(folder, W_OK | X_OK) != 0)
        folder_problem = strerror(errno);
    if (folder_problem != NULL) {
        fprintf(stderr, "vzc_camera_demo: cannot save the frames in the folder %s: %s\n%s", folder,
                folder_problem, usage);
        return 2;
    }
    /* A bare address is the most common slip: say what is meant instead of an unknown key. */
    if (connection && !strchr(connection, ',')) {
        fprintf(stderr,
                "vzc_camera_demo: a connection text is key,value (for example "
                "ip,127.0.0.1)\n%s",
                usage);
        return 2;
    }

    static vzdiscovery_t discovery;
    vzcamera_t camera;
    memset(&camera, 0, sizeof camera);
    camera.messageCallback = on_message;
    uint32_t r = vzDiscovery(&discovery, 0);
    /* 0x8060800D: more answered than the record holds, or a serial was cut; the list is used. */
    if (r == 0x8060800Du)
        report("discovery (incomplete)", r);
    else if (report_failure("discovery", r)) {
        if (r == NO_CAMERAS_FOUND)
            printf("%s", simulated_hint);
        return 1;
    }
    const unsigned found = (unsigned)(discovery.gevCount + discovery.u3vCount);
    print_cameras(&discovery);
    if (connection) {
        char text[1024];
        snprintf(text, sizeof text, "%s", connection); /* the library cuts it up in place */
        errno = 0;
        r = vzConnectWithParamsString(&discovery, &camera, text);
    } else if (found == 0) {
        printf("no camera found\n%s", simulated_hint);
        return 1;
    } else {
        r = vzConnect(discovery.cameras[0], &camera);
    }
    if (r != 0) {
        explain_connect_failure(r, connection, errno);
        vzFreeDiscovery(&discovery);
        return 1;
    }
    printf("connected\n");
    int64_t width = 0, height = 0;
    vzGetCameraFeatureInt(&camera, "Width", &width);
    vzGetCameraFeatureInt(&camera, "Height", &height);
    printf("image %lld x %lld\n", (long long)width, (long long)height);
    report_failure("set PixelFormat", vzSetCameraFeatureEnum(&camera, "PixelFormat", "Mono8"));

    /* Ctrl-C ends the stream between two frames: the camera is disconnected, which stops it. */
    struct sigaction interrupt;
    memset(&interrupt, 0, sizeof interrupt);
    interrupt.sa_handler = on_interrupt;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, NULL);
    sigaction(SIGTERM, &interrupt, NULL);

    int failed = report_failure("open stream", vzOpenStreamChannel(&camera));
    failed |= report_failure("grab", vzGrab(&camera, 0));
    vzimage_t image;
    memset(&image, 0, sizeof image);
    const size_t image_size = (size_t)(width * height > 0 ? width * height : 1);
    image.data = malloc(image_size);
    char path[PATH_MAX + 64];
    stream_counts counts;
    memset(&counts, 0, sizeof counts);
    counts.second_start = seconds_now();
    while (!failed && !interrupted && counts.completed < frames) {
        char name[64];
        if (camera_lost) {
            failed = 1;
            break;
        }
        const uint32_t got = vzGetImageBuffer(&camera, &image);
        if (interrupted)
            break;
        if ((got & IMAGE_GROUP_MASK) == IMAGE_INCOMPLETE ||
            (got & IMAGE_GROUP_MASK) == IMAGE_INCOMPLETE_NO_COUNT) {
            ++counts.incomplete;
            ++counts.second_incomplete;
            counts.missing_packets += image.missingPackets;
            status_line(&counts);
            continue;
        }
        snprintf(name, sizeof name, "frame %ld", counts.completed + 1);
        if (report_failure(name, got)) {
            failed = 1;
            break;
        }
        ++counts.completed;
        ++counts.second_frames;
        counts.second_bytes += (unsigned long long)image.width * image.height;
        snprintf(name, sizeof name, "camera_demo_%ld.bmp", counts.completed);
        file_path(path, sizeof path, folder, name);
        errno = 0;
        const uint32_t saved = vzSaveToBmp(path, image.width, image.height, 8, image.data);
        const int reason = errno;
        if (saved != 0) {
            char why[128];
            report("save bmp", saved);
            fprintf(stderr, "cannot save %s: %s\n", path,
                    reason ? strerror(reason) : write_problem(path, why, sizeof why));
            failed = 1;
        } else
            printf("wrote %s\n", path);
        status_line(&counts);
    }
    /* After Ctrl-C the camera is let go at once: the disconnect closes its stream channel, and a
     * camera that died unnoticed would hold a stop command up for the transport's retries. */
    if (!interrupted)
        report_failure("freeze", vzFreeze(&camera));
    print_summary(&counts);
    if (camera_lost || interrupted || failed) {
        /* Nothing more is asked of the camera: the configuration is not saved. */
        if (camera_lost)
            printf("camera lost: stopping\n");
        else if (failed)
            printf("the stream failed: the configuration is not saved\n");
        vzDisconnect(&camera);
        vzFreeDiscovery(&discovery);
        free(image.data);
        /* A loss found only while letting go after Ctrl-C does not make the stop a failure. */
        return interrupted && !failed ? 130 : 1;
    }
    /* Only a save that succeeded is named as written and loaded back. */
    file_path(path, sizeof path, folder, "camera_demo.cfg");
    errno = 0;
    r = vzSaveCurrentConfigToFile(&camera, path);
    const int save_reason = errno;
    if (r == 0) {
        printf("wrote %s\n", path);
        failed |= report_failure("load config", vzLoadConfigFromFile(&camera, path));
    } else {
        char why[128];
        report("save config", r);
        fprintf(stderr, "cannot save %s: %s\n", path,
                save_reason ? strerror(save_reason) : write_problem(path, why, sizeof why));
        failed = 1;
    }
    report_failure("disconnect", vzDisconnect(&camera));
    vzFreeDiscovery(&discovery);
    free(image.data);
    return failed;
}
