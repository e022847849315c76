// Exporting features as HTML: safe file names, the device's file read from plain XML or from a
// ZIP archive in memory (encrypted entries included), entry names that could escape refused.
#include "tavrin_app/html_export.h"

#include "platform/regular_file.h"
#include "tavrin_app/genicam_html.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace tavrin {

namespace {

// Turns a device's feature description into an HTML page by way of a temporary folder.
// ExportDeviceHtml has the caller save the device's file there, reads it back whole and passes its
// text to the HTML writer, going through ReadArchiveXml first when the name marks a ZIP archive.
// The archive is read by minizip through callbacks that share one MemoryFile, so no entry is
// unpacked to disk. Encrypted entries are fetched raw, decrypted and inflated by decrypt_entry,
// then checked against the entry's CRC. Failures come back as false with a text in the error
// argument.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The search goes on behind the inserted text, so a replacement that contains the search text is
// not replaced again. The search text must not be empty: it would be found at every position and
// the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// An archive held in memory, read through minizip's file functions.
struct MemoryFile {
    // Only a view: the archive's bytes must outlive every read through this object.
    std::string_view bytes;
    // Stays at or below bytes.size(); mem_read and mem_seek both keep this, and their subtractions
    // would wrap around without it.
    std::size_t pos = 0;
};

// The opaque pointer is the MemoryFile itself and doubles as the stream handle the other callbacks
// receive. The file name is ignored, and opening for writing is refused with null.
voidpf ZCALLBACK mem_open(voidpf opaque, const void*, int mode) {
    return (mode & ZLIB_FILEFUNC_MODE_WRITE) != 0 ? nullptr : opaque;
}
uLong ZCALLBACK mem_read(voidpf, voidpf stream, void* buf, uLong size) {
    auto* f = static_cast<MemoryFile*>(stream);
    // Near the end the count is cut to what is left: with 100 bytes and pos at 90, a request for
    // 32 copies 10 and returns 10.
    const std::size_t n = std::min<std::size_t>(size, f->bytes.size() - f->pos);
    std::memcpy(buf, f->bytes.data() + f->pos, n);
    f->pos += n;
    return static_cast<uLong>(n);
}
uLong ZCALLBACK mem_write(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK mem_tell(voidpf, voidpf stream) {
    return static_cast<MemoryFile*>(stream)->pos;
}
long ZCALLBACK mem_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* f = static_cast<MemoryFile*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = f->pos;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = f->bytes.size();
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // The offset is unsigned and base never exceeds the size, so this form cannot overflow as base
    // + offset could. With 100 bytes and pos at 40, an offset of 60 from the current position
    // lands on 100, and 61 is refused.
    if (offset > f->bytes.size() - base)
        return -1;
    f->pos = static_cast<std::size_t>(base + offset);
    return 0;
}
int ZCALLBACK mem_close(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK mem_error(voidpf, voidpf) {
    return 0;
}

bool ends_with_xml(const std::string& name) {
    return name.size() >= 4 && lower(name.substr(name.size() - 4)) == ".xml";
}

// Refuses empty names, absolute paths, drive prefixes such as "C:" and any path part that is
// exactly "..". Both slashes separate parts, so "a\..\b.xml" is refused, while "a..b.xml" passes.
bool unsafe_entry_name(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::size_t stop = end == std::string::npos ? name.size() : end;
        if (name.compare(start, stop - start, "..") == 0)
            return true;
        // Without a further separator stop is the name's size, so start passes it and the loop
        // ends.
        start = stop + 1;
    }
    return false;
}

struct ArchiveCloser {
    void operator()(unzFile f) const { unzClose(f); }
};

// The traditional ZIP encryption: a 12-byte header, then the stored or deflated bytes.
constexpr std::size_t kCryptHeaderSize = 12;

// The three keys change with every byte, so an object serves one entry, from its first header byte
// on and in order. The constructor feeds the password through the same update as the decrypted
// text.
class ZipDecrypter {
public:
    explicit ZipDecrypter(const std::string& password) {
        for (char c : password)
            update(static_cast<std::uint8_t>(c));
    }
    std::uint8_t decrypt(std::uint8_t c) {
        // With t held to 16 bits the product t * (t ^ 1) stays below 2^32.
        const std::uint32_t t = (keys_[2] & 0xFFFF) | 2;
        const auto plain = static_cast<std::uint8_t>(c ^ ((t * (t ^ 1)) >> 8));
        // The keys advance with the decrypted byte, not the encrypted one; otherwise every later
        // byte would come out wrong.
        update(plain);
        return plain;
    }

private:
    static std::uint32_t crc_byte(std::uint32_t crc, std::uint8_t b) {
        return static_cast<std::uint32_t>(get_crc_table()[(crc ^ b) & 0xFF]) ^ (crc >> 8);
    }
    void update(std::uint8_t b) {
        keys_[0] = crc_byte(keys_[0], b);
        // The unsigned arithmetic is meant to wrap modulo 2^32, as the cipher is defined that way.
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
        keys_[2] = crc_byte(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
    }
    std::uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// Decrypts a raw entry and undoes its compression (stored or deflated), at most
// kMaxArchiveXmlSize bytes. False for a wrong password (the header's check byte) or bad data.
bool decrypt_entry(const std::string& raw, const std::string& password, std::uint8_t check,
                   unsigned long method, std::string& out) {
    if (raw.size() < kCryptHeaderSize || (method != 0 && method != Z_DEFLATED))
        return false;
    ZipDecrypter d(password);
    std::string plain(raw.size(), '\0');
    // The header is decrypted along with the data, because its bytes also advance the keys.
    for (std::size_t i = 0; i < raw.size(); ++i)
        plain[i] = static_cast<char>(d.decrypt(static_cast<std::uint8_t>(raw[i])));
    // One byte lets about one wrong password in 256 through, so ReadArchiveXml compares the CRC of
    // the result as well.
    if (static_cast<std::uint8_t>(plain[kCryptHeaderSize - 1]) != check)
        return false;
    plain.erase(0, kCryptHeaderSize);
    if (method == 0) {
        out = std::move(plain);
        return out.size() <= kMaxArchiveXmlSize;
    }
    z_stream z{};
    // Negative window bits select raw deflate data; ZIP entries carry no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    std::string result;
    char chunk[16384];
    z.next_in = reinterpret_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        r = inflate(&z, Z_NO_FLUSH);
        result.append(chunk, sizeof chunk - z.avail_out);
        // The size is checked after each chunk, so a small entry that expands enormously is
        // stopped at most one chunk past the limit. Z_OK with no input left and room in the chunk
        // means the stream was cut short.
        if (result.size() > kMaxArchiveXmlSize ||
            (r == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            r = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    if (r != Z_STREAM_END)
        return false;
    out = std::move(result);
    return true;
}

std::string read_bytes(const std::string& path, bool& ok) {
    std::optional<std::string> bytes = platform::read_regular_file(path, kMaxArchiveXmlSize);
    ok = bytes.has_value();
    return bytes ? std::move(*bytes) : std::string();
}

} // namespace

// Makes one path component out of a name the device supplies: "a/b.xml" becomes "a_b.xml" and
// "../x" becomes ".._x". Empty names, "." and ".." give the fallback, which is returned unchecked.
std::string SafeBaseName(std::string_view proposed, std::string_view fallback) {
    std::string name(proposed);
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    if (name.empty() || name == "." || name == "..")
        return std::string(fallback);
    return name;
}

std::string DeviceXmlName(std::string_view device_name) {
    return SafeBaseName(device_name, "Default.xml");
}

// Expects a lower-case name. The ending may stand anywhere but at the start: "cam.zip" and
// "cam.zip.bak" count as archives, ".zip" alone does not.
bool IsArchiveName(std::string_view lower_name) {
    const std::size_t at = lower_name.find(".zip");
    return at != std::string_view::npos && at > 0;
}

// The result is lower-case throughout: "Cam_V1.ZIP" gives "cam_v1.html". A name with neither
// ending comes back without an HTML ending.
std::string ProposedHtmlName(std::string_view xml_name) {
    std::string html = lower(xml_name);
    replace_all(html, IsArchiveName(html) ? ".zip" : ".xml", ".html");
    return html;
}

// The first entry whose name ends in .xml decides the outcome: it is returned, or its problem
// becomes the error and no later entry is tried. xml is written only on success.
bool ReadArchiveXml(std::string_view archive, const std::string& password, std::string& xml,
                    std::string& error) {
    // Declared before the archive handle, so it is destroyed after it; closing the handle still
    // goes through these callbacks.
    MemoryFile file{archive};
    zlib_filefunc64_def io{mem_open, mem_read,  mem_write, mem_tell,
                           mem_seek, mem_close, mem_error, &file};
    std::unique_ptr<void, ArchiveCloser> zip(unzOpen2_64("memory", &io));
    if (!zip) {
        error = "The device's description archive could not be opened.";
        return false;
    }
    for (int r = unzGoToFirstFile(zip.get()); r == UNZ_OK; r = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        // The first call learns the length of the name, the second fills a buffer of that size.
        if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        std::string name(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(zip.get(), &info, name.data(), static_cast<uLong>(name.size()),
                                    nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        if (name.empty() || name.back() == '/' || name.back() == '\\' || !ends_with_xml(name))
            continue;
        if (unsafe_entry_name(name)) {
            error = "The archive's entry " + name + " has an unsafe name.";
            return false;
        }
        // This is the size the archive states; the read loop below counts the bytes that really
        // arrive.
        if (info.uncompressed_size > kMaxArchiveXmlSize) {
            error = "The archive's entry " + name + " is too large.";
            return false;
        }
        const bool encrypted = (info.flag & 1u) != 0;
        if (encrypted && password.empty()) {
            error = "The archive's entry " + name + " is encrypted and no password is set.";
            return false;
        }
        // Encrypted entries come raw and are decrypted here; minizip checks the others.
        if (unzOpenCurrentFile2(zip.get(), nullptr, nullptr, encrypted ? 1 : 0) != UNZ_OK) {
            error = "The archive's entry " + name + " could not be opened.";
            return false;
        }
        std::string out;
        const std::size_t cap =
            encrypted ? kMaxArchiveXmlSize + kCryptHeaderSize : kMaxArchiveXmlSize;
        char chunk[16384];
        int n = 0;
        while ((n = unzReadCurrentFile(zip.get(), chunk, sizeof chunk)) > 0) {
            if (out.size() + static_cast<std::size_t>(n) > cap) {
                unzCloseCurrentFile(zip.get());
                error = "The archive's entry " + name + " is too large.";
                return false;
            }
            out.append(chunk, static_cast<std::size_t>(n));
        }
        // For an entry read to its end, minizip reports a CRC mismatch only here, so the result of
        // closing counts.
        const int closed = unzCloseCurrentFile(zip.get());
        bool sound = n == 0 && closed == UNZ_OK;
        if (sound && encrypted) {
            // With flag bit 3 set the CRC was not yet known when the header was written, and the
            // check byte is the high byte of the DOS time: 0x6B for a dosDate of 0x5A216B40.
            // Otherwise it is the CRC's top byte.
            const auto check = static_cast<std::uint8_t>(
                (info.flag & 8u) != 0 ? (info.dosDate >> 8) & 0xFF : info.crc >> 24);
            std::string plain;
            sound = decrypt_entry(out, password, check, info.compression_method, plain) &&
                    crc32(0, reinterpret_cast<const Bytef*>(plain.data()),
                          static_cast<uInt>(plain.size())) == info.crc;
            out = std::move(plain);
        }
        if (!sound) {
            error = "The archive's entry " + name + " is damaged" +
                    (encrypted ? " or the password is wrong." : ".");
            return false;
        }
        xml = std::move(out);
        return true;
    }
    error = "The device's description archive holds no XML file.";
    return false;
}

bool ExportDeviceHtml(std::string_view xml_name,
                      const std::function<void(const std::string& path)>& save_xml,
                      const std::string& html_path, const std::string& archive_password,
                      std::string& error) {
    // The name is made a single component before it is joined to the folder, so the device cannot
    // direct the file elsewhere.
    const std::string name = DeviceXmlName(xml_name);
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-xml-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "No temporary folder could be made for the device's description.";
        return false;
    }
    const std::filesystem::path folder(pattern);
    const std::string xml_path = (folder / name).string();
    bool ok = false;
    // An exception from saving or writing becomes the error text, so control still reaches the
    // removal of the folder.
    try {
        save_xml(xml_path);
        bool readable = false;
        std::string bytes = read_bytes(xml_path, readable);
        if (!readable) {
            error = "The device's description could not be saved.";
        } else if (!IsArchiveName(lower(name))) {
            ok = WriteGenICamHtmlFromText(bytes, html_path, &error) == 0;
        } else {
            std::string xml;
            ok = ReadArchiveXml(bytes, archive_password, xml, error) &&
                 WriteGenICamHtmlFromText(xml, html_path, &error) == 0;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::error_code ec;
    // The error_code form does not throw for a file system error, so a folder that cannot be
    // removed leaves the export's result as it is.
    std::filesystem::remove_all(folder, ec);
    return ok;
}

} // namespace tavrin
