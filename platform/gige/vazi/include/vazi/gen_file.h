// Files on a device, through its GenICam file access features: "FileSelector" (the files),
// "FileOpenMode" ("Read", "Write", "ReadWrite"; an entry is offered when the selected file allows
// it), "FileOperationSelector" ("Open", "Close", "Read", "Write"), "FileOperationExecute",
// "FileAccessOffset", "FileAccessLength", "FileAccessBuffer" (a register), "FileOperationStatus"
// ("Success"), "FileOperationResult" (bytes done) and "FileSize".
//
// A file is copied in chunks of the access buffer's length. One thread copies; any thread may ask
// for the progress. Device file names are only ever taken from the device's own list.
#pragma once

#include "vazi/gen_parameter.h"

#include <atomic>
#include <cstdint>
#include <vector>

enum PvGenFileMode {
    PvGenFileModeWrite = 0,
    PvGenFileModeRead = 1,
    PvGenFileModeReadWrite = 2,
};

class VZ_EXPORT PvGenFile {
public:
    PvGenFile();
    ~PvGenFile(); // closes an open file
    PvGenFile(const PvGenFile&) = delete;
    PvGenFile& operator=(const PvGenFile&) = delete;

    static bool IsSupported(PvGenParameterArray* parameters);
    // The device's file names, in its order (empty without file access).
    static PvResult GetFiles(PvGenParameterArray* parameters, std::vector<PvString>& files);
    static bool IsReadable(PvGenParameterArray* parameters, const PvString& file);
    static bool IsWritable(PvGenParameterArray* parameters, const PvString& file);

    // NOT_SUPPORTED without file access, NOT_FOUND for a name the device does not list,
    // ACCESS_DENIED for a mode the file does not allow, STATE_ERROR while a file is open.
    PvResult Open(PvGenParameterArray* parameters, const PvString& file, PvGenFileMode mode);
    PvResult Close();
    bool IsOpen() const { return parameters_ != nullptr; }

    // Chunked transfers between the open file and bytes or a PC file. A PC file is written
    // through a temporary file renamed over it, so a failed read leaves no partial file.
    PvResult Read(std::vector<std::uint8_t>& bytes);
    PvResult Write(const std::vector<std::uint8_t>& bytes);
    PvResult ReadTo(const PvString& path);
    PvResult WriteFrom(const PvString& path);
    // Bytes done and in all of the running (or last) transfer.
    void GetProgress(std::int64_t& done, std::int64_t& total) const;

private:
    PvResult operate(const char* operation, std::int64_t offset, std::int64_t length,
                     std::int64_t& result);
    PvResult chunk_size(std::int64_t& size);

    PvGenParameterArray* parameters_ = nullptr;
    std::string name_;
    PvGenFileMode mode_ = PvGenFileModeRead;
    std::atomic<std::int64_t> done_{0}, total_{0};
};
