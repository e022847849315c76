// Finding and opening boards: legacy name, board numbers, serial texts, devices without
// firmware, removed boards.
#include "fixture.h"

#include "halvusb/records.h"

#include <cstdlib>
#include <cstring>

using namespace usb2::testing;

namespace {

// Asks for the paths again on each call, and an index past the end gives an empty string instead
// of a read beyond the vector.
std::string interface_path(size_t i) {
    const auto paths =
        platform::wdm::interface_paths(*platform::wdm::parse_guid(halvusb::kInterfaceClass));
    return i < paths.size() ? paths[i] : std::string();
}

// The serial texts are in board order: "4711" belongs to board 0 and "VZ0002" to board 1, which
// the name and path checks below rely on.
class TwoBoards : public BoardTest {
protected:
    TwoBoards() : BoardTest(boards(2, {u"4711", u"VZ0002"})) {}
};

class BareDevice : public BoardTest {
protected:
    // Static because it runs while the base class is still being constructed, before there is an
    // object to call it on.
    static usb2board::SystemConfig bare() {
        usb2board::SystemConfig c;
        c.board_vendor = kUsb2BareVendor;
        c.board_product = kUsb2BareProduct;
        return c;
    }
    BareDevice() : BoardTest(bare()) {}
};

class LongPath : public BoardTest {
protected:
    // The 520-character serial text makes the interface path too long; the test confirms that with
    // its own length check before it tries to open.
    LongPath() : BoardTest(boards(1, {std::u16string(520, u'S')})) {}
};

} // namespace

TEST_F(TwoBoards, BoardNumbersChooseTheBoardAndTheLegacyNameComesFirst) {
    struct Case {
        int32_t number;
        int32_t result;
        int board; // the board opened, -1 none
    };
    // 255 takes the first board found, and 3 matches neither board, so it has to fail.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {255, 0, 0}, {3, -1, -1}};
    for (const Case& c : cases) {
        Usb2Handle h = 77;
        EXPECT_EQ(Usb2OpenBoard(&h, c.number), c.result) << c.number;
        // Handles stay open through the loop, so 255 opens board 0 while the handle from number 0
        // still holds it. A failed open adds nothing to the list.
        keep(h);
        if (c.board < 0)
            EXPECT_EQ(h, kUsb2NoBoard) << c.number;
        else
            EXPECT_EQ(number_of(h), c.board) << c.number;
    }
    // With the legacy device present its board opens whatever number is asked for.
    platform::wdm::create_symbolic_link("\\\\.\\DERAZER5", interface_path(1));
    Usb2Handle h = kUsb2NoBoard;
    // The loop saw 3 refused; now it succeeds and the handle reports board 1, the link's target.
    // TearDown deletes the link so that it does not reach the next test.
    EXPECT_EQ(Usb2OpenBoard(&h, 3), 0);
    keep(h);
    EXPECT_EQ(number_of(h), 1);
}

TEST_F(TwoBoards, NamesMatchTheWholeSerialText) {
    struct Case {
        const char* name;
        int32_t result;
    };
    // The refused names are a prefix, an extension and a change of case of a real serial text.
    const Case cases[] = {{"4711", 0}, {"471", -1}, {"47110", -1}, {"VZ0002", 0}, {"vz0002", -1}};
    for (const Case& c : cases) {
        Usb2Handle h = 77;
        EXPECT_EQ(Usb2OpenBoardByName(&h, c.name), c.result) << c.name;
        keep(h);
        EXPECT_EQ(h == kUsb2NoBoard, c.result != 0) << c.name;
    }
    Usb2Handle h = 77;
    // Both calls return -1, and only the handle tells them apart: 17 characters are refused before
    // it is written, while 16 are looked up, match nothing and store kUsb2NoBoard.
    EXPECT_EQ(Usb2OpenBoardByName(&h, "12345678901234567"), -1);
    EXPECT_EQ(h, 77) << "a name over 16 characters leaves the handle";
    EXPECT_EQ(Usb2OpenBoardByName(&h, "1234567890123456"), -1);
    EXPECT_EQ(h, kUsb2NoBoard);
}

TEST_F(TwoBoards, SerialStringNeedsRoomForItsEnd) {
    const Usb2Handle h = open(0);
    char text[8] = "xxxxxxx";
    // "4711" needs four characters and the ending zero, so a size of 4 fails and 5 fits. The x
    // filling shows a missing end, as the text would then read on.
    EXPECT_EQ(Usb2GetSerialString(h, text, 4), -3);
    EXPECT_EQ(Usb2GetSerialString(h, text, 5), 0);
    EXPECT_STREQ(text, "4711");
}

TEST_F(TwoBoards, FindDeviceReturnsTheInterfacePathWithoutTheFileName) {
    char* path = reinterpret_cast<char*>(1);
    EXPECT_EQ(Usb2FindDevice(&path, "VZ0002", 0, false), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), interface_path(1));
    // The caller owns the returned path and releases it with free. The pointer keeps its old
    // value, so the null after the next call was stored by that call.
    std::free(path);
    // Finding nothing is no error here: the result is still 0 and only the null path tells it.
    EXPECT_EQ(Usb2FindDevice(&path, nullptr, 9, false), 0);
    EXPECT_EQ(path, nullptr);
}

TEST_F(BareDevice, DeviceWithoutFirmwareIsFoundOnlyWhenAskedAndNeverOpened) {
    char* path = nullptr;
    EXPECT_EQ(Usb2FindDevice(&path, nullptr, 255, true), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), interface_path(0));
    std::free(path);
    EXPECT_EQ(Usb2FindDevice(&path, nullptr, 255, false), 0);
    EXPECT_EQ(path, nullptr);
    Usb2Handle h = 77;
    EXPECT_EQ(Usb2OpenBoard(&h, 255), -1);
    EXPECT_EQ(h, kUsb2NoBoard);
    EXPECT_TRUE(requests().empty() || requests()[0].request != 0x44) << "no board number asked";
}

TEST_F(LongPath, PathsOverTheLimitAreNotOpened) {
    char* path = nullptr;
    ASSERT_EQ(Usb2FindDevice(&path, nullptr, 255, false), 0);
    ASSERT_NE(path, nullptr);
    // The search still returns the long path, so the failure to open below comes from the limit
    // and not from a missing board.
    EXPECT_GT(std::strlen(path), kUsb2MaxPath);
    std::free(path);
    Usb2Handle h = 77;
    EXPECT_EQ(Usb2OpenBoard(&h, 255), -1);
    EXPECT_EQ(h, kUsb2NoBoard);
}

TEST_F(TwoBoards, RemovedBoardGivesMinusTwoAndClearedAnswers) {
    const Usb2Handle h = open(0);
    system_->unplug(0);
    uint8_t v = 9;
    // Nonzero starting values, so the zeros checked below must have been written by the failing
    // calls.
    uint32_t word = 9, c[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(Usb2ReadRegister(h, 1, &v), -2);
    EXPECT_EQ(Usb2WriteRegister(h, 1, 1), -2);
    EXPECT_EQ(Usb2GetStatus(h, &word), -2);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(Usb2GetStatistics(h, &c[0], &c[1], &c[2], &c[3], &c[4]), -2);
    EXPECT_EQ(std::vector<uint32_t>(c, c + 5), std::vector<uint32_t>(5, 0));
    int32_t index = 0, picture = 0, length = 0, queued = 0;
    uint32_t time = 9;
    EXPECT_EQ(Usb2TestForFrame(h, &index, &picture, &length, &queued, &time), -2);
    EXPECT_EQ(std::vector<int32_t>({index, picture, length, queued}), std::vector<int32_t>(4, -1));
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(Usb2CloseBoard(h), 0);
    // Already closed by the test, so it is taken out of the list before TearDown would close it a
    // second time.
    std::erase(open_, h);
    EXPECT_EQ(Usb2CloseBoard(kUsb2NoBoard), 0);
}
