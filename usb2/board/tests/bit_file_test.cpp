// Bit files and FPGA loading, in the camera libraries' form and the serial library's.
#include "fixture.h"

#include "platform/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

using namespace usb2::testing;

namespace {

// Writes bit files into a temporary directory and reads back the logged vendor requests. The log
// goes on growing until it is cleared, so a test that loads more than once clears it before each
// load.
class BitFiles : public BoardTest {
protected:
    std::string write(const std::vector<uint8_t>& bytes, const std::string& name = "f.bit") {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when its path is returned. With the default name each call replaces the file
        // before.
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return dir_ / name;
    }
    // Lengths of the data requests in the order sent, the tail of ones included.
    std::vector<uint32_t> data_chunks() {
        std::vector<uint32_t> out;
        for (const auto& r : requests())
            if (r.request == 0x51)
                out.push_back(r.length);
        return out;
    }
    std::vector<int> request_numbers() {
        std::vector<int> out;
        for (const auto& r : requests())
            out.push_back(r.request);
        return out;
    }
    platform::testing::TempDir dir_;
};

// Offset of the byte just past field `key` of a synthetic file (its header for 'e').
size_t after_field(const std::vector<uint8_t>& f, char key) {
    // Starts at the first 'a' and steps over the fields before `key`, so the result is the offset
    // of that field's own key byte: for 'a' nothing is skipped, for 'c' the fields 'a' and 'b'
    // are.
    size_t p = std::find(f.begin(), f.end(), uint8_t{0x61}) - f.begin();
    for (char k = 'a'; k < key; ++k)
        p += 3 + (f[p + 1] << 8 | f[p + 2]);
    return p;
}

} // namespace

TEST_F(BitFiles, ReaderFailuresByFieldInBothForms) {
    // The 100 data bytes matter below, where the length in field 'e' is raised to 101.
    const auto good = usb2board::synthetic_bit_file(usb2board::synthetic_configuration(100));
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t error;
    };
    std::vector<Case> cases = {
        {"no 'a' at all", {0, 9, 1, 2, 3}, 2},
        {"empty", {}, 2},
    };
    for (char key : {'a', 'b', 'c', 'd', 'e'}) {
        // Cut inside the field: after its key, and inside its text or data.
        const size_t start = after_field(good, key);
        // Keeps the key but none of its length bytes. The expected error follows the field: 'a'
        // gives 2, 'c' gives 4 and 'e' gives 6.
        cases.push_back(
            {"cut after key", {good.begin(), good.begin() + start + 1}, 2 + (key - 'a')});
        // One byte short of the field's end; field 'e' is the last, so it ends with the file.
        const size_t next = key == 'e' ? good.size() : after_field(good, key + 1);
        cases.push_back({"cut inside", {good.begin(), good.begin() + next - 1}, 2 + (key - 'a')});
    }
    auto wrong_key = good;
    wrong_key[after_field(good, 'c')] = 'x';
    cases.push_back({"'c' missing", wrong_key, 4});
    auto no_ff = good;
    // The key and four length bytes come before the data, so + 5 is the first data byte, which the
    // reader requires to be 0xFF.
    no_ff[after_field(good, 'e') + 5] = 0xFE;
    cases.push_back({"data without 0xFF", no_ff, 6});
    auto long_e = good;
    // The lowest of the four length bytes: 101 is one more than the data bytes that follow.
    long_e[after_field(good, 'e') + 4] = 101;
    cases.push_back({"'e' length past the end", long_e, 6});

    for (const Case& c : cases) {
        const std::string path = write(c.file);
        uint32_t length = 9;
        uint8_t *data = nullptr, *buffer = nullptr;
        EXPECT_EQ(Usb2ReadBitFile(path.c_str(), &length, &data, &buffer), -c.error) << c.name;
        // After a failure the reader has freed its memory itself, and the caller has nothing to
        // release.
        EXPECT_EQ(buffer, nullptr) << c.name;
        EXPECT_EQ(Usb2SerialReadBitFile(path.c_str(), &length, &data, &buffer), c.error) << c.name;
        const Usb2Handle h = open();
        // Cleared after opening, so that only requests made by the two loads could show up in the
        // log.
        board().clear_control_log();
        EXPECT_EQ(Usb2ConfigureFpga(h, path.c_str()), -c.error) << c.name;
        EXPECT_EQ(Usb2SerialConfigureFpga(h, path.c_str()), c.error) << c.name;
        EXPECT_TRUE(requests().empty()) << c.name << ": a bad file leaves the board alone";
    }
    uint32_t length = 0;
    uint8_t *data = nullptr, *buffer = nullptr;
    // A file that cannot be opened is failure 1, negative in the camera form and positive in the
    // serial one.
    EXPECT_EQ(Usb2ReadBitFile((dir_ / "missing.bit").c_str(), &length, &data, &buffer), -1);
    EXPECT_EQ(Usb2SerialReadBitFile((dir_ / "missing.bit").c_str(), &length, &data, &buffer), 1);
}

TEST_F(BitFiles, ReaderFindsTheDataAndTakesBackslashes) {
    const auto config = usb2board::synthetic_configuration(300);
    std::filesystem::create_directory(dir_.path / "2s300e");
    write(usb2board::synthetic_bit_file(config), "2s300e/x.bit");
    std::string path = (dir_.path / "2s300e" / "x.bit").string();
    // The reader has to turn the backslashes back into slashes to find the file.
    std::replace(path.begin(), path.end(), '/', '\\');
    uint32_t length = 0;
    uint8_t *data = nullptr, *buffer = nullptr;
    ASSERT_EQ(Usb2ReadBitFile(path.c_str(), &length, &data, &buffer), 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), config);
    // The data lies inside buffer, so buffer alone is freed, and only after the comparison.
    std::free(buffer);

    std::FILE* f = std::fopen((dir_.path / "2s300e" / "x.bit").c_str(), "rb");
    // Starts away from the beginning, to show that the size covers the whole file and that the
    // position is put back to 10.
    std::fseek(f, 10, SEEK_SET);
    EXPECT_EQ(Usb2GetFileSize(f),
              static_cast<int32_t>(usb2board::synthetic_bit_file(config).size()));
    EXPECT_EQ(std::ftell(f), 10);
    std::fclose(f);
}

TEST_F(BitFiles, LoadSendsChunksThenTheTailAndTheSerialFormSendsNoTail) {
    const auto config = usb2board::synthetic_configuration(10000);
    const std::string path = write(usb2board::synthetic_bit_file(config));
    const Usb2Handle h = open();
    struct Case {
        const char* name;
        int32_t (*load)(Usb2Handle, const char*);
        std::vector<uint32_t> chunks;
    };
    // 10000 bytes make two full chunks and 1808 more; the 64 at the end of the first list is the
    // tail.
    const Case cases[] = {{"camera libraries", Usb2ConfigureFpga, {4096, 4096, 1808, 64}},
                          {"serial library", Usb2SerialConfigureFpga, {4096, 4096, 1808}}};
    for (const Case& c : cases) {
        board().clear_control_log();
        EXPECT_EQ(c.load(h, path.c_str()), 0) << c.name;
        EXPECT_EQ(data_chunks(), c.chunks) << c.name;
        const auto numbers = request_numbers();
        // The order on the wire: reset, start status, data, end status.
        EXPECT_EQ(numbers.front(), 0x62) << c.name;
        EXPECT_EQ(numbers[1], 0x50) << c.name;
        EXPECT_EQ(numbers.back(), 0x52) << c.name;
        auto expected = config;
        // Only the camera form has a fourth chunk, so the board must have received 64 ones after
        // the configuration.
        if (c.chunks.size() == 4)
            expected.insert(expected.end(), 64, 0xFF);
        EXPECT_EQ(control().fpga_data(), expected) << c.name;
    }
    // One completed load for each form.
    EXPECT_EQ(control().fpga_configurations(), 2u);
}

TEST_F(BitFiles, BoardStatusesEndTheLoad) {
    const std::string path =
        write(usb2board::synthetic_bit_file(usb2board::synthetic_configuration(5000)));
    const Usb2Handle h = open();
    struct Case {
        int16_t begin, end;
        int32_t result;
        size_t chunks;
    };
    // A nonzero start status ends the load with no chunk sent, and -4 checks that the sign
    // survives. The end status 9 comes after all the data: 5000 bytes are 4096 and 904, and the
    // tail makes three chunks.
    const Case cases[] = {{3, 0, 3, 0}, {-4, 0, -4, 0}, {0, 9, 9, 3}};
    for (const Case& c : cases) {
        board().clear_control_log();
        control().inject_fpga_status(c.begin, c.end);
        EXPECT_EQ(Usb2ConfigureFpga(h, path.c_str()), c.result) << c.begin;
        EXPECT_EQ(data_chunks().size(), c.chunks) << c.begin;
    }
    board().clear_control_log();
    // Makes the reset fail. It is the first request of a load, so it must also be the only one in
    // the log.
    board().inject_control_status(0xC0000004, 1);
    EXPECT_EQ(Usb2ConfigureFpga(h, path.c_str()), -1) << "a failed reset ends the load";
    EXPECT_EQ(requests().size(), 1u);
}
