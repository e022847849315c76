// An edit for one unsigned number, typed in decimal or in hexadecimal with a "0x" prefix: keys
// and pasted text are filtered, the prefix is added as soon as the text needs it.
//
// GUI thread only.
#pragma once

#include <QLineEdit>

#include <cstdint>

namespace tavrin {

class CHexEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CHexEdit(QWidget* parent = nullptr);

    // Hexadecimal when the text holds any of "AaBbCcDdEeFfxX", else decimal; 0 when nothing
    // parses.
    std::uint32_t GetValue32() const;
    std::uint64_t GetValue64() const;
    // "0x%08X" when `hexadecimal`, else "%u".
    void SetValue32(std::uint32_t value, bool hexadecimal);
    // "%llu".
    void SetValue64(std::uint64_t value);

    // Pastes the clipboard's text, keeping only hexadecimal digits (a leading "0x" dropped).
    void pasteFiltered();
    // Adds the prefix a text with hexadecimal letters lacks.
    void normalise();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool has_prefix() const;
};

} // namespace tavrin
