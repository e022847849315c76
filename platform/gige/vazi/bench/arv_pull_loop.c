/* Aravis's own pull loop, the reference of the gige-receive benchmark for streams that hand each
 * frame to the application: one thread per camera pops every filled buffer from its stream
 * (arv_stream_timeout_pop_buffer) and pushes it back, so that like the vAZI core stream it pays
 * one hand-over from the stream's receiving thread a frame. Prints, once a second, the blocks
 * completed and those that came incomplete in that second, as vazi_receive_bench does.
 * Usage: arv_pull_loop <seconds> [--width W --height H --rate FPS --packet-size BYTES
 *        --buffers N --no-packet-socket] <camera name or address>... */
#include <arv.h>

#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    ArvCamera* camera;
    ArvStream* stream;
    pthread_t thread;
} Receiver;

static atomic_bool g_stop;
static atomic_ullong g_complete, g_incomplete;

static void* pull(void* data) {
    Receiver* rx = data;
    while (!atomic_load(&g_stop)) {
        ArvBuffer* buffer = arv_stream_timeout_pop_buffer(rx->stream, 100000);
        if (buffer == NULL)
            continue;
        if (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS)
            atomic_fetch_add(&g_complete, 1);
        else
            atomic_fetch_add(&g_incomplete, 1);
        arv_stream_push_buffer(rx->stream, buffer);
    }
    return NULL;
}

static int fail(const char* what, const char* name, GError* error) {
    fprintf(stderr, "arv_pull_loop: %s %s: %s\n", what, name,
            error != NULL ? error->message : "failed");
    g_clear_error(&error);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <seconds> [options] <camera>...\n", argv[0]);
        return 2;
    }
    const int seconds = atoi(argv[1]);
    int width = 1024, height = 1024, packet_size = 0, buffers = 16;
    double rate = 0;
    gboolean packet_socket = TRUE;
    const char* names[64];
    int n = 0;
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        const int valued = i + 1 < argc;
        if (strcmp(a, "--width") == 0 && valued)
            width = atoi(argv[++i]);
        else if (strcmp(a, "--height") == 0 && valued)
            height = atoi(argv[++i]);
        else if (strcmp(a, "--rate") == 0 && valued)
            rate = atof(argv[++i]);
        else if (strcmp(a, "--packet-size") == 0 && valued)
            packet_size = atoi(argv[++i]);
        else if (strcmp(a, "--buffers") == 0 && valued)
            buffers = atoi(argv[++i]);
        else if (strcmp(a, "--no-packet-socket") == 0)
            packet_socket = FALSE;
        else if (n < 64)
            names[n++] = a;
    }
    Receiver rx[64];
    for (int i = 0; i < n; ++i) {
        GError* error = NULL;
        rx[i].camera = arv_camera_new(names[i], &error);
        if (rx[i].camera == NULL)
            return fail("opening", names[i], error);
        arv_camera_set_region(rx[i].camera, 0, 0, width, height, &error);
        if (error == NULL && rate > 0)
            arv_camera_set_frame_rate(rx[i].camera, rate, &error);
        if (error == NULL && packet_size > 0)
            arv_camera_gv_set_packet_size(rx[i].camera, packet_size, &error);
        if (error != NULL)
            return fail("setting up", names[i], error);
        if (!packet_socket)
            arv_camera_gv_set_stream_options(rx[i].camera,
                                             ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED);
        const guint payload = arv_camera_get_payload(rx[i].camera, &error);
        if (error == NULL)
            rx[i].stream = arv_camera_create_stream(rx[i].camera, NULL, NULL, &error);
        if (error != NULL || rx[i].stream == NULL)
            return fail("opening the stream of", names[i], error);
        for (int b = 0; b < buffers; ++b)
            arv_stream_push_buffer(rx[i].stream, arv_buffer_new(payload, NULL));
    }
    for (int i = 0; i < n; ++i) {
        pthread_create(&rx[i].thread, NULL, pull, &rx[i]);
        GError* error = NULL;
        arv_camera_start_acquisition(rx[i].camera, &error);
        if (error != NULL)
            return fail("starting", names[i], error);
    }
    /* The first second is the start; the benchmark counts the lines after it. */
    struct timespec tick;
    clock_gettime(CLOCK_MONOTONIC, &tick);
    unsigned long long complete = 0, incomplete = 0;
    for (int s = 0; s <= seconds; ++s) {
        tick.tv_sec += 1;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, NULL) != 0) {
        }
        const unsigned long long c = atomic_load(&g_complete), f = atomic_load(&g_incomplete);
        printf("%llu %llu\n", c - complete, f - incomplete);
        fflush(stdout);
        complete = c;
        incomplete = f;
    }
    atomic_store(&g_stop, true);
    for (int i = 0; i < n; ++i) {
        pthread_join(rx[i].thread, NULL);
        arv_camera_stop_acquisition(rx[i].camera, NULL);
        g_object_unref(rx[i].stream);
        g_object_unref(rx[i].camera);
    }
    return 0;
}
