// The evaluation dialog: its controls laid out in dialog units, the file choices, and the run
// that codes and decodes the input and writes the output and the optional "_diff" image.
#include "kr7evaluator/evaluator_dialog.h"

#include "kr7evaluator/demodulator.h"
#include "kr7evaluator/image_io.h"
#include "kr7evaluator/modulator.h"

#include "dialogunits/dialog_units.h"
#include "vzKroval/kroval_lines.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Codes an image file, decodes it again and writes what came back, with an optional second image
// of the differences. The constructor builds the controls and then fills in their start texts;
// after that the work hangs on three buttons. Two of them store the input and output paths that
// the run reads, and an accepted input proposes an output path while none is set. Coding, decoding
// and writing happen inside the click itself, on the window's thread. Choosers and warnings go
// through one prompts object, which a caller may replace.
constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 50;

// Client area of the template in dialog units.
constexpr int kClientWidthDlu = 334;
constexpr int kClientHeightDlu = 158;

const char kHelpText[] =
    "Output image is the result after modulation and demodulation of the input image file "
    "using the algorithm from Velzora KR7 cameras.\n"
    "The difference file is the absolute difference between input and output file.\n"
    "Important: Only 8 bit monochrome images can be processed.\n";

// The application icon: a grey ramp coded into steps, drawn once.
QIcon make_app_icon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    for (int x = 0; x < 32; ++x) {
        const int level = x * 255 / 31;
        painter.fillRect(x, 2, 1, 13, QColor(level, level, level));
        // Integer division makes eight flat steps of four columns: columns 12 to 15 all get 3 *
        // 255 / 7 = 109, where the ramp above them climbs from 98 to 123.
        const int coded = (x / 4) * 255 / 7;
        painter.fillRect(x, 17, 1, 13, QColor(coded, coded, coded));
    }
    painter.setPen(QColor(0, 70, 140));
    // The outline of a 31 by 31 rectangle covers pixels 0 to 31, the whole edge of the icon.
    painter.drawRect(0, 0, 31, 31);
    return QIcon(pixmap);
}

// Text of the path before its last '.' and the extension from the '.' on; false without '.'.
bool split_extension(const std::string& path, std::string& stem, std::string& extension) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    stem = path.substr(0, dot);
    extension = path.substr(dot);
    return true;
}

// Cuts from the end and counts bytes, not characters, so an overlong path loses its extension
// first.
std::string limited(std::string path) {
    if (path.size() > CMFC_TemplateDlg::kMaxPath) {
        path.resize(CMFC_TemplateDlg::kMaxPath);
    }
    return path;
}

// Undoes the toLocal8Bit of ChooseImageFile; paths are kept in the local 8-bit encoding and become
// QString only for display.
QString to_text(const std::string& path) {
    return QString::fromLocal8Bit(path.c_str());
}

} // namespace

// A null `prompts` selects the standard ones; an object passed in must outlive the dialog. The
// font is set before CreateControls, which derives its dialog units from it, and OnInitDialog
// comes last because it writes into the controls.
CMFC_TemplateDlg::CMFC_TemplateDlg(QWidget* parent, kr7::EvaluatorPrompts* prompts)
    : QDialog(parent), prompts_(prompts != nullptr ? *prompts : kr7::StandardEvaluatorPrompts()),
      icon_(make_app_icon()) {
    setWindowTitle("Velzora KR7 Evaluator");
    setFont(QFont("MS Shell Dlg", 8));
    CreateControls();
    OnInitDialog();
}

CMFC_TemplateDlg::~CMFC_TemplateDlg() = default;

// Each control is a child of the dialog, so Qt deletes it; `controls_` only maps ids to pointers
// for GetDlgItem. Positions are in dialog units and scale with the font.
void CMFC_TemplateDlg::CreateControls() {
    const vzgui::DialogUnits units(font());
    auto place = [&](QWidget* w, int id, int x, int y, int cx, int cy) {
        units.place(w, id, x, y, cx, cy);
        controls_[id] = w;
    };
    setFixedSize(units.size(kClientWidthDlu, kClientHeightDlu));

    // Everything is drawn on white; texts have no background of their own.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Button, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // Hidden and unchecked, the box leaves a user's run on the mono path; OnRun still reads it, so
    // code that checks it switches to two-channel coding.
    color_image_ = new QCheckBox(
        "Color image (Color image must be monochrome image with bayer pattern)", this);
    place(color_image_, kColorImage, 7, 46, 320, 10);
    color_image_->setVisible(false); // the template creates it without the visible style

    // Qt's Tab order follows creation order: from this button two Tabs lead past the output button
    // to Run. Moving the blocks changes keyboard use.
    auto* select_input = new QPushButton("Select Input File", this);
    place(select_input, kSelectInputFile, 7, 7, 80, 14);
    input_text_ = new QLabel("No File selected", this);
    place(input_text_, kInputFileText, 95, 10, 232, 10);

    auto* select_output = new QPushButton("Select Output File", this);
    place(select_output, kSelectOutputFile, 7, 26, 80, 14);
    output_text_ = new QLabel("No File selected", this);
    place(output_text_, kOutputFileText, 95, 29, 232, 10);

    auto* run = new QPushButton("Run", this);
    place(run, kRun, 7, 74, 80, 14);

    difference_image_ = new QCheckBox("Generate difference image", this);
    place(difference_image_, kGenerateDifferenceImage, 95, 76, 150, 10);

    status_ = new QLabel("Status Bar", this);
    place(status_, kStatusBar, 7, 94, 320, 26);
    help_ = new QLabel("Help Bar", this);
    place(help_, kHelpBar, 7, 122, 320, 32);
    for (QLabel* label : {input_text_, output_text_, status_, help_}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }

    connect(select_input, &QPushButton::clicked, this, [this] { OnSelectInputFile(); });
    connect(select_output, &QPushButton::clicked, this, [this] { OnSelectOutputFile(); });
    connect(run, &QPushButton::clicked, this, [this] { OnRun(); });
}

void CMFC_TemplateDlg::OnInitDialog() {
    setWindowIcon(icon_);
    difference_image_->setChecked(true);
    char version[32];
    // The minor number is printed without padding: 50 gives "2.50", while 5 would give "2.5".
    std::snprintf(version, sizeof version, "%d.%d", kVersionMajor, kVersionMinor);
    status_->setText(QString("Version: ") + version);
    help_->setText(kHelpText);
}

// Returns null for an id that was never placed.
QWidget* CMFC_TemplateDlg::GetDlgItem(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CMFC_TemplateDlg::keyPressEvent(QKeyEvent* event) {
    // The tool's main window stays open on Escape, where a dialog would be rejected, and keeps
    // the files chosen; the window's close button ends the program. Its message boxes and file
    // dialogs still take Escape.
    if (event->matches(QKeySequence::Cancel)) {
        // Accepting the key and returning keeps it from QDialog, which would reject the dialog;
        // other keys still get the usual dialog handling.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMFC_TemplateDlg::ShowWarning(const QString& text) {
    prompts_.Warning(this, text);
}

// Leaves `target` alone unless a file was chosen, so callers can pass the stored path directly.
bool CMFC_TemplateDlg::ChooseImageFile(std::string& target,
                                       kr7::EvaluatorPrompts::Chooser chooser) {
    QString chosen;
    if (!prompts_.ChooseImageFile(this, chooser, chosen)) {
        return false;
    }
    target = limited(chosen.toLocal8Bit().toStdString());
    return true;
}

void CMFC_TemplateDlg::SetStatus(const QString& text) {
    status_->setText(text);
    // A run blocks the event loop, so a plain update would not show "Processing image ..." until
    // the run had ended; repaint draws it at once.
    status_->repaint();
}

void CMFC_TemplateDlg::OnSelectInputFile() {
    // A cancelled chooser changes nothing: no path, no label, no question of the extension.
    if (!ChooseImageFile(input_path_, kr7::EvaluatorPrompts::Chooser::Open)) {
        return;
    }
    input_text_->setText(to_text(input_path_));
    // The proposal is made only while the output path is empty; a path proposed earlier or picked
    // by hand stays.
    if (!output_path_.empty()) {
        return;
    }
    std::string stem, extension;
    if (!split_extension(input_path_, stem, extension)) {
        ShowWarning("Error: Specify filename with extension");
        return;
    }
    // "/data/image.png" proposes "/data/image_demod.png"; the suffix can push a long path over the
    // limit, hence the second cut.
    output_path_ = limited(stem + "_demod" + extension);
    output_text_->setText(to_text(output_path_));
}

void CMFC_TemplateDlg::OnSelectOutputFile() {
    if (!ChooseImageFile(output_path_, kr7::EvaluatorPrompts::Chooser::Save)) {
        return;
    }
    output_text_->setText(to_text(output_path_));
}

// Reads, encodes, decodes, compares and writes in that order. Failures up to the extension check
// clear the status and end the run; a failed write only adds a line to the final message.
void CMFC_TemplateDlg::OnRun() {
    SetStatus("Processing image ...");
    if (input_path_.empty()) {
        ShowWarning("Error: Please specify input file");
        SetStatus("");
        return;
    }
    std::vector<uint8_t> input;
    int w = 0, h = 0;
    kr7::ImageSamples samples;
    const int read = kr7::ReadGrayImage(input_path_, input, w, h, samples);
    if (read == -2) {
        // Cut to 8 bits in silence, the result would say nothing of the camera's coding.
        ShowWarning(QString("Error: Only 8 bit images can be processed (the input image has %1 "
                            "bit samples)")
                        .arg(samples.bits));
        SetStatus("");
        return;
    }
    if (read != 0) {
        ShowWarning("Error could not read input image");
        SetStatus("");
        return;
    }

    const bool color = color_image_->isChecked();
    const int32_t line_bytes =
        kroval::ModulatedLineBytes(w, color ? kroval::LineKind::Color : kroval::LineKind::Mono);
    // The cast makes the product size_t, so a large image does not overflow 32-bit arithmetic.
    std::vector<uint8_t> coded(static_cast<size_t>(line_bytes) * h);
    if (color) {
        // The colour encoder takes one line per call, so the row offsets are worked out here: `w`
        // bytes apart in the input, `line_bytes` apart in the coded data.
        for (int r = 0; r < h; ++r) {
            kr7::ModulateLineColor(input.data() + static_cast<size_t>(r) * w,
                                   coded.data() + static_cast<size_t>(r) * line_bytes, w);
        }
    } else {
        kr7::ModulateImage(input.data(), coded.data(), w, h, line_bytes);
    }

    // The first byte of a coded line is its count of 32-pixel blocks. An input 100 wide stores 3,
    // so 96 columns are decoded and the last 4 dropped.
    const int dw = 32 * coded[0];
    std::vector<uint8_t> decoded(static_cast<size_t>(dw) * h);
    if (color) {
        kr7::DeModulateImageColorFourThreads(decoded.data(), coded.data(), dw, h, line_bytes, dw,
                                             line_bytes);
    } else {
        kr7::DeModulateImageFourThreads(decoded.data(), coded.data(), dw, h, line_bytes, dw,
                                        line_bytes);
    }

    // A colour file is read as grey; the user learns that the grey image was coded.
    QString message = samples.channels > 1 ? "Colour input image read as 8 bit grey.\n" : "";
    if (difference_image_->isChecked()) {
        std::string stem, extension;
        // Checked before either file is written, so a path without an extension leaves no half of
        // the pair behind. An empty output path ends here too.
        if (!split_extension(output_path_, stem, extension)) {
            ShowWarning("Error: Specify filename with extension");
            SetStatus("");
            return;
        }
        const std::string diff_path = limited(stem + "_diff" + extension);
        std::vector<uint8_t> difference(decoded.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < dw; ++x) {
                // The rows have different strides: with `w` 100 and `dw` 96, row 1 starts at 100
                // in the input and at 96 in the decoded image. As ints the samples can be
                // subtracted below zero; the absolute value fits a byte again.
                const int a = input[static_cast<size_t>(y) * w + x];
                const int b = decoded[static_cast<size_t>(y) * dw + x];
                difference[static_cast<size_t>(y) * dw + x] = static_cast<uint8_t>(std::abs(a - b));
            }
        }
        if (kr7::WriteGrayImage(diff_path, difference.data(), dw, h)) {
            message += "Difference file successfully written.\n";
        } else {
            ShowWarning("Error: Could not write difference image");
            message += "Warning: Difference file not written.\n";
        }
    }
    // Tried even when the difference image failed. An input narrower than 32 pixels has `dw` 0,
    // which the writer refuses, so both warnings appear.
    if (kr7::WriteGrayImage(output_path_, decoded.data(), dw, h)) {
        message += "Demodulated file successfully written.\n";
    } else {
        ShowWarning("Error: Could not write demodulated image");
        message += "Warning: Demodulated file not written.\n";
    }
    SetStatus(message);
}
