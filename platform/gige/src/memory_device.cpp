// An Aravis device whose only ability is register access through caller-supplied functions, so
// that a GenICam description read from one channel can be run over another.
#include "aravis_util.h"

#include <cstring>

namespace {

// The two caller-supplied functions, kept together on the heap so that one pointer in the GObject
// instance carries them; access_memory picks one by pointer to member.
struct MemoryFunctions {
    platform::gige::MemoryReader read;
    platform::gige::MemoryWriter write;
};

} // namespace

extern "C" {

// The parent instance must stay the first member: the casts between ArvDevice, GObject and this
// type rely on both sharing one address.
struct VzMemoryDevice {
    ArvDevice parent;
    // Owned by the object: set in memory_device_new, deleted in finalize. GObject allocates
    // instances as raw memory and runs no C++ constructors or destructors, so a C++ member held by
    // value here would never be constructed.
    MemoryFunctions* functions;
};

struct VzMemoryDeviceClass {
    ArvDeviceClass parent_class;
};

// Generates vz_memory_device_get_type and the vz_memory_device_parent_class pointer that finalize
// uses, and ties in the init and class_init functions by their name prefix.
G_DEFINE_TYPE(VzMemoryDevice, vz_memory_device, ARV_TYPE_DEVICE)

static void vz_memory_device_init(VzMemoryDevice* self) {
    self->functions = nullptr;
}

static void vz_memory_device_finalize(GObject* object) {
    auto* self = reinterpret_cast<VzMemoryDevice*>(object);
    delete self->functions;
    self->functions = nullptr;
    // Chained up last, as the parent's finalize ends the object's life and self must not be
    // touched afterwards.
    G_OBJECT_CLASS(vz_memory_device_parent_class)->finalize(object);
}

// Only a time-out keeps an error code of its own; every other status becomes a transfer error and
// survives just as hex digits in the message.
static void set_transport_error(GError** error, platform::gige::Status status) {
    const ArvDeviceError code = status == platform::gige::status::timeout
                                    ? ARV_DEVICE_ERROR_TIMEOUT
                                    : ARV_DEVICE_ERROR_TRANSFER_ERROR;
    g_set_error(error, arv_device_error_quark(), code, "register access failed (0x%04X)",
                static_cast<unsigned>(status));
}

extern "C++" {
// One memory access through the caller's read or write function (member of MemoryFunctions).
template <typename Access>
static gboolean access_memory(ArvDevice* device, Access MemoryFunctions::*which, guint64 address,
                              guint32 size, void* buffer, GError** error) {
    auto* self = reinterpret_cast<VzMemoryDevice*>(device);
    // Catches an object created without memory_device_new as well as one given an empty read or
    // write function.
    if (self->functions == nullptr || !(self->functions->*which)) {
        set_transport_error(error, platform::gige::status::camera_not_init);
        return FALSE;
    }
    const auto status = (self->functions->*which)(address, size, buffer);
    if (status != platform::gige::status::ok) {
        set_transport_error(error, status);
        return FALSE;
    }
    return TRUE;
}
} // extern "C++"

static gboolean vz_memory_device_read_memory(ArvDevice* device, guint64 address, guint32 size,
                                             void* buffer, GError** error) {
    return access_memory(device, &MemoryFunctions::read, address, size, buffer, error);
}

static gboolean vz_memory_device_write_memory(ArvDevice* device, guint64 address, guint32 size,
                                              void* buffer, GError** error) {
    return access_memory(device, &MemoryFunctions::write, address, size, buffer, error);
}

// Assembles the value least significant byte first, whatever the host's byte order: bytes 78 56 34
// 12 give 0x12345678. On failure *value is left untouched.
static gboolean vz_memory_device_read_register(ArvDevice* device, guint64 address, guint32* value,
                                               GError** error) {
    guint8 bytes[4];
    if (!vz_memory_device_read_memory(device, address, 4, bytes, error))
        return FALSE;
    *value = static_cast<guint32>(bytes[0]) | static_cast<guint32>(bytes[1]) << 8 |
             static_cast<guint32>(bytes[2]) << 16 | static_cast<guint32>(bytes[3]) << 24;
    return TRUE;
}

static gboolean vz_memory_device_write_register(ArvDevice* device, guint64 address, guint32 value,
                                                GError** error) {
    // The inverse of read_register: 0x12345678 goes out as 78 56 34 12.
    guint8 bytes[4] = {static_cast<guint8>(value), static_cast<guint8>(value >> 8),
                       static_cast<guint8>(value >> 16), static_cast<guint8>(value >> 24)};
    return vz_memory_device_write_memory(device, address, 4, bytes, error);
}

static void vz_memory_device_class_init(VzMemoryDeviceClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = vz_memory_device_finalize;
    // Valid because parent_class is the first member of the class struct.
    auto* device_class = reinterpret_cast<ArvDeviceClass*>(klass);
    device_class->read_memory = vz_memory_device_read_memory;
    device_class->write_memory = vz_memory_device_write_memory;
    device_class->read_register = vz_memory_device_read_register;
    device_class->write_register = vz_memory_device_write_register;
}

} // extern "C"

namespace platform::gige::detail {

ArvDevice* memory_device_new(MemoryReader read, MemoryWriter write) {
    auto* self = static_cast<VzMemoryDevice*>(g_object_new(vz_memory_device_get_type(), nullptr));
    // g_object_new has already run init, so functions is null until this line; the last unref of
    // the returned device frees it through finalize.
    self->functions = new MemoryFunctions{std::move(read), std::move(write)};
    return ARV_DEVICE(self);
}

} // namespace platform::gige::detail
