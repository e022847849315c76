/* vzc_camera_demo [-n FRAMES] [-o FOLDER] [CONNECTION] | --list: discovers cameras, connects the
 * first one (or the one a connection text names), reads its image size, streams a few frames
 * into BMP files and saves the camera's configuration, printing the path of every file it
 * writes, a status line a second while it streams and a summary at the end (also after Ctrl-C
 * or SIGTERM, which end the run cleanly within a second and a half with 130 or 143). --list only
 * prints the cameras found. Works the same on a real network and against a simulated camera. */
#define _DEFAULT_SOURCE
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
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
/* Connect: the camera did not answer the opening of its control channel in time. */
#define CONNECT_CONTROL_TIMEOUT 0x8061C008u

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
/* The signal that asked the demo to stop (SIGINT, SIGTERM), 0 while none has. */
static volatile sig_atomic_t interrupted = 0;

/* After a stop signal the demo ends within this bound, however the camera behaves: a camera
 * that died the moment before would hold a request up for the transport's retries (2.5 s). */
#define STOP_BOUND_MS 1200
static timer_t stop_timer;
static int stop_timer_made = 0;
/* Set once the run has ended and only the process's own exit is left. */
static volatile sig_atomic_t run_ended = 0;

static void on_interrupt(int signal_number) {
    if (interrupted)
        return;
    interrupted = signal_number;
    if (stop_timer_made) {
        struct itimerspec bound;
        memset(&bound, 0, sizeof bound);
        bound.it_value.tv_sec = STOP_BOUND_MS / 1000;
        bound.it_value.tv_nsec = STOP_BOUND_MS % 1000 * 1000000L;
        timer_settime(stop_timer, 0, &bound, NULL);
    }
}

/* The stop bound ran out: the camera is left to its heartbeat time-out, which frees it. */
static void on_stop_bound(int signal_number) {
    static const char text[] = "vzc_camera_demo: the camera did not answer in time after the "
                               "stop signal; ending without it (it frees itself once its "
                               "heartbeat time-out passes)\n";
    (void)signal_number;
    /* A run that ended in time has nothing to excuse: only its exit was slow. */
    if (!run_ended) {
        ssize_t written = write(STDOUT_FILENO, text, sizeof text - 1);
        (void)written;
    }
    _exit(128 + interrupted);
}

/* Ctrl-C and SIGTERM end the run between two steps; a watch ends the process should the steps
 * after the signal not be done within the stop bound. */
static void catch_stop_signals(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_stop_bound;
    sigaction(SIGALRM, &action, NULL);
    struct sigevent expiry;
    memset(&expiry, 0, sizeof expiry);
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    stop_timer_made = timer_create(CLOCK_MONOTONIC, &expiry, &stop_timer) == 0;
    action.sa_handler = on_interrupt;
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGTERM, &action, NULL);
}

/* The exit code of a run that would end with `code`: the shell's code of the stop signal when
 * one came (130 for SIGINT, 143 for SIGTERM), whatever failed before it. */
static int exit_code(int code) {
    run_ended = 1;
    return interrupted ? 128 + interrupted : code;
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
        if (strncasecmp(p, key, key_length) == 0 && p[key_length] == ',') {
            const char* value = p + key_length + 1;
            const char* end = strchr(value, '|');
            const size_t length = end ? (size_t)(end - value) : strlen(value);
            snprintf(out, size, "%.*s", (int)(length < size ? length : size - 1), value);
            return;
        }
    }
}

/* The keys that name a camera, in a connection text and in a parameter file (any case, as the
 * library reads them). */
static const char* const camera_keys[] = {"ip", "mac", "sn", "deviceid"};
#define CAMERA_KEY_COUNT (sizeof camera_keys / sizeof camera_keys[0])

static int is_camera_key(const char* key) {
    for (size_t i = 0; i < CAMERA_KEY_COUNT; ++i)
        if (strcasecmp(key, camera_keys[i]) == 0)
            return 1;
    return 0;
}

/* Whether the connection text has one of the keys that name a camera. */
static int names_a_camera(const char* connection) {
    char value[1024];
    for (size_t i = 0; i < CAMERA_KEY_COUNT; ++i) {
        connection_value(connection, camera_keys[i], value, sizeof value);
        if (value[0])
            return 1;
    }
    return 0;
}

/* The next whitespace-separated token of `in` into `out` (cut to `size` - 1 characters: keys
 * are short, and only whether one is a known key matters); 0 at the end of the file. */
static int read_token(FILE* in, char* out, size_t size) {
    int c = getc(in);
    while (c != EOF && isspace(c))
        c = getc(in);
    if (c == EOF)
        return 0;
    size_t n = 0;
    for (; c != EOF && !isspace(c); c = getc(in))
        if (n + 1 < size)
            out[n++] = (char)c;
    out[n] = '\0';
    return 1;
}

/* What a parameter file the library read gave it to pick a camera by: 1 when it holds a key
 * that names one (with a value), 0 when it holds none, -1 when it is empty, -2 when it cannot be
 * read again. Opened without blocking and read only when it is a regular file, as the library
 * read it. */
enum { FILE_NAMES_A_CAMERA = 1, FILE_NAMES_NONE = 0, FILE_EMPTY = -1, FILE_UNREAD = -2 };
static int parameter_file_names(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FILE_UNREAD;
    struct stat st;
    FILE* in = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "r") : NULL;
    if (in == NULL) {
        close(fd);
        return FILE_UNREAD;
    }
    /* Pairs of whitespace-separated tokens, as the library reads them: a key and its value. */
    char key[256], value[256];
    int tokens = 0, names = FILE_NAMES_NONE;
    while (read_token(in, key, sizeof key)) {
        ++tokens;
        if (!read_token(in, value, sizeof value))
            break;
        ++tokens;
        if (is_camera_key(key))
            names = FILE_NAMES_A_CAMERA;
    }
    fclose(in);
    return tokens == 0 ? FILE_EMPTY : names;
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
    file[0] = '\0';
    if (connection)
        connection_value(connection, "file", file, sizeof file);
    if (code == OPEN_FILE_FAILED && connection && file[0]) {
        printf("connect: cannot read %s: %s\n", file, unreadable_reason(err));
        return;
    }
    report("connect", code);
    if (code == CAMERA_NOT_FOUND && file[0] && !names_a_camera(connection)) {
        /* Only the file could have named the camera. */
        const int names = parameter_file_names(file);
        if (names == FILE_EMPTY) {
            printf("  %s is empty: it names no camera (a parameter file holds lines such as "
                   "\"ip 192.168.0.20\")\n",
                   file);
            return;
        }
        if (names == FILE_NAMES_NONE) {
            printf("  %s names no camera: it has none of the keys ip, mac, sn and deviceid with a "
                   "value (a parameter file holds lines such as \"ip 192.168.0.20\")\n",
                   file);
            return;
        }
    }
    if (code == CAMERA_NOT_FOUND && connection)
        printf("  no camera found matches \"%s\" (vzc_camera_demo --list shows them)\n",
               connection);
    if (code == CONNECT_CONTROL_TIMEOUT)
        printf("  the camera did not answer on its control port (UDP 3956): check that this host "
               "reaches its address (its network and subnet; vzc_camera_demo --list shows where "
               "it was found), that no other program holds control of it, and that no firewall "
               "drops its answers\n");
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

    /* Each line as it is printed: a reader of a pipe sees the run as it goes, and an end at the
     * stop bound loses no line. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    catch_stop_signals();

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
        return exit_code(1);
    }
    const unsigned found = (unsigned)(discovery.gevCount + discovery.u3vCount);
    print_cameras(&discovery);
    if (interrupted) {
        vzFreeDiscovery(&discovery);
        return exit_code(0);
    }
    if (connection) {
        char text[1024];
        snprintf(text, sizeof text, "%s", connection); /* the library cuts it up in place */
        errno = 0;
        r = vzConnectWithParamsString(&discovery, &camera, text);
    } else if (found == 0) {
        printf("no camera found\n%s", simulated_hint);
        return exit_code(1);
    } else {
        r = vzConnect(discovery.cameras[0], &camera);
    }
    if (r != 0) {
        explain_connect_failure(r, connection, errno);
        vzFreeDiscovery(&discovery);
        return exit_code(1);
    }
    printf("connected\n");
    int64_t width = 0, height = 0;
    if (!interrupted) {
        vzGetCameraFeatureInt(&camera, "Width", &width);
        vzGetCameraFeatureInt(&camera, "Height", &height);
        printf("image %lld x %lld\n", (long long)width, (long long)height);
        report_failure("set PixelFormat", vzSetCameraFeatureEnum(&camera, "PixelFormat", "Mono8"));
    }

    int failed = 0, grabbing = 0;
    if (!interrupted)
        failed = report_failure("open stream", vzOpenStreamChannel(&camera));
    if (!failed && !interrupted) {
        failed = report_failure("grab", vzGrab(&camera, 0));
        grabbing = !failed;
    }
    vzimage_t image;
    memset(&image, 0, sizeof image);
    const size_t image_size = (size_t)(width * height > 0 ? width * height : 1);
    image.data = malloc(image_size);
    char path[PATH_MAX + 64];
    /* Why a frame could not be saved, when that ended the stream. */
    char save_failure[160] = "";
    /* No frame came within the image time-out: the camera may have died unnoticed. */
    int frame_timed_out = 0;
    stream_counts counts;
    memset(&counts, 0, sizeof counts);
    counts.second_start = seconds_now();
    while (grabbing && !failed && !interrupted && counts.completed < frames) {
        char name[64];
        if (camera_lost) {
            failed = 1;
            break;
        }
        const uint32_t got = vzGetImageBuffer(&camera, &image);
        frame_timed_out = got == IMAGE_TIMEOUT;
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
            snprintf(save_failure, sizeof save_failure, "%s",
                     reason ? strerror(reason) : write_problem(path, why, sizeof why));
            fprintf(stderr, "cannot save %s: %s\n", path, save_failure);
            failed = 1;
        } else
            printf("wrote %s\n", path);
        status_line(&counts);
    }
    print_summary(&counts);
    /* A camera that is there is told to stop, also after Ctrl-C: one left streaming once it is
     * let go floods the link. A camera found lost, or one that sent no frame within the image
     * time-out (it may have died unnoticed), is not: its stop would only wait out the
     * transport's retries, and the disconnect is bounded for a camera that does not answer. */
    if (grabbing && !camera_lost && !frame_timed_out)
        report_failure("freeze", vzFreeze(&camera));
    if (camera_lost || interrupted || failed) {
        /* Nothing more is asked of the camera: the configuration is not saved. */
        if (camera_lost)
            printf("camera lost: stopping\n");
        else if (save_failure[0])
            printf("the frame could not be saved (%s): the configuration is not saved\n",
                   save_failure);
        else if (failed)
            printf("the stream failed: the configuration is not saved\n");
        vzDisconnect(&camera);
        vzFreeDiscovery(&discovery);
        free(image.data);
        return exit_code(1);
    }
    /* Only a save that succeeded is named as written and loaded back. */
    file_path(path, sizeof path, folder, "camera_demo.cfg");
    errno = 0;
    r = vzSaveCurrentConfigToFile(&camera, path);
    const int save_reason = errno;
    if (r == 0) {
        printf("wrote %s\n", path);
        if (!interrupted)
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
    return exit_code(failed);
}
