#pragma once
// The device-access interface that every camera plug-in exports: the value and property records
// and the flat functions through which programs open a camera on a serial port, walk its tree of
// named, typed properties and read or write them. The layouts cross plug-in boundaries and are
// fixed; the layout checks below guard them.
//
// Threads: once ports are open, calls for ports served by different plug-ins run on several
// threads at once (each port has its own record, register cache and serial port). Ports served
// by one plug-in share its model state (for example the update-register lock of the area-scan
// models), so their calls must not overlap; nor must the calls for one port; nor must
// vzPortInit, vzDeviceOpen and vzDeviceClose overlap any other call. Ownership: names, texts and
// records returned belong to the plug-in and stay valid while its port is open (the name of a
// nibble-link or text-command camera, and the version text, until the next such call); values
// are copied into the caller's records and buffers, and the caller frees nothing.
#include "platform/export.h"

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <assert.h>
#include <stddef.h>
#include <stdint.h>
#endif

// A record layout check. C99 has no static_assert: there an array of negative size fails the
// compile instead (the declarations repeat one compatible extern array and define nothing).
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#define VZ_RECORD_LAYOUT(condition) static_assert(condition, "record layout")
#else
#define VZ_RECORD_LAYOUT(condition) extern char vz_record_layout_holds[(condition) ? 1 : -1]
#endif

// 0 success, positive warning, negative error (texts: vzGetErrorString).
typedef int32_t StatusCode;

// The enumerations' values are stored in the records' int32_t and uint16_t fields.
#ifdef __cplusplus
enum PropertyType : int32_t {
#else
enum PropertyType {
#endif
    VZ_INVALID = 0,
    VZ_ROOT = 1,
    VZ_INT = 2,
    VZ_FLOAT = 3,
    VZ_BOOL = 4,
    VZ_MODE = 5,
    VZ_REGISTER = 6,
    VZ_STRING = 7,
    VZ_BUFFER = 8,
    VZ_STRUCT = 9,
    VZ_ARRAY = 10,
    VZ_COMMAND = 11,
    VZ_EVENT = 12,
    VZ_UINT = 13,
};

// Handle of a property: bits 28-31 the table in g_cameras, bits 12-27 a byte offset added to the
// register address (array element index x stride), bits 0-11 the record index. 0 is the root of
// the first table and also "no property".
typedef uint32_t PropertyToken;

#ifdef __cplusplus
enum PropertyFlags : uint16_t {
#else
enum PropertyFlags {
#endif
    VZ_FLAG_HIDDEN = 0x02,
    VZ_FLAG_MSB_FIRST = 0x04,
    VZ_FLAG_HAS_EVENTS = 0x08,
    VZ_FLAG_READ_ONLY = 0x10,
    VZ_FLAG_WRITE_ONLY = 0x20,
    VZ_FLAG_INACTIVE = 0x40,
};

#ifdef __cplusplus
enum PropertyAccess : int32_t {
#else
enum PropertyAccess {
#endif
    VZ_ACCESS_REGISTER = 0,
    VZ_ACCESS_HANDLER = 1,
    VZ_ACCESS_CONSTANT = 2,
};

typedef struct VZValue {
    union {
        uint32_t ui;
        int32_t i;
        float f;
        void* p;
    } value;
    int32_t type; // PropertyType
    int32_t len;  // byte length (see the register reads and Buffer writes)
} VZValue;
VZ_RECORD_LAYOUT(sizeof(VZValue) == 16);
VZ_RECORD_LAYOUT(offsetof(VZValue, type) == 8 && offsetof(VZValue, len) == 12);

typedef StatusCode (*PropertyGetter)(int port, VZValue* value);
typedef StatusCode (*PropertySetter)(int port, const VZValue* value);
typedef int (*FeedbackCallback)(int step);

typedef struct RegisterSlot {
    uint32_t address;
    uint8_t lowest;
    uint8_t highest;
    uint16_t length;
} RegisterSlot;

typedef struct EventSlot {
    uint32_t unused;
    uint16_t index; // record index of the property to re-read
    uint16_t unused2;
} EventSlot;

typedef union PropertySlotA {
    RegisterSlot reg;      // register field
    PropertyGetter getter; // handler
    int32_t i;             // Int, Mode and UInt constant
    float f;               // Float constant
    const char* text;      // String constant
    EventSlot event;       // Event constant
    int16_t stride;        // Array: element stride
} PropertySlotA;
VZ_RECORD_LAYOUT(sizeof(PropertySlotA) == 8);

typedef union PropertySlotB {
    PropertySetter setter; // handler
    int32_t command;       // register Command: the value the command writes
} PropertySlotB;
VZ_RECORD_LAYOUT(sizeof(PropertySlotB) == 8);

typedef struct PropertyRecord {
    const char* name;
    int32_t type;   // PropertyType
    uint16_t flags; // PropertyFlags; the inactive bit changes at run time
    int32_t access; // PropertyAccess
    PropertySlotA a;
    PropertySlotB b;
    const uint16_t* children; // record indices ended by 0, or null
} PropertyRecord;
VZ_RECORD_LAYOUT(sizeof(PropertyRecord) == 48);
VZ_RECORD_LAYOUT(offsetof(PropertyRecord, type) == 8 && offsetof(PropertyRecord, flags) == 12 &&
                 offsetof(PropertyRecord, access) == 16 && offsetof(PropertyRecord, a) == 24 &&
                 offsetof(PropertyRecord, b) == 32 && offsetof(PropertyRecord, children) == 40);

// One entry of g_cameras; the list ends with a null `records`.
typedef struct PropertyTable {
    PropertyRecord* records;
    int32_t kind;     // not read by the framework
    int32_t reserved; // not read by the framework
} PropertyTable;
VZ_RECORD_LAYOUT(sizeof(PropertyTable) == 16);

// One per open port: the framework's part first, then the model fields of the handlers.
typedef struct DeviceRecord {
    FeedbackCallback feedback;
    uint8_t* cache_values;
    uint8_t* cache_states;
    PropertyToken root;
    // Model fields, owned by the handler code.
    int32_t pixel_clock;
    int32_t sensor_width;
    int32_t sensor_height;
    int32_t model_code;
    float clocks[3];
    int32_t model_values[32];
} DeviceRecord;
VZ_RECORD_LAYOUT(offsetof(DeviceRecord, feedback) == 0 &&
                 offsetof(DeviceRecord, cache_values) == 8 &&
                 offsetof(DeviceRecord, cache_states) == 16 && offsetof(DeviceRecord, root) == 24);
VZ_RECORD_LAYOUT(sizeof(DeviceRecord) == 184);

// The exported set. Port calls
VZ_C_API StatusCode vzPortInit(int* count);
VZ_C_API StatusCode vzPortInfo(int port, char* manufacturer, int* manufacturer_length, char* name,
                               int* name_length, int* version, int* type);
VZ_C_API StatusCode vzGetBaudRate(int port, int* baud);
VZ_C_API StatusCode vzIsBaudRateSupported(int port, int baud);
VZ_C_API StatusCode vzSetBaudRate(int port, int baud);
VZ_C_API StatusCode vzFlushPort(int port);
// Device calls
VZ_C_API StatusCode vzDeviceOpen(int port);
VZ_C_API StatusCode vzDeviceClose(int port);
VZ_C_API const char* vzDeviceGetDllVersion(int port, int* major, int* minor);
VZ_C_API PropertyToken vzDevice_GetRoot(int port);
VZ_C_API FeedbackCallback vzSetFeedback(int port, FeedbackCallback callback);
// Tree calls
VZ_C_API PropertyToken vzProperty_Select(int port, PropertyToken parent, PropertyToken previous);
VZ_C_API PropertyToken vzProperty_ParseName(int port, const char* path);
VZ_C_API const char* vzProperty_GetName(int port, PropertyToken token);
VZ_C_API int32_t vzProperty_GetType(int port, PropertyToken token);
VZ_C_API uint16_t vzProperty_GetFlags(int port, PropertyToken token);
// Value calls
VZ_C_API StatusCode vzDevice_GetProperty(int port, PropertyToken token, VZValue* value);
VZ_C_API StatusCode vzDevice_SetProperty(int port, PropertyToken token, const VZValue* value);
VZ_C_API StatusCode vzDevice_GetProperty_String(int port, PropertyToken token, char* buffer,
                                                int size);
VZ_C_API StatusCode vzDevice_SetProperty_String(int port, PropertyToken token, const char* text);
VZ_C_API StatusCode vzValue_ToString(const VZValue* value, char* buffer, int size);
// Texts
VZ_C_API const char* vzGetErrorString(int code);
// Register calls of the E link (16-bit addresses)
VZ_C_API StatusCode vzRead(int port, uint32_t address, void* buffer, int length);
VZ_C_API StatusCode vzWrite(int port, uint32_t address, const void* buffer, int length);
