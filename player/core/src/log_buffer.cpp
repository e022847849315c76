// The event log: lines from every source time-stamped and kept for the monitor, written to the
// log file when asked, serial traffic gathered into lines, and parameter-update logging.
#include "tavrin/log_buffer.h"

#include "platform/clock.h"
#include "platform/regular_file.h"
#include "tavrin/paths.h"
#include "vazi/binary_format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace tavrin {

// Turns events from parameters, the logger and the serial ports into stamped lines in one bounded
// list, also appended to a file when that is on. ParameterInfo, Log and the serial callbacks each
// build a text and hand it to AddLine; TakeLines moves the stored lines out to the reader. mutex_
// guards the lines, the start time and the file settings, chunk_mutex_ the serial bytes still
// being gathered, and parameter_mutex_ the parameter entries. Serial code calls AddLine while
// holding chunk_mutex_, so code that holds mutex_ must not take chunk_mutex_.
ParameterInfo::~ParameterInfo() {
    if (parameter_ != nullptr)
        parameter_->UnregisterEventSink(this);
}

// Keeps the rule that this sink is registered with exactly the parameter in parameter_, which the
// destructor relies on to unregister. The new parameter must not be null, and attaching the same
// one again changes nothing, not even the owner.
void ParameterInfo::Attach(PvGenParameter* parameter, LogBuffer* owner) {
    if (parameter_ == parameter)
        return;
    if (parameter_ != nullptr)
        parameter_->UnregisterEventSink(this);
    parameter_ = parameter;
    owner_ = owner;
    parameter_->RegisterEventSink(this);
}

void ParameterInfo::OnParameterUpdate(PvGenParameter*) {
    if (!enabled_)
        return;
    RefreshValue();
    Report();
}

// Starts from an empty value, so a parameter that cannot be read now is reported as its name with
// nothing after the colon. A register gets a fixed mark instead of its contents, and a failed
// conversion gives "NA".
void ParameterInfo::RefreshValue() {
    value_ = PvString();
    if (parameter_ == nullptr || !parameter_->IsReadable() || !parameter_->IsAvailable())
        return;
    if (parameter_->GetType() == PvGenTypeRegister) {
        value_ = "{Register}";
        return;
    }
    PvString text;
    value_ = parameter_->ToString(text).IsOK() ? text : PvString("NA");
}

void ParameterInfo::Report() {
    if (owner_ == nullptr || parameter_ == nullptr || !owner_->genicamEnabled)
        return;
    owner_->AddLine(parameter_->GetName().str() + ": " + value_.str());
}

LogBuffer::LogBuffer() {
    PvDeviceSerialPort::RegisterEchoSink(this);
    PvLogger::RegisterSink(this);
    // ResetDefaults takes mutex_ itself, so it has to run before the lock below.
    ResetDefaults();
    std::lock_guard lock(mutex_);
    start_ms_ = platform::clock::now_ms();
    lines_.clear();
}

// Both sinks go first, so that the serial ports and the logger no longer call in.
// SetParameters(nullptr) then destroys the ParameterInfo entries, which unregister from their
// parameters, so those parameters must still exist here.
LogBuffer::~LogBuffer() {
    PvDeviceSerialPort::UnregisterEchoSink(this);
    PvLogger::UnregisterSink(this);
    SetParameters(nullptr);
}

void LogBuffer::ResetDefaults() {
    genicamEnabled = true;
    eventsEnabled = false;
    bufferErrorEnabled = true;
    bufferAllEnabled = false;
    chunkEnabled = false;
    serial_ = false;
    sinkEnabled = false;
    std::lock_guard lock(mutex_);
    file_name_ = JoinPath(DesktopFolder(), "EventMonitor.txt");
    write_to_file_ = false;
}

// Seconds are padded to four digits and milliseconds to three: 12345 gives "0012.345". From 10000
// seconds on the text simply grows wider.
std::string LogBuffer::FormatElapsed(std::int64_t elapsed_ms) {
    if (elapsed_ms < 0)
        return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%04lld.%03lld", static_cast<long long>(elapsed_ms / 1000),
                  static_cast<long long>(elapsed_ms % 1000));
    return text;
}

void LogBuffer::AddLine(const std::string& text) {
    std::lock_guard lock(mutex_);
    // Both times are made signed before the subtraction, so a clock that was set back gives a
    // negative value, shown as "0", and not a huge unsigned one.
    const auto elapsed =
        static_cast<std::int64_t>(platform::clock::now_ms()) - static_cast<std::int64_t>(start_ms_);
    std::string line = FormatElapsed(elapsed) + "    " + text;
    std::string failure;
    if (write_to_file_)
        failure = AppendToFileLocked(line);
    lines_.push_back(std::move(line));
    // Only the first failure of a series is shown: a full disk would otherwise double every line.
    if (!failure.empty() && !file_failed_)
        lines_.push_back(FormatElapsed(elapsed) + "    " + failure);
    // Remembers only the latest outcome. One successful append, or one line logged with file
    // writing off, ends the series, and the next failure is shown again.
    file_failed_ = !failure.empty();
    // The oldest lines go first. A loop is needed because one call can add two lines, the text and
    // the failure message.
    while (lines_.size() > kMaxLines)
        lines_.pop_front();
}

// A line that cannot be written whole is cut off again, so that the file keeps whole lines only.
std::string LogBuffer::AppendToFileLocked(const std::string& line) {
    // A FIFO in the file's place would block every thread that logs: it is refused at once.
    std::FILE* file = platform::open_regular_file_for_append(file_name_);
    if (file == nullptr)
        return "Cannot open the log file " + file_name_ + ": " +
               platform::read_failure_reason(errno);
    // The file's length before this line is the point to cut back to if the write fails halfway.
    const off_t start = ::lseek(::fileno(file), 0, SEEK_END);
    // The flush pushes the buffered bytes out now, so that a full disk is noticed for this line
    // and not for a later one.
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                         std::fputc('\n', file) != EOF && std::fflush(file) == 0;
    // errno is saved before fclose, which may overwrite it.
    int error = written ? 0 : errno;
    // The file is closed after a failed write too, and before the cut, since closing can still
    // write out buffered bytes that would land behind the cut.
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return {};
    if (written)
        error = errno;
    // A failed seek gave -1 and leaves no known length, so nothing is cut then.
    [[maybe_unused]] const int cut = start >= 0 ? ::truncate(file_name_.c_str(), start) : 0;
    return "Cannot write the log file " + file_name_ + ": " + std::strerror(error);
}

// Also restarts the time base, so the next line counts from zero; TakeLines empties the list but
// leaves the time running.
void LogBuffer::Clear() {
    std::lock_guard lock(mutex_);
    start_ms_ = platform::clock::now_ms();
    lines_.clear();
}

std::vector<std::string> LogBuffer::TakeLines() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines(std::make_move_iterator(lines_.begin()),
                                   std::make_move_iterator(lines_.end()));
    lines_.clear();
    return lines;
}

const char* LogBuffer::LevelName(int level) {
    switch (level) {
    case 1:
        return "INFO";
    case 2:
        return "ERROR";
    case 3:
        return "WARNING";
    case 4:
        return "CRITICAL";
    case 5:
        return "DEBUG";
    default:
        return "UNKNOWN";
    }
}

void LogBuffer::Log(PvLogLevel level, const PvString&, const PvString& name,
                    const PvString& message) {
    if (!sinkEnabled)
        return;
    // The layer's levels in the numbering of the log's names.
    int number = 0;
    // A level not listed keeps 0, which LevelName turns into "UNKNOWN". An error gets 2 and is
    // logged as "[ERROR|name] message".
    switch (level) {
    case PvLogLevelInfo:
        number = 1;
        break;
    case PvLogLevelError:
        number = 2;
        break;
    case PvLogLevelWarning:
        number = 3;
        break;
    case PvLogLevelDebug:
        number = 5;
        break;
    default:
        break;
    }
    AddLine(std::string("[") + LevelName(number) + "|" + name.str() + "] " + message.str());
}

// Bulk ports are numbered from port 2: port 2 is "Bulk0", port 9 is "Bulk7", and port 10 is
// already "Unknown".
std::string LogBuffer::PortName(std::uint32_t port) {
    if (port == 0)
        return "Serial0";
    if (port == 1)
        return "Serial1";
    if (port >= 2 && port <= 9)
        return "Bulk" + std::to_string(port - 2);
    return "Unknown";
}

// Writes the gathered bytes as one log entry. The caller holds chunk_mutex_. The emptied chunk
// stays in chunks_ for reuse, and empty bytes mean that nothing is pending.
void LogBuffer::Flush(Chunk& chunk) {
    if (chunk.bytes.empty())
        return;
    AddLine("  " + PortName(static_cast<std::uint32_t>(chunk.port)) + " Rx:\r\n" +
            PvBinaryFormat::Format(chunk.bytes.data(), chunk.bytes.size(), "    ").str());
    chunk.bytes.clear();
    chunk.timestamp = 0;
    chunk.port = -1;
}

void LogBuffer::OnSerialReceive(const PvString& device, std::uint32_t port,
                                const std::uint8_t* data, std::uint32_t length,
                                std::uint64_t timestamp_ms) {
    if (!serial_)
        return;
    std::lock_guard lock(chunk_mutex_);
    if (length > 0) {
        Chunk& chunk = chunks_[{device.str(), port}];
        // The time is taken only with the first bytes of a chunk, so steady traffic cannot keep
        // postponing its output.
        if (chunk.bytes.empty()) {
            chunk.timestamp = timestamp_ms;
            chunk.port = port;
        }
        const std::size_t room = kChunkBytes - chunk.bytes.size();
        chunk.bytes.insert(chunk.bytes.end(), data, data + std::min<std::size_t>(room, length));
    }
    // Every pending chunk is checked, not just the one for this port, and a call with length 0
    // does this check alone. A chunk begun at 1000 ms is written by the first call stamped 1250 ms
    // or later, or sooner once it is full.
    for (auto& [key, chunk] : chunks_) {
        if (chunk.bytes.empty())
            continue;
        if (chunk.bytes.size() >= kChunkBytes || timestamp_ms >= chunk.timestamp + 250)
            Flush(chunk);
    }
}

void LogBuffer::OnSerialTransmit(const PvString& device, std::uint32_t port,
                                 const std::uint8_t* data, std::uint32_t length) {
    if (!serial_)
        return;
    std::lock_guard lock(chunk_mutex_);
    const auto found = chunks_.find({device.str(), port});
    // Bytes received earlier on this port are written first, so that the log shows them before the
    // data sent after them.
    if (found != chunks_.end())
        Flush(found->second);
    AddLine("  " + PortName(port) + " Tx:\r\n" +
            PvBinaryFormat::Format(data, length, "    ").str());
}

void LogBuffer::OnSerialFlush(const PvString& device, std::uint32_t port) {
    if (!serial_)
        return;
    std::lock_guard lock(chunk_mutex_);
    const auto found = chunks_.find({device.str(), port});
    if (found != chunks_.end())
        Flush(found->second);
}

std::string LogBuffer::GetFileName() const {
    std::lock_guard lock(mutex_);
    return file_name_;
}

void LogBuffer::SetFileName(const std::string& name) {
    std::lock_guard lock(mutex_);
    file_name_ = name;
}

bool LogBuffer::IsWriteToFile() const {
    std::lock_guard lock(mutex_);
    return write_to_file_;
}

void LogBuffer::SetWriteToFile(bool on) {
    std::lock_guard lock(mutex_);
    write_to_file_ = on;
}

// Entries are kept by parameter name. Calling again with the same array keeps the existing entries
// and adds new parameters, while null drops all entries.
void LogBuffer::SetParameters(PvGenParameterArray* parameters) {
    std::lock_guard lock(parameter_mutex_);
    if (parameters == nullptr) {
        parameters_.clear();
        parameter_array_ = nullptr;
        return;
    }
    if (parameters != parameter_array_)
        parameters_.clear(); // entries of another array let go of its parameters first
    parameter_array_ = parameters;
    for (std::uint32_t i = 0; i < parameters->GetCount(); ++i) {
        PvGenParameter* parameter = parameters->Get(i);
        if (parameter == nullptr || parameter->GetVisibility() >= PvGenVisibilityInvisible)
            continue;
        // operator[] makes an empty pointer for a new name, which is filled just below; a known
        // name keeps its entry and its enabled setting.
        auto& entry = parameters_[parameter->GetName().str()];
        if (!entry)
            entry = std::make_unique<ParameterInfo>();
        entry->Attach(parameter, this);
    }
}

// Reaches only the entries present now; entries that SetParameters adds later start with their own
// initial setting.
void LogBuffer::SetParameterLogging(bool on) {
    std::lock_guard lock(parameter_mutex_);
    for (auto& [name, info] : parameters_)
        info->SetEnabled(on);
}

std::size_t LogBuffer::GetParameterCount() const {
    std::lock_guard lock(parameter_mutex_);
    return parameters_.size();
}

namespace {
const char* flag(bool on) {
    return on ? "true" : "false";
}
} // namespace

PvResult LogBuffer::Save(PvConfigurationWriter& writer) {
    writer.Store(PvString("1.0.0.0"), PvString("logbufferversion"));
    writer.Store(PvString(flag(genicamEnabled)), PvString("loggenicamenabled"));
    writer.Store(PvString(flag(eventsEnabled)), PvString("logeventsenabled"));
    writer.Store(PvString(flag(bufferErrorEnabled)), PvString("logbuffererrorenabled"));
    writer.Store(PvString(flag(bufferAllEnabled)), PvString("logbufferallenabled"));
    writer.Store(PvString(flag(chunkEnabled)), PvString("chunkenabled"));
    writer.Store(PvString(GetFileName()), PvString("logfilename"));
    writer.Store(PvString(flag(IsWriteToFile())), PvString("logwritetofileenabled"));
    writer.Store(PvString(flag(serial_)), PvString("logserialcomenabled"));
    writer.Store(PvString(flag(sinkEnabled)), PvString("logsinkenabled"));
    return PvResult();
}

// Defaults are set first, so a key that is absent from the stored text leaves its default in
// place. For the switches, only the exact text "true" turns one on; any other stored text turns it
// off.
PvResult LogBuffer::Load(PvConfigurationReader& reader) {
    ResetDefaults();
    std::string text;
    auto load = [&](const char* key, auto&& set) {
        if (RestoreText(reader, key, text))
            set(text == "true");
    };
    load("loggenicamenabled", [&](bool on) { genicamEnabled = on; });
    load("logeventsenabled", [&](bool on) { eventsEnabled = on; });
    load("logbuffererrorenabled", [&](bool on) { bufferErrorEnabled = on; });
    load("logbufferallenabled", [&](bool on) { bufferAllEnabled = on; });
    load("chunkenabled", [&](bool on) { chunkEnabled = on; });
    if (RestoreText(reader, "logfilename", text))
        SetFileName(text);
    load("logwritetofileenabled", [&](bool on) { SetWriteToFile(on); });
    load("logserialcomenabled", [&](bool on) { serial_ = on; });
    load("logsinkenabled", [&](bool on) { sinkEnabled = on; });
    return PvResult();
}

} // namespace tavrin
