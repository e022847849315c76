// The number edit: typed and pasted characters, the "0x" prefix, and the values read and shown.
#include "tavrin_app/hex_edit.h"

#include "qt_main.h"

#include <QClipboard>
#include <QtTest/QTest>

using tavrin::CHexEdit;

namespace {

TEST(HexEdit, TypedCharacters) {
    const struct {
        const char* typed;
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"12a", "0x12a", 298},   {"123", "123", 123},
        {"x", "0x", 0},          {"0x10", "0x010", 16}, // typed with its prefix: still sixteen
        {"16", "16", 16},        {"10", "10", 10},
        {"1g-2 ", "12", 12},  // anything else is dropped
        {"h", "0x", 0},       // h adds the prefix but is not kept
        {"Ffx", "0xFf", 255}, // once prefixed, x is just dropped
        {"9ab", "0x9ab", 0x9ab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CHexEdit edit;
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.text);
        EXPECT_EQ(edit.GetValue32(), c.value);
    }
}

TEST(HexEdit, BackspaceAndPrefixAfterTheCaret) {
    CHexEdit edit;
    QTest::keyClicks(&edit, "125");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Right);
    // The prefix goes in front, the caret follows it: the letter lands after the "1".
    QTest::keyClicks(&edit, "b");
    EXPECT_EQ(edit.text(), "0x1b2");
    // Other control combinations change nothing.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&edit, "3");
    EXPECT_EQ(edit.text(), "0x1b32");
}

TEST(HexEdit, Pasting) {
    const struct {
        const char* before;
        int caret;
        const char* clipboard;
        const char* after;
    } cases[] = {
        {"", 0, "0x1F", "0x1F"},      {"", 0, "12", "12"},
        {"12", 2, "a;b z", "0x12ab"}, {"0x12", 1, "3", "0x12"}, // inside the prefix: refused
        {"0x12", 4, "0X3", "0x123"},                            // a pasted prefix is skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard);
        CHexEdit edit;
        edit.setText(c.before);
        edit.setCursorPosition(c.caret);
        QApplication::clipboard()->setText(c.clipboard);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit.text(), c.after);
    }
    // A selection is replaced by the pasted digits.
    CHexEdit edit;
    edit.setText("1234");
    edit.setSelection(1, 2);
    QApplication::clipboard()->setText("9");
    QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(edit.text(), "194");
}

TEST(HexEdit, NormalisingOnCutAndFocusLoss) {
    CHexEdit edit;
    edit.setText("12ab");
    edit.setSelection(0, 2);
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "0xab");
    EXPECT_EQ(QApplication::clipboard()->text(), "12");
    for (const char* text : {"xab", "Xab"}) {
        edit.setText(text);
        edit.normalise();
        EXPECT_EQ(edit.text(), QString("0") + text);
    }
    edit.setText("123");
    edit.normalise();
    EXPECT_EQ(edit.text(), "123");
}

TEST(HexEdit, ValuesReadAndShown) {
    CHexEdit edit;
    edit.SetValue32(255, true);
    EXPECT_EQ(edit.text(), "0x000000FF");
    edit.SetValue32(255, false);
    EXPECT_EQ(edit.text(), "255");
    edit.SetValue64(1099511627776ull);
    EXPECT_EQ(edit.text(), "1099511627776");
    EXPECT_EQ(edit.GetValue64(), 1099511627776ull);
    const struct {
        const char* text;
        std::uint64_t value;
    } cases[] = {{"0xFFFFFFFFFF", 0xFFFFFFFFFFull}, {"", 0}, {"zz", 0}, {"abc", 0xabc}};
    for (const auto& c : cases) {
        edit.setText(c.text);
        EXPECT_EQ(edit.GetValue64(), c.value) << c.text;
    }
}

} // namespace
