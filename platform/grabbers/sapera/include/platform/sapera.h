#pragma once
// Our Sapera layer: the manager's server list, locations, acquisitions with numbered parameters,
// buffer rings (with a trash buffer that takes transfers no ring buffer can) and transfers from an
// acquisition into a ring that call back on their own thread. Calls report failure by returning
// false. Frame grabbers are simulated (see sapera_sim.h).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/export.h"

namespace sapera {

struct AcqState;
struct BufferState;
struct TransferState;

class VZ_EXPORT SapManager {
public:
    enum ResourceType { ResourceAcq = 0 };
    static int GetServerCount();
    static int GetResourceCount(int server_index, int resource_type);
    // Copies the name (at most size - 1 characters); false for an unknown server.
    static bool GetServerName(int server_index, char* name, int size);
};

class VZ_EXPORT SapLocation {
public:
    SapLocation(int server_index = 0, int resource_index = 0);
    SapLocation(const char* server_name, int resource_index);
    // The server's index, or -1 for a name the manager does not know.
    int GetServerIndex() const { return server_index_; }
    int GetResourceIndex() const { return resource_index_; }

private:
    int server_index_;
    int resource_index_;
};

// Parameters of an acquisition.
namespace prm {
inline constexpr int Scan = 0x30004;
inline constexpr int Video = 0x50004;
inline constexpr int PixelDepth = 0x60004;
inline constexpr int Hactive = 0xA0004;
inline constexpr int Vactive = 0xC0004;
inline constexpr int Taps = 0x310004;
inline constexpr int TapOutput = 0x320004;
inline constexpr int TapDirection1 = 0x330004; // + tap number - 1
inline constexpr int CropWidth = 0x8130004;
inline constexpr int CropHeight = 0x8140004;
inline constexpr int OutputFormat = 0x8280004;
} // namespace prm

// Buffer formats: planes in the top nibble, 0x10000000 for signed, bits per pixel in bits 8-15.
namespace fmt {
inline constexpr int Mono8 = 0x1010800;
inline constexpr int Mono16 = 0x1021000;
inline constexpr int Mono24 = 0x1031800;
inline constexpr int Mono32 = 0x1042000;
inline constexpr int Mono64 = 0x1054000;
inline constexpr int Rgb888 = 0x3010800;
inline constexpr int Rgb161616 = 0x3021000;
inline constexpr int Int8 = 0x11010800;
inline constexpr int Int16 = 0x11021000;
inline constexpr int Int24 = 0x11031800;
inline constexpr int Int32 = 0x11042000;
inline constexpr int Int64 = 0x11054000;
// Bytes one pixel takes in a buffer; 0 for an unknown format.
VZ_EXPORT int BytesPerPixel(int format);
} // namespace fmt

inline constexpr int BufferTypeScatterGather = 32;
inline constexpr uint32_t EventEndOfFrame = 0x800000;
// Status bit of a buffer whose frame came in incomplete.
inline constexpr uint32_t StatusIncomplete = 0x40000000;

class VZ_EXPORT SapAcquisition {
public:
    explicit SapAcquisition(SapLocation location);
    SapAcquisition(SapLocation location, const char* config_file, int event_type = 0,
                   void (*callback)(void*) = nullptr, void* context = nullptr);
    virtual ~SapAcquisition();
    SapAcquisition(const SapAcquisition&) = delete;
    SapAcquisition& operator=(const SapAcquisition&) = delete;

    // Names the camera configuration file that Create loads; false when it cannot be read.
    bool LoadConfigFile(const char* path);
    virtual bool Create();
    virtual bool Destroy();
    bool IsCreated() const;
    // Refused before Create and for values the grabber cannot take. Parameters set without
    // update take effect with the next one set with update (or at the next buffer creation).
    bool SetParameter(int id, int value, bool update_now = true);
    bool GetParameter(int id, int* value) const;

    AcqState& state() const { return *state_; }

private:
    std::shared_ptr<AcqState> state_;
};

class VZ_EXPORT SapBuffer {
public:
    SapBuffer(int count, SapAcquisition* source, int type, SapLocation location);
    virtual ~SapBuffer();
    SapBuffer(const SapBuffer&) = delete;
    SapBuffer& operator=(const SapBuffer&) = delete;

    // Takes width, height and format from the source acquisition's output.
    virtual bool Create();
    virtual bool Destroy();
    bool IsCreated() const;
    int GetCount() const;
    // Reserves buffer `index` until ReleaseAddress: a transfer does not overwrite it meanwhile.
    bool GetAddress(int index, void** address);
    bool ReleaseAddress(void* address);
    // The buffer the transfer's callback is being told about.
    int GetIndex() const;
    bool GetStatus(int index, uint32_t* status) const;
    int GetPitch() const;
    int GetWidth() const;
    int GetHeight() const;
    int GetFormat() const;

    BufferState& state() const { return *state_; }

protected:
    SapBuffer(int count, SapAcquisition* source, int type, SapLocation location, bool trash);

private:
    std::shared_ptr<BufferState> state_;
};

class VZ_EXPORT SapBufferWithTrash : public SapBuffer {
public:
    SapBufferWithTrash(int count, SapAcquisition* source, int type, SapLocation location);
};

class VZ_EXPORT SapXferCallbackInfo {
public:
    SapXferCallbackInfo(uint32_t event_type, bool trash, void* context)
        : event_type_(event_type), trash_(trash), context_(context) {}
    uint32_t GetEventType() const { return event_type_; }
    bool IsTrash() const { return trash_; }
    void* GetContext() const { return context_; }

private:
    uint32_t event_type_;
    bool trash_;
    void* context_;
};

using SapXferCallback = void (*)(SapXferCallbackInfo* info);

class VZ_EXPORT SapTransfer {
public:
    virtual ~SapTransfer();
    SapTransfer(const SapTransfer&) = delete;
    SapTransfer& operator=(const SapTransfer&) = delete;

    // Buffers are marked empty again as soon as the callback has returned (set before Create).
    bool SetAutoEmpty(bool on);
    virtual bool Create();
    // Stops the transfer when it still runs and waits for its thread.
    virtual bool Destroy();
    bool Grab();
    // Stops after the frame in progress; the callbacks still due come afterwards.
    bool Freeze();
    // Waits until every callback due has run; false after timeout_ms on the platform clock.
    bool Wait(int timeout_ms);
    bool IsGrabbing() const;

protected:
    SapTransfer(SapAcquisition* source, SapBuffer* destination, SapXferCallback callback,
                void* context);

private:
    std::shared_ptr<TransferState> state_;
};

class VZ_EXPORT SapAcqToBuf : public SapTransfer {
public:
    SapAcqToBuf(SapAcquisition* source, SapBuffer* destination, SapXferCallback callback,
                void* context);
};

} // namespace sapera
