// The frame grabber: loads a driver file, binds its entry points and passes acquisition calls
// through to the driver.
#include <string>

#include "acquire/error.h"
#include "acquire/frame_grabber.h"
#include "export_frame.h"
#include "frame_grabber_impl.h"

namespace orv3d::core {

namespace {

// Binds one entry point by name; a missing one fails the creation.
template <class Fn>
void Bind(platform::dynload::ModuleHandle module, const char* name, Fn& slot) {
    // The entry point is looked up by its exact exported name and cast to the type of the slot, so
    // the slot's declaration alone decides the signature that is called.
    slot = platform::dynload::get_function<Fn>(module, name);
    if (slot == nullptr)
        throw Error(-1, "Cannot find the function pointer for \"%s\"", name);
}

// Unloads a module unless released: the driver file of a failed creation does not stay loaded.
struct ModuleGuard {
    // Holds the module only while the constructor can still fail. A constructor that throws never
    // gets its own destructor run, so without this guard a missing entry point or a failed init
    // would leave the file loaded.
    platform::dynload::ModuleHandle module;
    ~ModuleGuard() {
        if (module != nullptr)
            platform::dynload::free_library(module);
    }
};

} // namespace

// Steps run in a fixed order: load the file, bind the eight entry points, run init, then take over
// the module. Any failure throws, and the guard unloads the file on the way out.
FrameGrabber::FrameGrabber(const char* path, const char* config) {
    if (path == nullptr || *path == 0)
        throw Error(-5, "Empty file name constructing orv3d::FrameGrabber");
    // Driver names are given in the system's form; the loader maps them back.
    std::string name(path);
    // Turns "drivers/cam.fgd" into "drivers\cam.fgd". The converted name is also the one that
    // appears in the error text below.
    for (char& c : name)
        if (c == '/')
            c = '\\';
    ModuleGuard guard{platform::dynload::load_library(name)};
    if (guard.module == nullptr) {
        std::string why = platform::dynload::last_error();
        // The loader may have no reason to give, and the message should still end in something
        // readable.
        if (why.empty())
            why = "Unknown error";
        throw Error(-5, "Cannot open the FGD DLL \"%s\": %s", name.c_str(), why.c_str());
    }
    // Binding stops at the first missing name, so a driver must export all eight functions even if
    // the caller will never use some of them.
    Bind(guard.module, "freeze", driver.freeze);
    Bind(guard.module, "get_frame", driver.get_frame);
    Bind(guard.module, "get_lost_frames_counter", driver.get_lost_frames_counter);
    Bind(guard.module, "grab", driver.grab);
    Bind(guard.module, "init", driver.init);
    Bind(guard.module, "release", driver.release);
    Bind(guard.module, "wait", driver.wait);
    Bind(guard.module, "reconfig", driver.reconfig);

    // A record of its own lets init report a message even though the constructor has no caller's
    // record to fill; the code starts at 0 so that an untouched record can be told from a filled
    // one.
    orv3d_error local{0, {0}};
    // The driver receives this object before its construction has finished: the entry points are
    // bound, but driver_handle is only being set by this call and module is still null.
    const int32_t rc = driver.init(this, config, &driver_handle, &local);
    if (rc != 0) {
        // A driver that fails without filling the record must still fail the creation.
        if (local.code >= 0)
            throw Error(rc < 0 ? rc : -1, "%s",
                        local.message[0] != 0 ? local.message : "Unknown error");
        // A negative code means the driver filled the record, so its own code and text are passed
        // on unchanged and rc is ignored.
        throw Error(local);
    }
    // From here the object owns the module. Clearing the guard is what keeps the file loaded after
    // the constructor returns; otherwise the guard would unload code that the bound pointers still
    // refer to.
    module = guard.module;
    guard.module = nullptr;
}

// Acquisition is stopped before the driver state is released, and the file is unloaded last
// because both calls run code inside it. Errors have nowhere to go here, so the driver is given a
// null record and must accept one.
FrameGrabber::~FrameGrabber() {
    driver.freeze(driver_handle, nullptr);
    driver.release(driver_handle, nullptr);
    platform::dynload::free_library(module);
}

} // namespace orv3d::core

using orv3d::ClearErrorRecord;
using orv3d::IsFrameGrabber;
using orv3d::SetErrorRecord;
using orv3d::core::Frame;
using orv3d::core::FrameGrabber;

namespace orv3d {

bool IsFrameGrabber(const void* handle) {
    return IsExactly<core::FrameGrabber>(handle);
}

} // namespace orv3d

namespace {

// Gives every entry point that takes a record the same code and text for a bad handle; it returns
// the code so that callers can return it directly.
int NotAGrabber(orv3d_error* err) {
    return SetErrorRecord(err, -7, "Not a FrameGrabber object");
}

} // namespace

extern "C" {

// Exceptions must not cross the C boundary, so each kind is turned into a record and a code. The
// output is written only after construction succeeds and keeps its old value on failure.
int orv3d_frame_grabber_new_from_file(const char* driver_file, const char* config,
                                      FrameGrabber** out, orv3d_error* err) {
    try {
        auto* grabber = new FrameGrabber(driver_file, config);
        *out = grabber;
        return ClearErrorRecord(err);
    } catch (const orv3d::Error& e) {
        return orv3d::CopyErrorToRecord(e, err);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

int orv3d_frame_grabber_check_validity(const void* grabber, orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    return ClearErrorRecord(err);
}

int orv3d_frame_grabber_share(FrameGrabber* grabber, orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    ClearErrorRecord(err);
    return grabber->addReference();
}

// There is no record parameter here, so a bad handle is reported by the bare code -7, the same one
// NotAGrabber uses.
int orv3d_frame_grabber_release(FrameGrabber* grabber) {
    if (!IsFrameGrabber(grabber))
        return -7;
    return grabber->dropReference();
}

int orv3d_frame_grabber_refcount(FrameGrabber* grabber, orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    ClearErrorRecord(err);
    return grabber->referenceCount();
}

// The driver fills the record and its return value is passed through as it is; the handle check is
// the only work done on this side. Freeze, wait, the lost frames counter and reconfig follow the
// same pattern.
int orv3d_frame_grabber_grab(FrameGrabber* grabber, orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    return grabber->driver.grab(grabber->driver_handle, err);
}

int orv3d_frame_grabber_freeze(FrameGrabber* grabber, orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    return grabber->driver.freeze(grabber->driver_handle, err);
}

int orv3d_frame_grabber_wait(FrameGrabber* grabber, uint32_t timeout_ms, orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    return grabber->driver.wait(grabber->driver_handle, timeout_ms, err);
}

int orv3d_frame_grabber_get_frame(FrameGrabber* grabber, Frame** out, orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    *out = grabber->driver.get_frame(grabber->driver_handle, err);
    return err != nullptr ? err->code : 0;
}

int orv3d_frame_grabber_get_lost_frames_counter(FrameGrabber* grabber, orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    return grabber->driver.get_lost_frames_counter(grabber->driver_handle, err);
}

int orv3d_frame_grabber_reconfig(FrameGrabber* grabber, const char* config, orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    return grabber->driver.reconfig(grabber->driver_handle, config, err);
}

// Uses the driver's reconfig with a text of key=value pairs joined by a bar: 640 and 480 become
// "width=640|height=480". The values are not range-checked here, so judging them is left to the
// driver.
int orv3d_frame_grabber_set_size(FrameGrabber* grabber, int32_t width, int32_t height,
                                 orv3d_error* err) {
    if (!IsFrameGrabber(grabber))
        return NotAGrabber(err);
    const std::string text = "width=" + std::to_string(width) + "|height=" + std::to_string(height);
    // The text is a local string, so the pointer given to the driver is good only until this call
    // returns.
    return grabber->driver.reconfig(grabber->driver_handle, text.c_str(), err);
}

// The pointer stays the property of the grabber, whose destructor releases it; the caller must
// hold a reference for as long as it uses it. Null is returned for a bad handle.
void* orv3d_frame_grabber_get_driver_data(FrameGrabber* grabber, orv3d_error* err) {
    if (!IsFrameGrabber(grabber)) {
        NotAGrabber(err);
        return nullptr;
    }
    ClearErrorRecord(err);
    return grabber->driver_handle;
}

// Searches the driver file itself rather than the bound table, so functions beyond the eight
// required ones can be reached. The address becomes invalid when the grabber's destructor unloads
// the file.
void* orv3d_frame_grabber_get_function_pointer(FrameGrabber* grabber, const char* name,
                                               orv3d_error* err) {
    if (!IsFrameGrabber(grabber)) {
        NotAGrabber(err);
        return nullptr;
    }
    ClearErrorRecord(err);
    void* address = platform::dynload::get_proc_address(grabber->module, name);
    if (address == nullptr)
        SetErrorRecord(err, -1, "Cannot find the function pointer for \"%s\"",
                       name != nullptr ? name : "");
    return address;
}

} // extern "C"
