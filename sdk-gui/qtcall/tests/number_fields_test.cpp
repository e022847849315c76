// Number fields in the C and in a German locale: typed decimals in the C form, values shown in
// the locale's form, and the box of hundredths taking what it can read and refusing the rest in
// red, key by key as a user types, without dropping a key, and back in the usual colour once the
// kept value is back.
#include "qtcall/number_fields.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "number_fields_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

const QLocale kC = QLocale::c();
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(NumberFields, TypedDecimalsInTheCForm) {
    const struct {
        const QLocale& locale;
        const char* typed;
        std::optional<std::string> c;
    } cases[] = {
        {kC, "12.5", "12.5"},
        {kC, " -0.25 ", "-0.25"},
        {kC, "+7", "7"},
        {kC, "12.", "12."},
        {kC, "", ""},
        {kC, "-", ""},
        {kC, "0,5", std::nullopt}, // the C group separator: read without it, 0,5 would be 5
        {kC, "1.234", std::nullopt},
        {kC, "1.2.3", std::nullopt},
        {kC, "12a", std::nullopt},
        {kGerman, "12,5", "12.5"},
        {kGerman, "-0,25", "-0.25"},
        {kGerman, "12.5", std::nullopt}, // the German group separator
        {kGerman, "0,005", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vzqt::plainDecimal(c.locale, QString::fromUtf8(c.typed), 2), c.c)
            << c.locale.name().toStdString() << " \"" << c.typed << "\"";
    EXPECT_EQ(vzqt::plainDecimal(kC, "0.333333", 6), "0.333333");
    EXPECT_EQ(vzqt::localeDecimal(kGerman, "-12.5"), "-12,5");
    EXPECT_EQ(vzqt::localeDecimal(kC, "-12.5"), "-12.5");
    EXPECT_EQ(vzqt::localeDecimal(kGerman, "250"), "250");
}

class HundredthsBox : public testing::TestWithParam<QLocale> {
protected:
    void SetUp() override {
        app();
        QLocale::setDefault(GetParam());
        box = std::make_unique<vzqt::HundredthsSpinBox>(
            [](const std::string& c) -> std::optional<int> {
                bool ok = false;
                const double v = QString::fromStdString(c).toDouble(&ok);
                return ok ? std::optional<int>(static_cast<int>(std::trunc(v * 100 + 1e-9)))
                          : std::nullopt;
            });
        box->setRange(25, 15000);
        box->setTypedRange(0.25, 150.0);
        box->setValue(2000);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    }
    void TearDown() override {
        box.reset();
        QLocale::setDefault(QLocale::c());
    }
    QString point() const { return GetParam().decimalPoint(); }
    // A value of hundredths as the box shows it.
    QString shown(int hundredths) const {
        return QString::number(hundredths / 100) + point() +
               QString::number(hundredths % 100).rightJustified(2, '0');
    }
    QString group() const { return GetParam().groupSeparator(); }
    bool red() const {
        return box->findChild<QLineEdit*>()->palette().color(QPalette::Text) == QColor(200, 0, 0);
    }
    // Types `text` key by key over the whole field, as a user does.
    void type(const QString& text) {
        box->setFocus();
        QTest::keyClick(box.get(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : text)
            QTest::keyClicks(box.get(), QString(ch));
    }
    std::unique_ptr<vzqt::HundredthsSpinBox> box;
};

TEST_P(HundredthsBox, ShowsTheLocalesFormReadsItAndRefusesTheRestInRed) {
    EXPECT_EQ(box->text(), "20" + point() + "00");
    const struct {
        QString typed;
        bool refused;
        int value; // after Return
    } cases[] = {
        {"12" + point() + "5", false, 1250},
        {"0" + point() + "5", false, 50},
        {"0" + group() + "5", true, 50},  // not 5, nor 0.05
        {"12" + group() + "5", true, 50}, // not 125
        {"1" + point() + "234", true, 50},
        {"151", true, 50},
        {"-1", true, 50},
        {"12x", true, 50},
        {"150", false, 15000},
        {"0" + point() + "1", false,
         15000}, // below the range: kept, though more typing could fix it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(c.typed);
        EXPECT_EQ(box->text(), c.typed) << "every key is taken";
        EXPECT_EQ(red(), c.refused);
        // Return takes the value, or puts the kept one back in the field's usual colour.
        QTest::keyClick(box.get(), Qt::Key_Return);
        EXPECT_EQ(box->value(), c.value);
        EXPECT_EQ(box->text(), shown(c.value));
        EXPECT_FALSE(red()) << "the kept value stays red";
        box->clearFocus();
        QApplication::processEvents();
    }
    // Editing ended by leaving the field, and a value the program sets over a refused text.
    type("12" + group() + "5");
    ASSERT_TRUE(red());
    box->clearFocus();
    EXPECT_EQ(box->value(), 15000);
    EXPECT_EQ(box->text(), shown(15000));
    EXPECT_FALSE(red()) << "the kept value stays red after the field was left";
    type("12" + group() + "5");
    ASSERT_TRUE(red());
    box->setValue(2550);
    box->findChild<QLineEdit*>()->repaint();
    EXPECT_EQ(box->text(), "25" + point() + "50");
    EXPECT_FALSE(red()) << "the value the program set shows red";
}

INSTANTIATE_TEST_SUITE_P(Locales, HundredthsBox, testing::Values(kC, kGerman),
                         [](const testing::TestParamInfo<QLocale>& info) {
                             return info.param.language() == QLocale::German ? "German" : "C";
                         });

} // namespace
