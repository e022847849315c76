#pragma once
// The 3D camera interface: opens a 3D laser-triangulation camera on a camera-access port behind
// a frame grabber, over GigE or from image files, configures it through its properties and turns
// its frames into profiles, widths, qualities, line-scan values and 2D images.
//
// Every function that can fail takes a vz3dcam_error record last (it may be null) and returns 0
// or -1 (a few a count or a status instead). Success writes only failed = 0.
//
// Threads: the calls must not overlap one another (the port table and the cameras keep state
// without a lock); a program grabbing on a thread of its own makes every call there or orders
// them. Ownership: the caller owns each camera (vz3dcam_camera_release frees it) and each frame
// it gets (one reference each, given back with orv3d_frame_release; frames may be used and
// released on any thread, as in acquire/frame.h); values are copied into the caller's buffers.
#include <cstddef>
#include <cstdint>

#include "acquire/frame.h"
#include "acquire/orv3d_error.h"
#include "platform/export.h"

namespace vz3dcam::impl {
class Camera;
} // namespace vz3dcam::impl

extern "C" {

typedef struct vz3dcam_error {
    int32_t failed; // 0 success, 1 failure
    int32_t
        vzlib_code; // status of a failed camera-access call; 0 when the failure came from elsewhere
    orv3d_error error; // code and text
} vz3dcam_error;

typedef vz3dcam::impl::Camera vz3dcam_camera;

// Codes the interface writes itself.
enum {
    VZ3DCAM_E_NOT_A_CAMERA = -1100,
    VZ3DCAM_E_FAILURE = -1101,
    VZ3DCAM_E_TIMEOUT = -16,
    VZ3DCAM_E_TRANSIENT = -51,
};

// Interface kinds (vz3dcam_camera_get_iface) and grabber families.
enum { VZ3DCAM_IFACE_GRABBER = 0, VZ3DCAM_IFACE_GIGE = 1, VZ3DCAM_IFACE_FILE = 2 };
enum {
    VZ3DCAM_FG_FILE = 0,
    VZ3DCAM_FG_HALVRT5 = 1,
    VZ3DCAM_FG_SAPERA = 2,
    VZ3DCAM_FG_BITFLOW = 3,
    VZ3DCAM_FG_MATROX = 4,
    VZ3DCAM_FG_EURESYS = 5,
    VZ3DCAM_FG_NI = 6,
    VZ3DCAM_FG_NONE = 7,
};

VZ_EXPORT int vz3dcam_get_dll_version(vz3dcam_error* err);

VZ_EXPORT int vz3dcam_get_num_ports(int* count, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_open_port(int port, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_close_port(int port, vz3dcam_error* err);

VZ_EXPORT int vz3dcam_camera_new_port(int port, const char* extra, vz3dcam_camera** out,
                                      vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_new_cameralink(int family, int serveridx, int device,
                                            const char* extra, vz3dcam_camera** out,
                                            vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_new_gige(const char* config, vz3dcam_camera** out, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_new_file(int width, int height, const char* config, int model,
                                      vz3dcam_camera** out, vz3dcam_error* err);

VZ_EXPORT int vz3dcam_camera_check_validity(void* handle, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_share(vz3dcam_camera* camera, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_release(vz3dcam_camera* camera, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_refcount(vz3dcam_camera* camera, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_iface(vz3dcam_camera* camera, int* out, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_type(vz3dcam_camera* camera, int* out, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_vzlib_port(vz3dcam_camera* camera, int* out, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_profile_length(vz3dcam_camera* camera, vz3dcam_error* err);

VZ_EXPORT int vz3dcam_camera_grab(vz3dcam_camera* camera, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_freeze(vz3dcam_camera* camera, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_wait(vz3dcam_camera* camera, unsigned int milliseconds,
                                  vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_lost_count(vz3dcam_camera* camera, vz3dcam_error* err);

VZ_EXPORT int vz3dcam_camera_get_raw_frame(vz3dcam_camera* camera, int current,
                                           orv3d::core::Frame** out, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_frame(vz3dcam_camera* camera, int current,
                                       orv3d::core::Frame** out, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_profile(vz3dcam_camera* camera, float* out, int length,
                                         int current, int peak, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_width(vz3dcam_camera* camera, float* out, int length, int current,
                                       int peak, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_quality(vz3dcam_camera* camera, float* out, int length,
                                         int current, int peak, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_linescan(vz3dcam_camera* camera, uint16_t* out, int length,
                                          int current, int peak, vz3dcam_error* err);

VZ_EXPORT int vz3dcam_camera_get_property_i(vz3dcam_camera* camera, const char* name, int* out,
                                            vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_property_f(vz3dcam_camera* camera, const char* name, float* out,
                                            vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_property_s(vz3dcam_camera* camera, const char* name, char* buffer,
                                            int size, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_set_property_i(vz3dcam_camera* camera, const char* name, int value,
                                            vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_set_property_f(vz3dcam_camera* camera, const char* name, float value,
                                            vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_set_property_s(vz3dcam_camera* camera, const char* name,
                                            const char* value, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_sync_config(vz3dcam_camera* camera, vz3dcam_error* err);

// GigE cameras only.
VZ_EXPORT int vz3dcam_camera_upload_metric_config(vz3dcam_camera* camera, const void* data,
                                                  unsigned int size, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_show_window(vz3dcam_camera* camera, int window, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_save_config_file(vz3dcam_camera* camera, const char* file,
                                              vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_hw_timestamp(vz3dcam_camera* camera, uint64_t* out,
                                              vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_is_connected(vz3dcam_camera* camera, bool* out, vz3dcam_error* err);
VZ_EXPORT int vz3dcam_camera_get_reconnections_count(vz3dcam_camera* camera, int* out,
                                                     vz3dcam_error* err);

} // extern "C"

static_assert(sizeof(vz3dcam_error) == 524, "vz3dcam_error is exchanged with a fixed layout");
static_assert(offsetof(vz3dcam_error, vzlib_code) == 4 && offsetof(vz3dcam_error, error) == 8,
              "vz3dcam_error fields follow each other");
