// The player's event log: time-stamped lines from the parameter-update sinks, device events, the
// display thread, the layer's log and the device serial ports. The newest 1024 lines wait for the
// event monitor; each line can also go to a text file (whole lines only: a failed write is shown
// once, as a line naming the file and the reason). Every method may be called from any
// thread.
#pragma once

#include "tavrin/persistent.h"
#include "vazi/logger.h"
#include "vazi/serial_port.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tavrin {

class LogBuffer;

// Logs every update of one GenICam parameter as "name: value".
class ParameterInfo : public PvGenEventSink {
public:
    ParameterInfo() = default;
    ~ParameterInfo() override;
    ParameterInfo(const ParameterInfo&) = delete;
    ParameterInfo& operator=(const ParameterInfo&) = delete;

    void OnParameterUpdate(PvGenParameter* parameter) override;
    void Attach(PvGenParameter* parameter, LogBuffer* owner);
    void RefreshValue();
    void Report();
    const PvString& GetValueText() const { return value_; }
    void SetEnabled(bool on) { enabled_ = on; }

private:
    PvGenParameter* parameter_ = nullptr;
    PvString value_;
    LogBuffer* owner_ = nullptr;
    std::atomic<bool> enabled_{true};
};

class LogBuffer : public PvLogSink, public Persistent, public PvDeviceSerialPortEchoSink {
public:
    static constexpr std::size_t kMaxLines = 1024;
    static constexpr std::uint32_t kChunkBytes = 1024;

    LogBuffer();
    ~LogBuffer() override;
    LogBuffer(const LogBuffer&) = delete;
    LogBuffer& operator=(const LogBuffer&) = delete;

    void ResetDefaults();
    void AddLine(const std::string& text);
    void Clear();
    std::vector<std::string> TakeLines();

    // The layer's log lines, only while SDK log events are on.
    void Log(PvLogLevel level, const PvString& where, const PvString& name,
             const PvString& message) override;
    void OnSerialTransmit(const PvString& device, std::uint32_t port, const std::uint8_t* data,
                          std::uint32_t length) override;
    void OnSerialReceive(const PvString& device, std::uint32_t port, const std::uint8_t* data,
                         std::uint32_t length, std::uint64_t timestamp_ms) override;
    void OnSerialFlush(const PvString& device, std::uint32_t port) override;

    std::string GetFileName() const;
    void SetFileName(const std::string& name);
    bool IsWriteToFile() const;
    void SetWriteToFile(bool on);
    void SetSerialLogging(bool on) { serial_ = on; }
    bool IsSerialLogging() const { return serial_; }

    void SetParameters(PvGenParameterArray* parameters);
    void SetParameterLogging(bool on);
    std::size_t GetParameterCount() const;

    PvResult Save(PvConfigurationWriter& writer) override;
    PvResult Load(PvConfigurationReader& reader) override;

    // Switches the window and the other sinks read.
    std::atomic<bool> genicamEnabled{true};
    std::atomic<bool> eventsEnabled{false};
    std::atomic<bool> bufferErrorEnabled{true};
    std::atomic<bool> bufferAllEnabled{false};
    std::atomic<bool> chunkEnabled{false};
    std::atomic<bool> sinkEnabled{false};

    // "0012.345" for 12345 ms; "0" for a negative time.
    static std::string FormatElapsed(std::int64_t elapsed_ms);
    // 1 "INFO", 2 "ERROR", 3 "WARNING", 4 "CRITICAL", 5 "DEBUG", else "UNKNOWN".
    static const char* LevelName(int level);
    // 0 "Serial0", 1 "Serial1", 2..9 "Bulk0".."Bulk7", else "Unknown".
    static std::string PortName(std::uint32_t port);

private:
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::int64_t port = -1;
        std::uint64_t timestamp = 0;
    };
    using ChunkKey = std::pair<std::string, std::uint32_t>;
    void Flush(Chunk& chunk);
    // Appends the line to the log file; the error text naming the file and the reason, or empty.
    std::string AppendToFileLocked(const std::string& line);

    mutable std::mutex mutex_; // lines, start tick, file name, write-to-file, file writes
    std::deque<std::string> lines_;
    std::uint64_t start_ms_ = 0;
    std::string file_name_;
    bool write_to_file_ = false;
    bool file_failed_ = false; // the last write to the log file failed
    std::atomic<bool> serial_{false};

    std::mutex chunk_mutex_; // the receive chunks (several ports may echo at once)
    std::map<ChunkKey, Chunk> chunks_;

    mutable std::mutex parameter_mutex_;
    std::map<std::string, std::unique_ptr<ParameterInfo>> parameters_;
    PvGenParameterArray* parameter_array_ = nullptr;
};

} // namespace tavrin
