// Under a comma locale (LC_ALL=de_DE.UTF-8, switched on by the toolkit as in a real client) the
// library writes and reads .mcf numbers exactly as under C, and the dialog reads typed "12,5".
#include "dialog_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace usb2grabber::testing {
namespace {

std::string text_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CommaLocale : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp(); // the QApplication takes the locale of the environment
        if (std::string(std::localeconv()->decimal_point) != ",")
            GTEST_SKIP() << "the environment's locale has no decimal comma (de_DE.UTF-8 missing?)";
        dir_ =
            std::filesystem::temp_directory_path() / ("usb2-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        DialogTest::TearDown();
    }
    std::filesystem::path dir_;
};

TEST_F(CommaLocale, SavedConfigurationIsByteIdenticalToTheCLocales) {
    set(10050, 0.25);
    set(90, 12.5);
    set(8700, 1.25);
    const std::string german = (dir_ / "de").string(), c = (dir_ / "c").string();
    ASSERT_EQ(Fg_saveConfig(fg_, german.c_str()), 0);
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(Fg_saveConfig(fg_, c.c_str()), 0);
    std::setlocale(LC_NUMERIC, previous.c_str());
    const std::string text = text_of(german + ".mcf");
    EXPECT_EQ(text, text_of(c + ".mcf"));
    for (const char* line :
         {"\nHdSync=0.25;\n", "\nFramespersec=12.5;\n", "\nStrobpulsedelay=1.25;\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST_F(CommaLocale, CLocaleFileReadsItsDecimals) {
    const std::string file = (dir_ / "c.mcf").string();
    std::ofstream(file) << "[Kamerasektion]\nHersteller='Velzora';\nTyp='Norrel-B3Q-g12-Y';\n"
                           "\n    [Port A]\nFramespersec=12.5;\nHdSync=1.5;\n";
    EXPECT_EQ(Fg_loadConfig(fg_, file.c_str()), 0);
    EXPECT_DOUBLE_EQ(get<double>(90), 12.5);
    EXPECT_DOUBLE_EQ(get<double>(10050), 1.5);
}

// The desktop's decimal comma is read and shown; a point, its group separator, is refused and
// leaves the value as it was. What reaches the board and the .mcf is the C form.
TEST_F(CommaLocale, DialogFieldsReadTheDesktopsDecimalCommaAndWriteTheCForm) {
    set(8100, int32_t{1}); // ExSync: frame rate and HD sync are editable and written back
    set(10050, 0.25);
    set(8700, 1.25);
    open()->show();
    auto type_into = [](QSpinBox* spin, const char* text) {
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, QString::fromLatin1(text));
        QTest::keyClick(spin, Qt::Key_Return);
    };
    auto* fps = child<QSpinBox>("mSbFramesPerSec");
    auto* hd = child<QSpinBox>("mSbHDSync");
    EXPECT_EQ(child<QLineEdit>("mLeLineDelay")->text(), "1,25");
    type_into(fps, "12,5");
    EXPECT_EQ(fps->value(), 1250);
    EXPECT_EQ(fps->text(), "12,50");
    type_into(hd, "0,5");
    EXPECT_EQ(hd->value(), 50);
    QTest::keyClick(hd, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(hd, "0.25");
    EXPECT_EQ(hd->text(), "0.25") << "every key is taken";
    EXPECT_EQ(hd->findChild<QLineEdit*>()->palette().color(QPalette::Text), QColor(200, 0, 0));
    QTest::keyClick(hd, Qt::Key_Return);
    EXPECT_EQ(hd->value(), 50) << "refused, not read as 25";
    EXPECT_EQ(hd->text(), "0,50") << "the value as it was";
    QTest::mouseClick(child<QPushButton>("PushButtonUebernehmen"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(get<double>(90), 12.5);
    EXPECT_DOUBLE_EQ(get<double>(10050), 0.5);
    EXPECT_DOUBLE_EQ(get<double>(8700), 1.25) << "the strobe delay shown is read back";
    const std::string saved = (dir_ / "typed").string();
    ASSERT_EQ(Fg_saveConfig(fg_, saved.c_str()), 0);
    const std::string text = text_of(saved + ".mcf");
    for (const char* line : {"\nHdSync=0.5;\n", "\nFramespersec=12.5;\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

} // namespace
} // namespace usb2grabber::testing
