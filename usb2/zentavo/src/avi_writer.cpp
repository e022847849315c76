// The AVI writer: headers, frames and the index written to a temporary file and patched on
// close, and an AVI file read back for tests.
#include "avi_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

// Writes 8-bit grey frames as an uncompressed AVI file and reads such a file back. The header goes
// out first with zeros for the sizes and counts not yet known; frames are appended and noted in an
// index, and the close adds the index, patches the zeros and only then puts the file in its
// target's place. A failed write marks the recording as lost, so later frames are refused and the
// close does not commit. The free functions at the end share one writer.
constexpr uint32_t kKeyFrame = 0x10, kHasIndex = 0x10;
// A 40-byte bitmap header and 256 palette entries of 4 bytes: 40 + 1024 = 1064.
constexpr size_t kFormatSize = 1064;

// Lowest byte first, as RIFF wants it: 0x01020304 becomes 04 03 02 01.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void fourcc(std::vector<uint8_t>& b, const char* c) {
    b.insert(b.end(), c, c + 4);
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Offsets of the fields patched at close.
constexpr long kRiffSize = 4, kAvihFrames = 48, kStrhLength = 140;

// The fields patched at close have fixed offsets, so adding or removing a field here moves them.
// The whole header is 1248 bytes, with the movi size at 1240.
std::vector<uint8_t> header(int w, int h, int32_t rate, int32_t scale) {
    std::vector<uint8_t> b;
    fourcc(b, "RIFF");
    put32(b, 0);
    fourcc(b, "AVI ");
    fourcc(b, "LIST");
    // The bytes after this size up to the movi list: 1216, from offset 20 to 1236.
    put32(b, 4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + kFormatSize);
    fourcc(b, "hdrl");
    fourcc(b, "avih");
    put32(b, 56);
    // Microseconds per frame: rate 2500 and scale 100 give 40000. A rate of zero or less gives 0
    // and avoids the division.
    put32(b, rate > 0 ? static_cast<uint32_t>(1e6 * scale / rate) : 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, kHasIndex);
    put32(b, 0); // total frames
    put32(b, 0);
    put32(b, 1);
    put32(b, static_cast<uint32_t>(w * h));
    put32(b, static_cast<uint32_t>(w));
    put32(b, static_cast<uint32_t>(h));
    for (int i = 0; i < 4; ++i)
        put32(b, 0);
    fourcc(b, "LIST");
    put32(b, 4 + 8 + 56 + 8 + kFormatSize);
    fourcc(b, "strl");
    fourcc(b, "strh");
    put32(b, 56);
    fourcc(b, "vids");
    put32(b, 0); // handler: uncompressed
    put32(b, 0); // flags
    put16(b, 0);
    put16(b, 0);
    put32(b, 0);
    put32(b, static_cast<uint32_t>(scale));
    put32(b, static_cast<uint32_t>(rate));
    put32(b, 0);
    put32(b, 0); // length
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put16(b, 0);
    put16(b, 0);
    put16(b, static_cast<uint16_t>(w));
    put16(b, static_cast<uint16_t>(h));
    fourcc(b, "strf");
    put32(b, kFormatSize);
    put32(b, 40);
    put32(b, static_cast<uint32_t>(w));
    // A positive height in a bitmap header means that the rows run from the bottom up, so frames
    // must arrive in that order.
    put32(b, static_cast<uint32_t>(h));
    put16(b, 1);
    put16(b, 8);
    put32(b, 0);
    put32(b, static_cast<uint32_t>(w * h));
    put32(b, 100);
    put32(b, 100);
    put32(b, 0);
    put32(b, 0);
    // Equal blue, green and red make entry i the grey of value i: 200 becomes 0x00C8C8C8.
    for (uint32_t i = 0; i < 256; ++i)
        put32(b, i | i << 8 | i << 16);
    fourcc(b, "LIST");
    put32(b, 0); // movi size
    fourcc(b, "movi");
    return b;
}

// Moves the file position, so it may be used only once everything has been appended.
bool patch32(std::FILE* f, long at, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fseek(f, at, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
}

AviWriter& writer() {
    static AviWriter w;
    return w;
}

} // namespace

AviWriter::~AviWriter() {
    abandon();
}

// The unfinished file goes; its target stays as it was.
void AviWriter::abandon() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    pending_.reset();
}

// Keeps the first message, since later failures usually follow from it. Callers clear errno
// beforehand; if it is still 0, the text is that of an input/output error.
void AviWriter::fail(const std::string& path) {
    if (error_.empty())
        error_ = path + ": " + std::strerror(errno ? errno : EIO);
    failed_ = true;
}

int AviWriter::open(const std::string& file, int width, int height, int32_t rate, int32_t scale) {
    if (file_ || width <= 0 || height <= 0 || file.empty())
        return -1;
    error_.clear();
    refused_at_exit_ = false;
    index_.clear();
    name_ = file;
    try {
        pending_ = std::make_unique<platform::FileReplacement>(file);
    } catch (const platform::AtomicWriteError& e) {
        error_ = e.what();
        refused_at_exit_ = e.refused_at_exit();
        failed_ = true;
        return -1;
    }
    errno = 0;
    // The stream gets a descriptor of its own: fclose closes that one, and the pending file still
    // has its descriptor for the commit.
    const int fd = ::dup(pending_->fd());
    file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file_) {
        fail(file);
        // Without a stream nothing else owns the duplicate, so it is closed by hand.
        if (fd >= 0)
            ::close(fd);
        pending_.reset();
        return -1;
    }
    width_ = width;
    height_ = height;
    rate_ = rate;
    scale_ = scale;
    failed_ = false;
    errno = 0;
    const std::vector<uint8_t> h = header(width, height, rate, scale);
    // Points at the word "movi", the last 4 bytes of the header. Index offsets and the list's size
    // are counted from there.
    movi_start_ = static_cast<long>(h.size()) - 4;
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        fail(file);
        abandon();
        return -1;
    }
    return 0;
}

// The index argument is ignored: frames stand in the file in the order of the calls. A frame of
// another size is refused without marking the recording as failed.
int AviWriter::writeFrame(int32_t, const uint8_t* data, int width, int height) {
    if (!file_ || width != width_ || height != height_)
        return -1;
    const uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    const long at = std::ftell(file_);
    const uint8_t head[8] = {'0',
                             '0',
                             'd',
                             'b',
                             uint8_t(size),
                             uint8_t(size >> 8),
                             uint8_t(size >> 16),
                             uint8_t(size >> 24)};
    if (failed_)
        return -1; // the file is already lost; the close reports why
    errno = 0;
    bool ok = std::fwrite(head, 1, 8, file_) == 8 && std::fwrite(data, 1, size, file_) == size;
    // Chunks start at even offsets: a 3 x 3 frame has 9 bytes and gets one zero after them, while
    // its size field stays 9.
    if (ok && (size & 1))
        ok = std::fputc(0, file_) != EOF;
    if (!ok) {
        fail(name_);
        return -1;
    }
    // Four numbers per frame, which the close relies on when it counts. The first frame starts at
    // 1248, so its offset is 1248 - 1244 = 4.
    index_.insert(index_.end(), {get32(reinterpret_cast<const uint8_t*>("00db")), kKeyFrame,
                                 static_cast<uint32_t>(at - movi_start_), size});
    return 0;
}

AviEnd AviWriter::close() {
    if (!file_)
        return AviEnd::failed;
    if (index_.empty() && !failed_) {
        // Nothing was recorded to put in the place of the file of its name.
        abandon();
        return AviEnd::empty;
    }
    bool ok = !failed_;
    errno = 0;
    // Taken before the index is written, because idx1 stands after the movi list and not inside
    // it.
    const long movi_end = std::ftell(file_);
    const uint32_t frames = static_cast<uint32_t>(index_.size() / 4);
    std::vector<uint8_t> idx;
    fourcc(idx, "idx1");
    // Three frames make 12 numbers and so 48 bytes, 16 for each frame.
    put32(idx, static_cast<uint32_t>(index_.size() * 4));
    for (uint32_t v : index_)
        put32(idx, v);
    ok = ok && std::fwrite(idx.data(), 1, idx.size(), file_) == idx.size();
    const long end = std::ftell(file_);
    // The RIFF size leaves out the first 8 bytes, the word and the size itself.
    ok = ok && patch32(file_, kRiffSize, static_cast<uint32_t>(end - 8));
    ok = ok && patch32(file_, kAvihFrames, frames);
    ok = ok && patch32(file_, kStrhLength, frames);
    ok = ok && patch32(file_, movi_start_ - 4, static_cast<uint32_t>(movi_end - movi_start_));
    if (!ok)
        fail(name_);
    // Buffered bytes may reach the disk only now, so a full disk can first show here. The commit
    // therefore comes after a successful close.
    if (std::fclose(file_) != 0 && ok) {
        fail(name_);
        ok = false;
    }
    file_ = nullptr;
    if (ok) {
        try {
            pending_->commit();
        } catch (const platform::AtomicWriteError& e) {
            error_ = e.what();
            refused_at_exit_ = e.refused_at_exit();
            ok = false;
        }
    }
    // Without a commit this drops the pending file and leaves the target as it was.
    pending_.reset();
    if (refused_at_exit_)
        return AviEnd::refusedAtExit;
    return ok ? AviEnd::kept : AviEnd::failed;
}

int aviOpen(const std::string& file, int width, int height, int32_t rate, int32_t scale) {
    return writer().open(file, width, height, rate, scale);
}
int aviWriteFrame(int32_t index, const uint8_t* data, int width, int height) {
    return writer().writeFrame(index, data, width, height);
}
AviEnd aviClose() {
    AviWriter& w = writer();
    // Closing with nothing open is reported as empty here, where the writer itself would call it a
    // failure.
    return w.isOpen() ? w.close() : AviEnd::empty;
}
void aviDiscard() {
    writer().discard();
}
std::string aviError() {
    return writer().error();
}
bool aviRefusedAtExit() {
    return writer().refusedAtExit();
}

AviContents readAvi(const std::string& file) {
    AviContents c;
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is tested first, so the reads after it stay inside the data. The RIFF size must
    // match the file exactly, which a file left unpatched does not.
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 ||
        std::memcmp(d.data() + 8, "AVI ", 4) != 0 || get32(d.data() + 4) + 8 != d.size())
        return c;
    bool seen_movi = false;
    // Walks the chunks of one list; true when every chunk lay inside it.
    auto walk = [&](auto&& self, size_t at, size_t end) -> bool {
        while (at + 8 <= end) {
            const uint8_t* p = d.data() + at;
            const uint32_t size = get32(p + 4);
            // A chunk that claims more than its list holds ends the walk, so the reads below stay
            // within the data.
            if (at + 8 + size > end)
                return false;
            const std::string id(reinterpret_cast<const char*>(p), 4);
            if (id == "LIST") {
                if (size < 4)
                    return false;
                if (std::memcmp(p + 8, "movi", 4) == 0)
                    seen_movi = true;
                // The contents begin after the 8-byte chunk head and the 4-byte list type.
                if (!self(self, at + 12, at + 8 + size))
                    return false;
            } else if (id == "avih" && size >= 56) {
                // Byte 16 of the avih data, at offset 32 + 16 = 48 in a file of this writer: the
                // count patched at close.
                c.total_frames = get32(p + 8 + 16);
            } else if (id == "strh" && size >= 56) {
                c.stream_type.assign(reinterpret_cast<const char*>(p + 8), 4);
                c.scale = static_cast<int32_t>(get32(p + 8 + 20));
                c.rate = static_cast<int32_t>(get32(p + 8 + 24));
                c.stream_length = get32(p + 8 + 32);
            } else if (id == "strf" && size >= 40) {
                c.format.assign(p + 8, p + 8 + size);
                c.width = static_cast<int>(get32(p + 12));
                c.height = static_cast<int>(get32(p + 16));
            } else if (id == "00db") {
                c.frames.emplace_back(p + 8, p + 8 + size);
            } else if (id == "idx1") {
                c.index_entries = size / 16;
            }
            // Steps over the padding byte too: a chunk of 9 bytes takes 8 + 9 + 1 = 18.
            at += 8 + size + (size & 1);
        }
        return true;
    };
    c.ok = walk(walk, 12, d.size()) && seen_movi;
    return c;
}
