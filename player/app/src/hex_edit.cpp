// The number edit: values read and shown in decimal or "0x" hexadecimal, keys and pasted text
// filtered, and the text normalised when focus leaves.
#include "tavrin_app/hex_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tavrin {

namespace {

// Lets a line edit hold a number in decimal or hexadecimal, with the text itself as the only
// state: a hex letter or an x makes the getters read it as hexadecimal. Typed keys, pastes and the
// context menu are routed through filters that insert only characters from this set. normalise
// then restores a missing "0x" wherever letters are left without one.
const char kHexDigits[] = "0123456789AaBbCcDdEeFf";

bool one_of(QChar c, const char* set) {
    // Zero is excluded because strchr would match it with the end of the set, and non-ASCII
    // characters because the cast to char would cut them down to something else.
    return c.unicode() < 0x80 && c.unicode() != 0 &&
           std::strchr(set, static_cast<char>(c.unicode())) != nullptr;
}

bool has_hex_marks(const QString& text) {
    for (QChar c : text)
        if (one_of(c, "AaBbCcDdEeFfxX"))
            return true;
    return false;
}

} // namespace

CHexEdit::CHexEdit(QWidget* parent) : QLineEdit(parent) {
    // Dropped text would bypass the filters for keys and pastes.
    setAcceptDrops(false);
}

bool CHexEdit::has_prefix() const {
    return text().contains("0x") || text().contains("0X");
}

// "1F" and "0x1F" both give 31, while "31" is read as decimal. Text without a leading number gives
// 0, the same as a real zero.
std::uint32_t CHexEdit::GetValue32() const {
    const QByteArray t = text().toLatin1();
    unsigned int v = 0;
    if (std::sscanf(t.constData(), has_hex_marks(text()) ? "%x" : "%u", &v) != 1)
        return 0;
    return v;
}

std::uint64_t CHexEdit::GetValue64() const {
    const QByteArray t = text().toLatin1();
    unsigned long long v = 0;
    if (std::sscanf(t.constData(), has_hex_marks(text()) ? "%llx" : "%llu", &v) != 1)
        return 0;
    return v;
}

// Hexadecimal is padded to eight digits: 255 becomes 0x000000FF.
void CHexEdit::SetValue32(std::uint32_t value, bool hexadecimal) {
    char buf[16];
    std::snprintf(buf, sizeof buf, hexadecimal ? "0x%08X" : "%u", value);
    setText(buf);
}

void CHexEdit::SetValue64(std::uint64_t value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRIu64, value);
    setText(buf);
}

void CHexEdit::normalise() {
    const QString t = text();
    bool letter = false;
    for (QChar c : t)
        letter = letter || one_of(c, "AaBbCcDdEeFf");
    if (!letter || has_prefix())
        return;
    const int caret = cursorPosition();
    // When the x is still there, only the zero is missing: "xF" becomes "0xF" and the caret moves
    // by one. Otherwise "1F" becomes "0x1F" and it moves by two, staying beside the same digit.
    if (t.startsWith('x') || t.startsWith('X')) {
        setText("0" + t);
        setCursorPosition(caret + 1);
    } else {
        setText("0x" + t);
        setCursorPosition(caret + 2);
    }
}

void CHexEdit::pasteFiltered() {
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    // A paste that starts inside the leading prefix is ignored, also when the whole text is
    // selected, so the prefix is not split.
    if (start < 2 && (text().startsWith("0x") || text().startsWith("0X")))
        return;
    if (hasSelectedText())
        del();
    QString pasted = QApplication::clipboard()->text();
    if (pasted.startsWith("0x") || pasted.startsWith("0X"))
        pasted.remove(0, 2);
    // Other characters are skipped one by one, so "12-34" arrives as 1234.
    for (QChar c : pasted)
        if (one_of(c, kHexDigits))
            insert(QString(c));
    normalise();
}

void CHexEdit::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_C:
            copy();
            break;
        case Qt::Key_V:
            pasteFiltered();
            break;
        case Qt::Key_X:
            cut();
            // Cutting can remove the prefix and leave hex letters behind.
            normalise();
            break;
        case Qt::Key_Z:
            undo();
            break;
        default:
            // Other control characters are dropped; keys without one (Ctrl+arrows) move.
            if (event->text().isEmpty()) {
                QLineEdit::keyPressEvent(event);
                return;
            }
        }
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) { // Shift+Insert
        pasteFiltered();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Keys without a printable character (Backspace, Enter, arrows, Tab, Esc) keep their
    // normal handling.
    if (typed.size() != 1 || typed[0].unicode() < 0x20 || typed[0].unicode() == 0x7F) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typed[0];
    // Any hex letter, or h or x, switches a decimal text to hexadecimal. Typing A after "12" first
    // gives "0x12" with the caret moved by two, then "0x12A". The keys h and x add only the
    // prefix, as they are not in kHexDigits.
    if (one_of(c, "AaBbCcDdEeFfhHxX") && !has_prefix()) {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        setText("0x" + text());
        setCursorPosition(start + 2);
    }
    if (one_of(c, kHexDigits))
        insert(QString(c));
    event->accept();
}

void CHexEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Backspace and Delete keep their normal handling and can remove the prefix, so it is restored
    // at the latest here.
    normalise();
}

void CHexEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The caller owns the menu Qt creates, so the unique_ptr frees it after exec returns.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* a : menu->actions()) {
        if (a->objectName() == "edit-paste") {
            // Removes the built-in connection first; otherwise the unfiltered paste would run as
            // well.
            a->disconnect();
            connect(a, &QAction::triggered, this, &CHexEdit::pasteFiltered);
        } else if (a->objectName() == "edit-cut") {
            a->disconnect();
            connect(a, &QAction::triggered, this, [this] {
                cut();
                normalise();
            });
        }
    }
    menu->exec(event->globalPos());
}

} // namespace tavrin
