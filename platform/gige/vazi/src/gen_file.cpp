// File transfers through the file access features, chunk and file sizes bounded whatever the
// device claims; local files read as regular files and written atomically.
#include "vazi/gen_file.h"

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace {
// A transfer's chunks, and files, have bounds of their own whatever the device claims.
constexpr std::int64_t kMaxChunk = 1 << 20;
// One GiB, 1073741824 bytes. Read holds the size claimed by the device to it and WriteFrom the
// size of the local file; both keep the whole content in memory.
constexpr std::int64_t kMaxFile = std::int64_t{1} << 30;

// The names returned here are looked up as entries of FileOpenMode; a mode that is neither write
// nor read falls to "ReadWrite".
const char* mode_entry(PvGenFileMode mode) {
    switch (mode) {
    case PvGenFileModeWrite:
        return "Write";
    case PvGenFileModeRead:
        return "Read";
    default:
        return "ReadWrite";
    }
}

// Whether `file` is listed and, selected, offers open mode `mode`.
bool offers(PvGenParameterArray* p, const PvString& file, const char* mode) {
    // The file is selected before its open modes are looked at. The selector stays on it
    // afterwards, so even a mere query moves FileSelector.
    if (!PvGenFile::IsSupported(p) || !p->SetEnumValue("FileSelector", file).IsOK())
        return false;
    PvGenEnum* modes = p->GetEnum("FileOpenMode");
    const PvGenEnumEntry* entry = nullptr;
    return modes != nullptr && modes->GetEntryByName(mode, &entry).IsOK() && entry != nullptr &&
           entry->IsAvailable();
}
} // namespace

PvGenFile::PvGenFile() = default;

// Closing goes through the parameter array given to Open, so that array must outlive an open file.
// The result of the close is dropped here.
PvGenFile::~PvGenFile() {
    Close();
}

// The typed getters give null for a missing name and for one of another type, so each feature must
// exist and be of the expected kind.
bool PvGenFile::IsSupported(PvGenParameterArray* p) {
    return p != nullptr && p->GetEnum("FileSelector") != nullptr &&
           p->GetEnum("FileOperationSelector") != nullptr &&
           p->GetCommand("FileOperationExecute") != nullptr &&
           p->GetRegister("FileAccessBuffer") != nullptr;
}

PvResult PvGenFile::GetFiles(PvGenParameterArray* p, std::vector<PvString>& files) {
    files.clear();
    if (!IsSupported(p))
        return {PvResult::Code::NOT_SUPPORTED, "the device has no file access"};
    PvGenEnum* selector = p->GetEnum("FileSelector");
    std::int64_t count = 0;
    // The count is 0 when the entries cannot be read, so the list is then empty and the result
    // still OK.
    selector->GetEntriesCount(count);
    for (std::int64_t i = 0; i < count; ++i) {
        const PvGenEnumEntry* e = nullptr;
        PvString name;
        if (selector->GetEntryByIndex(i, &e).IsOK() && e != nullptr && e->IsAvailable() &&
            e->GetName(name).IsOK())
            files.push_back(name);
    }
    return {};
}

// A file that opens only as "ReadWrite" counts as readable too. Asking leaves FileSelector on
// `file`.
bool PvGenFile::IsReadable(PvGenParameterArray* p, const PvString& file) {
    return offers(p, file, "Read") || offers(p, file, "ReadWrite");
}

bool PvGenFile::IsWritable(PvGenParameterArray* p, const PvString& file) {
    return offers(p, file, "Write") || offers(p, file, "ReadWrite");
}

// Runs one file operation on the open file: select, set offset and length, choose the operation,
// execute, then check the status. A negative offset or length leaves that feature unwritten, as
// Open and Close do with -1.
PvResult PvGenFile::operate(const char* operation, std::int64_t offset, std::int64_t length,
                            std::int64_t& result) {
    PvGenParameterArray* p = parameters_;
    // The file is selected anew for each operation, since GetFiles aside, queries such as
    // IsReadable on another file move the shared selector.
    PvResult r = p->SetEnumValue("FileSelector", name_);
    if (r.IsOK() && offset >= 0)
        r = p->SetIntegerValue("FileAccessOffset", offset);
    if (r.IsOK() && length >= 0)
        r = p->SetIntegerValue("FileAccessLength", length);
    if (r.IsOK())
        r = p->SetEnumValue("FileOperationSelector", operation);
    if (r.IsOK())
        r = p->ExecuteCommand("FileOperationExecute");
    if (!r.IsOK())
        return r;
    PvString status;
    // A status that cannot be read is not taken as a failure; only one that reads other than
    // "Success" is.
    if (p->GetEnumValue("FileOperationStatus", status).IsOK() && !(status == "Success"))
        return {PvResult::Code::GENERIC_ERROR,
                std::string("the device's file ") + operation + " failed: " + status.str()};
    // The result stays 0 if the device gives none, and Read and Write take 0 as a transfer that
    // stopped.
    result = 0;
    p->GetIntegerValue("FileOperationResult", result);
    return {};
}

// Gives the bytes to move per operation: the length of the device's buffer, at most kMaxChunk. A
// buffer of 4 MiB gives 1048576, one of 512 bytes gives 512. An empty buffer is an error, as no
// transfer could advance with it.
PvResult PvGenFile::chunk_size(std::int64_t& size) {
    PvGenRegister* buffer = parameters_->GetRegister("FileAccessBuffer");
    PvResult r = buffer->GetLength(size);
    if (r.IsOK() && size <= 0)
        r = PvResult(PvResult::Code::INVALID_DATA, "the device's file buffer is empty");
    size = std::min(size, kMaxChunk);
    return r;
}

PvResult PvGenFile::Open(PvGenParameterArray* p, const PvString& file, PvGenFileMode mode) {
    if (IsOpen())
        return {PvResult::Code::STATE_ERROR, "a file is open"};
    if (!IsSupported(p))
        return {PvResult::Code::NOT_SUPPORTED, "the device has no file access"};
    std::vector<PvString> files;
    GetFiles(p, files);
    if (std::find(files.begin(), files.end(), file) == files.end())
        return {PvResult::Code::NOT_FOUND, "the device lists no file \"" + file.str() + "\""};
    if (!offers(p, file, mode_entry(mode)))
        return {PvResult::Code::ACCESS_DENIED,
                "\"" + file.str() + "\" cannot be opened for " + mode_entry(mode)};
    // The open mode is set while the file is still selected by offers(), and before the "Open"
    // operation that uses it.
    PvResult r = p->SetEnumValue("FileOpenMode", mode_entry(mode));
    if (!r.IsOK())
        return r;
    // operate() works through parameters_ and name_, so they are set before the device is asked;
    // parameters_ is cleared again if it refuses.
    parameters_ = p;
    name_ = file.str();
    mode_ = mode;
    std::int64_t ignored = 0;
    r = operate("Open", -1, -1, ignored);
    if (!r.IsOK())
        parameters_ = nullptr;
    done_ = total_ = 0;
    return r;
}

PvResult PvGenFile::Close() {
    if (!IsOpen())
        return {};
    std::int64_t ignored = 0;
    PvResult r = operate("Close", -1, -1, ignored);
    // The file counts as given up even when the device reports a failed close, so the close is not
    // tried again.
    parameters_ = nullptr;
    return r;
}

PvResult PvGenFile::Read(std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (!IsOpen() || mode_ == PvGenFileModeWrite)
        return {PvResult::Code::STATE_ERROR, "no file is open for reading"};
    std::int64_t size = 0, chunk = 0;
    PvResult r = chunk_size(chunk);
    if (r.IsOK())
        r = parameters_->GetIntegerValue("FileSize", size);
    if (!r.IsOK())
        return r;
    // The claimed size is checked before anything is read, as the loop below collects bytes until
    // it is reached. A size of 0 is valid and gives an empty result.
    if (size < 0 || size > kMaxFile)
        return {PvResult::Code::INVALID_DATA,
                "the device claims a file of " + std::to_string(size)};
    done_ = 0;
    total_ = size;
    PvGenRegister* buffer = parameters_->GetRegister("FileAccessBuffer");
    std::vector<std::uint8_t> part(static_cast<std::size_t>(chunk));
    while (static_cast<std::int64_t>(bytes.size()) < size) {
        const std::int64_t offset = static_cast<std::int64_t>(bytes.size());
        std::int64_t got = 0;
        // The device fills its buffer first and the buffer is fetched after. With a chunk of 1000,
        // a file of 2500 bytes is asked for as 1000, 1000 and 500; a shorter answer just moves the
        // next offset less far.
        r = operate("Read", offset, std::min(chunk, size - offset), got);
        if (!r.IsOK())
            return r;
        if (got <= 0 || got > chunk) // a device that stops, or claims more than its buffer
            return {PvResult::Code::INVALID_DATA,
                    "the device's read ended at " + std::to_string(offset) + " bytes"};
        r = buffer->Get(part.data(), got);
        if (!r.IsOK())
            return r;
        bytes.insert(bytes.end(), part.begin(), part.begin() + got);
        done_ = static_cast<std::int64_t>(bytes.size());
    }
    return {};
}

PvResult PvGenFile::Write(const std::vector<std::uint8_t>& bytes) {
    if (!IsOpen() || mode_ == PvGenFileModeRead)
        return {PvResult::Code::STATE_ERROR, "no file is open for writing"};
    std::int64_t chunk = 0;
    PvResult r = chunk_size(chunk);
    if (!r.IsOK())
        return r;
    const auto size = static_cast<std::int64_t>(bytes.size());
    done_ = 0;
    total_ = size;
    PvGenRegister* buffer = parameters_->GetRegister("FileAccessBuffer");
    for (std::int64_t offset = 0; offset < size;) {
        const std::int64_t n = std::min(chunk, size - offset);
        // The buffer must hold the data before "Write" is executed, the reverse of the order in
        // Read.
        r = buffer->Set(bytes.data() + offset, n);
        std::int64_t written = 0;
        if (r.IsOK())
            r = operate("Write", offset, n, written);
        if (!r.IsOK())
            return r;
        // Zero would repeat the same offset forever, and more than n would skip bytes never sent.
        // A partial write is fine: 600 of 1000 taken means the next chunk starts 600 further on.
        if (written <= 0 || written > n)
            return {PvResult::Code::INVALID_DATA,
                    "the device's write ended at " + std::to_string(offset) + " bytes"};
        offset += written;
        done_ = offset;
    }
    return {};
}

PvResult PvGenFile::ReadTo(const PvString& path) {
    std::vector<std::uint8_t> bytes;
    // The whole file is fetched before the local path is touched, so a failed transfer leaves that
    // path as it was.
    PvResult r = Read(bytes);
    if (!r.IsOK())
        return r;
    // The write reports failure by exception, which is turned into a result here.
    try {
        platform::write_file_atomically(
            path.str(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    } catch (const std::exception& e) {
        return {PvResult::Code::CANNOT_WRITE_FILE, e.what()};
    }
    return {};
}

PvResult PvGenFile::WriteFrom(const PvString& path) {
    // A FIFO or a device in the file's place is refused at once, never waited on.
    const std::optional<std::string> text =
        platform::read_regular_file(path.str(), static_cast<std::size_t>(kMaxFile));
    // No value means the read failed, with the reason in errno; an empty file does have a value
    // and goes on to Write, which then sends nothing.
    if (!text) {
        if (errno == EFBIG)
            return {PvResult::Code::INVALID_DATA, path.str() + " is too large for a device file"};
        return {PvResult::Code::CANNOT_OPEN_FILE,
                "cannot read " + path.str() + ": " + platform::read_failure_reason(errno)};
    }
    return Write(std::vector<std::uint8_t>(text->begin(), text->end()));
}

// Counts bytes of the latest transfer. After a failure they stay where it stopped, until the next
// transfer or Open resets them.
void PvGenFile::GetProgress(std::int64_t& done, std::int64_t& total) const {
    total = total_;
    done = done_;
}
