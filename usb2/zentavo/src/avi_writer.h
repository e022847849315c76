#pragma once
// Uncompressed 8-bit grey AVI files (RIFF AVI 1.0): one video stream of bottom-up frames with a
// grey palette, an index at the end. The file is written under a temporary name and gets its
// own name only when it is closed complete with at least one frame (through the atomic writer: a
// link stays, a long name is kept); until then a file of that name stays as it was.
#include "platform/atomic_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// How a file ended: complete under its name; not kept, as no frame was written; lost, its
// target as it was (error() says why); or not kept because the program is ending, which is no
// failure to tell (its target stays as it was on purpose).
enum class AviEnd { kept, empty, failed, refusedAtExit };

class AviWriter {
public:
    AviWriter() = default;
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // 0 on success, -1 when the file cannot be created.
    int open(const std::string& file, int width, int height, int32_t rate, int32_t scale);
    // One key frame of width x height bytes; -1 when not open or the write failed.
    int writeFrame(int32_t index, const uint8_t* data, int width, int height);
    // Completes the file (header counts, index) and gives it its name.
    AviEnd close();
    // Drops the file unfinished; a file of its name stays as it was.
    void discard() { abandon(); }
    bool isOpen() const { return file_ != nullptr; }
    // Why the last open, write or close failed: the file and the system's reason ("" when none).
    const std::string& error() const { return error_; }
    // The last open or close was refused because the program is ending: nothing to tell.
    bool refusedAtExit() const { return refused_at_exit_; }

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<platform::FileReplacement> pending_;
    std::string name_;
    int width_ = 0, height_ = 0;
    int32_t rate_ = 0, scale_ = 0;
    long movi_start_ = 0; // offset of the "movi" list type
    std::vector<uint32_t> index_;
    bool failed_ = false;
    bool refused_at_exit_ = false;
    std::string error_;
    std::vector<char> buffer_;
    void fail(const std::string& path);
    void abandon();
};

// The process's one writer, as the recording uses it.
int aviOpen(const std::string& file, int width, int height, int32_t rate, int32_t scale);
int aviWriteFrame(int32_t index, const uint8_t* data, int width, int height);
// kept when there was an open file and it was completed; empty also when none was open.
AviEnd aviClose();
void aviDiscard();
std::string aviError();
bool aviRefusedAtExit();

// What a file holds, read back by our own RIFF parser.
struct AviContents {
    bool ok = false;
    int width = 0, height = 0;
    int32_t rate = 0, scale = 0;
    uint32_t total_frames = 0, stream_length = 0;
    std::string stream_type;
    std::vector<uint8_t> format; // the strf record
    std::vector<std::vector<uint8_t>> frames;
    uint32_t index_entries = 0;
};
AviContents readAvi(const std::string& file);
