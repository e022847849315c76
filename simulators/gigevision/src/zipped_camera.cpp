// The zipped-description camera: the description deflated into a one-file ZIP archive in device
// memory, named by the first URL register.
#include "gigevision/zipped_camera.h"

#include "gigevision/feature_table.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace simulators::gigevision {

namespace {

// Builds a ZIP archive by hand and publishes it through a fake camera. ZipOneFile() deflates the
// contents and wraps them in a local header, a central directory entry and an end record, whose
// numbers are all written low byte first by the two Put helpers. The camera's constructor reads
// the library's description file, archives it, writes the archive to device memory and then points
// the URL register at it. An empty archive_ afterwards marks a camera that failed to set up.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<uint8_t> Deflate(const std::string& contents) {
    z_stream z{};
    // Raw deflate: the archive's headers stand in for zlib's.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // without growing the buffer.
    std::vector<uint8_t> out(deflateBound(&z, contents.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(contents.data()));
    z.avail_in = static_cast<uInt>(contents.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

} // namespace

std::vector<uint8_t> ZipOneFile(const std::string& name, const std::string& contents) {
    const std::vector<uint8_t> data = Deflate(contents);
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(contents.data()),
                                                 static_cast<uInt>(contents.size())));
    std::vector<uint8_t> zip;
    // Writes the run of fields that the local header and the directory entry have in common, so
    // the two cannot disagree.
    auto common = [&] {
        Put16(zip, 20);   // version needed
        Put16(zip, 0);    // flags
        Put16(zip, 8);    // deflated
        Put16(zip, 0);    // time
        Put16(zip, 0x21); // date: 1980-01-01
        Put32(zip, crc);
        Put32(zip, static_cast<uint32_t>(data.size()));
        Put32(zip, static_cast<uint32_t>(contents.size()));
        Put16(zip, static_cast<uint32_t>(name.size()));
        Put16(zip, 0); // extra field
    };
    Put32(zip, 0x04034b50);
    common();
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), data.begin(), data.end());
    // Taken before the directory entry is written, as the end record needs its offset: 30 header
    // bytes, an 8-byte name and 1000 bytes of data put it at 1038.
    const auto directory = static_cast<uint32_t>(zip.size());
    Put32(zip, 0x02014b50);
    Put16(zip, 20); // made by
    common();
    Put16(zip, 0); // comment
    Put16(zip, 0); // disk
    Put16(zip, 0); // internal attributes
    Put32(zip, 0); // external attributes
    Put32(zip, 0); // local header offset
    zip.insert(zip.end(), name.begin(), name.end());
    const auto directory_size = static_cast<uint32_t>(zip.size()) - directory;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, directory_size);
    Put32(zip, directory);
    Put16(zip, 0);
    return zip;
}

ZippedCamera::ZippedCamera(ZippedCameraOptions options) : options_(std::move(options)) {
    const std::string path = platform::gige::testing::sim_camera_xml_path();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    xml_ = text.str();
    fake_ = std::make_unique<platform::gige::testing::FakeGigeCamera>(options_.serial, path,
                                                                      options_.address);
    if (!fake_->running())
        return;
    // The fake camera's own vendor name would be the library's, not this camera's.
    PutString(*fake_, 0x48, options_.vendor, 32);
    PutString(*fake_, 0x68, options_.model_name, 32);
    fake_->set_mac(options_.mac);
    std::string inner = options_.archive_name;
    // Only the last extension is cut, so "cam.v1.zip" holds "cam.v1.xml".
    if (const auto dot = inner.rfind('.'); dot != std::string::npos)
        inner = inner.substr(0, dot);
    archive_ = ZipOneFile(inner + ".xml", xml_);
    if (archive_.empty() || archive_.size() > kArchiveRoom) {
        // Emptying the archive makes running() report false even though the fake camera itself is
        // up.
        archive_.clear();
        return;
    }
    fake_->write_memory(kArchiveAddress, archive_.data(), archive_.size());
    char url[512];
    // Address and length are both hexadecimal without a prefix, as GigE Vision's local URLs have
    // them: an archive of 4096 bytes is given as 1000.
    std::snprintf(url, sizeof url, "Local:%s;%x;%zx", options_.archive_name.c_str(),
                  kArchiveAddress, archive_.size());
    PutString(*fake_, 0x200, url, 512);
}

bool ZippedCamera::running() const {
    return fake_ != nullptr && fake_->running() && !archive_.empty();
}

} // namespace simulators::gigevision
