// The Buffer Options dialog: count and size parsed as unsigned numbers, and auto-resize.
#include "tavrin_ui/buffer_options_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

namespace tavrin {

// Lets the user edit the number and size of streaming buffers and the auto-resize switch held in a
// BufferOptions object. The constructor fills the fields from that object, and OK runs OnOK, which
// parses each number, stores it and then asks the player callbacks whether the change has to be
// applied. The dialog closes through OK only when OnOK returns true; after a rejected field or a
// declined memory warning it stays open.
bool BufferOptionsDlg::ParseCount(const QString& text, std::uint32_t& value) {
    // 64 bits wide, so that a number past the 32-bit range is seen and refused: 4294967296 fails
    // the check below. On failure value is left as it was.
    long long parsed = 0;
    // Read as "%d" would, but a negative number is no count (it would wrap to billions).
    if (std::sscanf(text.toStdString().c_str(), "%lld", &parsed) != 1 || parsed < 0 ||
        parsed > 0xFFFFFFFFll)
        return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

BufferOptionsDlg::BufferOptionsDlg(BufferOptions& options, BufferOptionsPlayer player,
                                   QWidget* parent, IPrompt* prompt)
    : TavrinDialog(parent, "Buffer Options", 260, 250, prompt), options_(options),
      player_(std::move(player)) {
    auto group = [&](const char* title, int y, int cy) {
        return Add(new QGroupBox(title, this), -1, 7, y, 246, cy);
    };
    // The y and cy of a help text are only its starting box: it wraps, so
    // TavrinDialog::FitWrappedTexts can lengthen it and push down what lies below.
    auto help = [&](QWidget* parent_group, const char* text, int id, int y, int cy) {
        auto* l = new QLabel(text, parent_group);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Add(l, id, 7, y, 232, cy);
    };
    auto* buffers = group("Buffers used for streaming", 7, 96);
    Add(new QLineEdit(buffers), IDC_COUNT, 7, 11, 50, 12);
    Add(new QLabel("buffers", buffers), -1, 61, 13, 40, 8);
    help(buffers, BufferOptions::CountHelp(), IDC_COUNT_HELP, 27, 66);
    auto* size = group("Default buffer size", 107, 64);
    Add(new QLineEdit(size), IDC_SIZE, 7, 11, 60, 12);
    Add(new QLabel("bytes", size), -1, 71, 13, 40, 8);
    help(size, BufferOptions::SizeHelp(), IDC_SIZE_HELP, 27, 34);
    auto* resize_group = group("Automatic buffer resizing", 175, 48);
    Add(new QCheckBox("Enabled", resize_group), IDC_AUTO_RESIZE, 7, 11, 60, 10);
    help(resize_group, BufferOptions::AutoResizeHelp(), IDC_AUTO_RESIZE_HELP, 24, 20);
    auto* ok = Add(new QPushButton("OK", this), IDOK, 149, 229, 50, 14);
    auto* cancel = Add(new QPushButton("Cancel", this), IDCANCEL, 203, 229, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    Item<QLineEdit>(IDC_COUNT)->setText(QString::number(options_.GetBufferCount()));
    Item<QLineEdit>(IDC_SIZE)->setText(QString::number(options_.GetDefaultBufferSize()));
    Item<QCheckBox>(IDC_AUTO_RESIZE)->setChecked(options_.IsAutoResize());
}

bool BufferOptionsDlg::OnOK() {
    auto error = [&](const char* text) {
        prompt().MessageBox(this, text, "Error", IPrompt::Error, IPrompt::Ok);
        return false;
    };
    std::uint32_t value = 0;
    if (!ParseCount(Item<QLineEdit>(IDC_COUNT)->text(), value))
        return error("Invalid buffer count value.");
    // ParseCount accepts 0, so zero is refused here with a message of its own.
    if (value == 0)
        return error("Buffer count cannot be zero.");
    options_.SetBufferCount(value);
    if (!ParseCount(Item<QLineEdit>(IDC_SIZE)->text(), value))
        return error("Invalid default buffer size value.");
    if (value == 0)
        return error("Default buffer size cannot be zero.");
    options_.SetDefaultBufferSize(value);
    options_.SetAutoResize(Item<QCheckBox>(IDC_AUTO_RESIZE)->isChecked());
    if (player_.needsApply()) {
        // The question comes before the stream is touched; any answer but Yes keeps the dialog
        // open.
        if (options_.ExceedsMemoryWarning() &&
            prompt().MessageBox(this, options_.MemoryWarningText(), "Warning", IPrompt::Warning,
                                IPrompt::YesNo) != IPrompt::AnswerYes)
            return false;
        if (player_.isStreamOpen()) {
            // A failed apply is reported but does not hold the dialog open: OnOK still returns
            // true. With the stream closed nothing is applied here.
            const PvResult result = player_.applyBufferOptions();
            if (!result.IsOK())
                ShowErrorBox(prompt(), this, result);
        }
    }
    return true;
}

} // namespace tavrin
