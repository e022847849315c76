// Copying device files both ways on a simulated device file system: what is enabled for which
// file, the progress shown, and a dialog that cannot be closed while it copies.
#include "tavrin_app/file_transfer_dlg.h"

#include "platform/temp_dir.h"
#include "qt_main.h"
#include "test_data.h"
#include "vazi/simulated_device.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace tavrin;
using tavrin_test::ScriptedPrompts;
using tavrin_test::wait_until;
namespace sim = vazi::simulated;

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

class FileTransfer : public ::testing::Test {
protected:
    // The two flags say whether a file can be read and written: Settings allows both, the log only
    // reading, Firmware only writing. Each test gets a fresh fixture, so changes made by an upload
    // do not reach the next one.
    sim::FileSystem device_{{
        {"Settings", bytes_of(std::string(300, 's')), true, true},
        {"Log/../x", bytes_of("log text"), true, false},
        {"Firmware", {}, false, true},
    }};
    ScriptedPrompts prompts_;
    platform::testing::TempDir pc_;

    // Every dialog of a test shares the same device and prompts, so messages add up until they are
    // cleared.
    std::unique_ptr<FileTransferDlg> dialog() {
        return std::make_unique<FileTransferDlg>(nullptr, nullptr, &prompts_, device_.parameters());
    }
    static bool on(const FileTransferDlg& d, int id) { return d.Item<QWidget>(id)->isEnabled(); }
};

// 1199 is the file list, 1200 downloads and needs a readable file, 1203 uploads and needs a
// writable one. 1202, the progress bar, stays disabled while nothing is copied, and 2 closes the
// dialog.
TEST_F(FileTransfer, EnablingFollowsTheSelectedFile) {
    auto d = dialog();
    auto* list = d->Item<QComboBox>(1199);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "Settings");
    const struct {
        int index;
        bool download, upload;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}};
    for (const auto& c : cases) {
        list->setCurrentIndex(c.index);
        EXPECT_EQ(on(*d, 1200), c.download) << c.index;
        EXPECT_EQ(on(*d, 1203), c.upload) << c.index;
        EXPECT_TRUE(on(*d, 1206));
        EXPECT_FALSE(on(*d, 1202));
        EXPECT_TRUE(on(*d, 2));
    }
}

TEST_F(FileTransfer, NoFileAccessDisablesTheTransfer) {
    // The parameters of a device that is not connected offer no files, so there is nothing to
    // choose or copy.
    PvDeviceGEV unconnected;
    FileTransferDlg d(nullptr, nullptr, &prompts_, unconnected.GetParameters());
    EXPECT_EQ(d.Item<QComboBox>(1199)->count(), 0);
    for (int id : {1200, 1203, 1206})
        EXPECT_FALSE(on(d, id)) << id;
}

TEST_F(FileTransfer, DownloadWhileEscapeIsIgnored) {
    auto d = dialog();
    d->Item<QComboBox>(1199)->setCurrentIndex(1);
    const std::string target = pc_ / "log.txt";
    prompts_.save_answers.push_back(QString::fromStdString(target));
    d->show();
    d->Item<QPushButton>(1200)->click();
    // The device's name is offered as a bare file name.
    ASSERT_EQ(prompts_.asked.size(), 1);
    // The slashes of "Log/../x" become underscores. Left as they were, the name would be read as a
    // path and lead to another folder.
    EXPECT_EQ(prompts_.asked[0], "save Log_.._x All files (*.*)||");
    ASSERT_TRUE(d->IsTransferring());
    EXPECT_FALSE(on(*d, 1199));
    EXPECT_FALSE(on(*d, 1200));
    EXPECT_FALSE(on(*d, 2));
    EXPECT_TRUE(on(*d, 1202));
    // QDialog turns Esc into reject() and Enter into accept(), so calling them tests the same
    // route. Both must do nothing while the copy runs.
    d->reject(); // Esc
    d->accept(); // Enter
    EXPECT_TRUE(d->isVisible());
    // The dialog closes by itself once the copy has ended, with the result of an accepted one.
    EXPECT_TRUE(wait_until([&] { return !d->isVisible(); }));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(tavrin_test::read_file(target), "log text");
    EXPECT_EQ(d->Item<QProgressBar>(1202)->value(), 100);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].title, "Tavrin");
    EXPECT_EQ(prompts_.messages[0].text, "Transfer successfully completed.");
}

TEST_F(FileTransfer, UploadAndFailures) {
    const std::string source = pc_ / "firmware.bin";
    tavrin_test::write_file(source, std::string(1000, 'f'));
    {
        auto d = dialog();
        d->Item<QComboBox>(1199)->setCurrentIndex(2);
        prompts_.open_answers.push_back(QString::fromStdString(source));
        d->show();
        d->OnUpload();
        EXPECT_TRUE(wait_until([&] { return !d->isVisible(); }));
        EXPECT_EQ(device_.contents("Firmware"), bytes_of(std::string(1000, 'f')));
        EXPECT_EQ(d->Item<QLabel>(1204)->text(), "1000/1000 bytes transferred...");
    }
    // A file the device does not let be read fails to open: the error box, nothing else.
    auto d = dialog();
    d->Item<QComboBox>(1199)->setCurrentIndex(2);
    prompts_.messages.clear();
    prompts_.save_answers.push_back(QString::fromStdString(pc_ / "nope"));
    d->OnDownload();
    // Opening fails before a copy is started, so the dialog stays usable and is used again below.
    EXPECT_FALSE(d->IsTransferring());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].title, "Error");
    EXPECT_TRUE(prompts_.messages[0].text.startsWith("ACCESS_DENIED\r\n\r\n"));
    // A copy that fails shows its result after the worker ended, then the dialog ends.
    d->Item<QComboBox>(1199)->setCurrentIndex(2);
    // The local file does not exist, so here the failure comes from the copy and not from opening
    // the device's file.
    prompts_.open_answers.push_back(QString::fromStdString(pc_ / "missing.bin"));
    d->show();
    d->OnUpload();
    EXPECT_TRUE(wait_until([&] { return !d->isVisible(); }));
    // The earlier ACCESS_DENIED message was not cleared, so the new one is the second.
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[1].title, "Error");
    // Cancelling the chooser starts nothing.
    auto idle = dialog();
    idle->OnDownload();
    EXPECT_FALSE(idle->IsTransferring());
}

// The percentage is rounded to the nearest whole number: 2047 of 2048 is 99.95 and shows 100, 1 of
// 3 shows 33. A total of 0 gives 0 without dividing, and 3000 of 2048, about 146, is held at 100.
// The text keeps the numbers as they came.
TEST(FileTransferProgress, PercentAndText) {
    const struct {
        std::int64_t done, total;
        int percent;
        const char* text;
    } cases[] = {
        {512, 2048, 25, "512/2048 bytes transferred..."},
        {0, 0, 0, "0/0 bytes transferred..."},
        {5, 0, 0, "5/0 bytes transferred..."},
        {1, 3, 33, "1/3 bytes transferred..."},
        {2047, 2048, 100, "2047/2048 bytes transferred..."},
        {3000, 2048, 100, "3000/2048 bytes transferred..."},
    };
    for (const auto& c : cases) {
        const TransferProgress p = ProgressOf(c.done, c.total);
        EXPECT_EQ(p.percent, c.percent) << c.text;
        EXPECT_EQ(p.text, c.text);
    }
}

} // namespace
