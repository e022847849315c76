// The evaluation dialog driven through its controls, with the file dialog and the warning boxes
// answered by the test, on real image files in a private temporary folder.
#include "kr7evaluator/evaluator_app.h"
#include "kr7evaluator/evaluator_dialog.h"
#include "kr7evaluator/image_io.h"
#include "kr7evaluator/modulator.h"

#include "platform/file_size_limit.h"
#include "platform/noise_bytes.h"
#include "vzKroval/vzKroval.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
// Qt 5's offscreen platform never frees its screen and cursor; the leak check would report them
// in every test. Full stacks are needed to recognise them.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    // Zero turns off the quick frame-pointer walk, which can stop early in libraries built without
    // frame pointers and miss the function named in the suppression below.
    return "fast_unwind_on_malloc=0";
}
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // The text after "leak:" is matched against the allocation stack, so leaks that do not pass
    // through this function are still reported.
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n";
}
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// One application object for the whole test program, gone before the leak check at exit.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // The tests run without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            // Must be set before QApplication is made, which picks the platform plugin. A value
            // already in the environment is kept, so the tests can also run on a real display.
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to argc and argv, so they are members that live as long as
    // `app_`; declared before it, they are also destroyed after it.
    int argc_ = 1;
    // Eighteen characters and the closing zero. It is an array because argv wants writable
    // strings.
    char name_[19] = "KR7Evaluator_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// The initialiser registers the environment before main runs; the test framework takes ownership
// of the object and deletes it.
[[maybe_unused]] testing::Environment* const kQtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// Answers the dialog's choosers from a queue and keeps its warnings.
class ScriptedPrompts : public kr7::EvaluatorPrompts {
public:
    std::deque<std::optional<QString>> answers; // nullopt: the user cancels
    std::vector<QString> warnings;
    std::vector<Chooser> choosers; // the form of each chooser shown, in order

    // Notes the form of the chooser first, so a cancelled or unexpected one is recorded as well.
    // Each call uses up one answer.
    bool ChooseImageFile(QWidget*, Chooser chooser, QString& chosen) override {
        choosers.push_back(chooser);
        EXPECT_FALSE(answers.empty()) << "unexpected file dialog";
        // EXPECT_FALSE reports but goes on, so this return is what keeps front() off an empty
        // queue; the dialog then sees a cancel.
        if (answers.empty()) {
            return false;
        }
        const std::optional<QString> answer = answers.front();
        answers.pop_front();
        if (!answer) {
            return false;
        }
        chosen = *answer;
        return true;
    }
    void Warning(QWidget*, const QString& text) override { warnings.push_back(text); }
};

// The dialog on the scripted prompts (a base of its own, made before the dialog).
class ScriptedDialog : public ScriptedPrompts, public CMFC_TemplateDlg {
public:
    // The object serves as its own prompts. ScriptedPrompts has to stay the first base, so that
    // its queues exist before the dialog's constructor runs and outlast the dialog's destruction.
    ScriptedDialog() : CMFC_TemplateDlg(nullptr, this) {}

    // An id with no control, or with one that is neither label nor button, gives a marker text, so
    // a comparison fails readably instead of crashing on a null pointer.
    QString text(int id) const {
        QWidget* w = GetDlgItem(id);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            return label->text();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            return button->text();
        }
        return "<no control>";
    }
    // Null when the id is no check box; the tests dereference the result directly.
    QCheckBox* check(int id) const { return qobject_cast<QCheckBox*>(GetDlgItem(id)); }
    // click() runs the connected slot before it returns, so a test can check the results, even of
    // a whole run, on the next line.
    void click(int id) { qobject_cast<QAbstractButton*>(GetDlgItem(id))->click(); }
    // The answer is queued before the click because the chooser is asked for during the click.
    void choose_input(const std::string& path) {
        answers.emplace_back(QString::fromStdString(path));
        click(kSelectInputFile);
    }
    void choose_output(const std::string& path) {
        answers.emplace_back(QString::fromStdString(path));
        click(kSelectOutputFile);
    }
};

// Gives each test a temporary folder of its own, so file names can repeat between tests.
class EvaluatorDialog : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    // A grey test image: ramp with some texture.
    Bytes write_input(const std::string& file, int width, int height) {
        // Remainder and product bind tighter than ^, so at x = 10, y = 2 the value is 40 ^ 27 =
        // 51. Both operands stay below 256, and so does the result.
        Bytes pixels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels[y * width + x] = static_cast<uint8_t>((x * 3 + y * 5) % 256 ^ (x % 7) * 9);
            }
        }
        EXPECT_TRUE(kr7::WriteGrayImage(path(file), pixels.data(), width, height));
        // The pixels returned match a later reading of the file only for lossless formats; the
        // callers here use png and bmp.
        return pixels;
    }
    static Bytes read(const std::string& file, int& width, int& height) {
        Bytes pixels;
        // Impossible sizes are set first, so a failed read cannot pass a later size check with
        // values left from an earlier image.
        width = height = -1;
        EXPECT_EQ(kr7::ReadGrayImage(file, pixels, width, height), 0) << file;
        return pixels;
    }
    static bool exists(const std::string& file) {
        return QFile::exists(QString::fromStdString(file));
    }

    // Removes the folder with everything in it when the fixture is destroyed.
    QTemporaryDir dir_;
};

// What the tool must produce: the library's decoding of the encoder's lines.
Bytes expected_decoding(const Bytes& pixels, int width, int height, bool color) {
    // The line length comes from the library's public function, not from the header helper the
    // dialog uses, so a disagreement between the two shows up as a failed comparison.
    int32_t L = 0;
    (color ? vzKroval_GetModulatedWidthColor : vzKroval_GetModulatedWidth)(width, &L);
    Bytes coded(static_cast<size_t>(L) * height);
    if (color) {
        // Colour lines are coded one by one, as in the dialog, with `width` as the step in the
        // pixels and `L` in the coded bytes.
        for (int r = 0; r < height; ++r) {
            kr7::ModulateLineColor(pixels.data() + r * width, coded.data() + r * L, width);
        }
    } else {
        kr7::ModulateImage(pixels.data(), coded.data(), width, height, L);
    }
    // Worked out from the width, where the dialog reads the block count back from the coded data:
    // 100 / 32 = 3 blocks, 96 columns.
    const int dw = 32 * (width / 32);
    Bytes out(static_cast<size_t>(dw) * height);
    // The encoder is the one the dialog uses, so a comparison with this result checks the dialog's
    // decoding and file handling, not the encoder's choice of steps.
    EXPECT_EQ((color ? vzKroval_DeModulateImageColor
                     : vzKroval_DeModulateImage)(out.data(), coded.data(), dw, height, L),
              0);
    return out;
}

TEST_F(EvaluatorDialog, StartsWithTheTemplateTextsVersionAndHelp) {
    ScriptedDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Velzora KR7 Evaluator");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar), "Version: 2.50");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kHelpBar),
              "Output image is the result after modulation and demodulation of the input image "
              "file using the algorithm from Velzora KR7 cameras.\n"
              "The difference file is the absolute difference between input and output file.\n"
              "Important: Only 8 bit monochrome images can be processed.\n");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kSelectInputFile), "Select Input File");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kInputFileText), "No File selected");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kSelectOutputFile), "Select Output File");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kOutputFileText), "No File selected");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kRun), "Run");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kGenerateDifferenceImage), "Generate difference image");
    EXPECT_TRUE(dlg.check(CMFC_TemplateDlg::kGenerateDifferenceImage)->isChecked());
    QCheckBox* color = dlg.check(CMFC_TemplateDlg::kColorImage);
    EXPECT_EQ(color->text(),
              "Color image (Color image must be monochrome image with bayer pattern)");
    EXPECT_FALSE(color->isChecked());
    // A child of a hidden window is never visible, so the dialog must be shown before the check of
    // the colour box means anything.
    dlg.show();
    EXPECT_FALSE(color->isVisible());
    EXPECT_FALSE(dlg.windowIcon().isNull());
    // An id that was never placed.
    EXPECT_EQ(dlg.GetDlgItem(4711), nullptr);
}

TEST_F(EvaluatorDialog, InputFileProposesTheOutputPathOnce) {
    ScriptedDialog dlg;
    // The files need not exist: choosing only stores names, and reading waits for Run. The dot in
    // the folder name checks that the path is split at its last dot.
    dlg.choose_input("/data/set.1/image.png");
    EXPECT_EQ(dlg.InputPath(), "/data/set.1/image.png");
    EXPECT_EQ(dlg.OutputPath(), "/data/set.1/image_demod.png");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kInputFileText), "/data/set.1/image.png");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kOutputFileText), "/data/set.1/image_demod.png");
    // A second input keeps the output path already set.
    dlg.choose_input("/data/other.bmp");
    // The input path is replaced while the proposal from the first input stays, although it no
    // longer matches.
    EXPECT_EQ(dlg.InputPath(), "/data/other.bmp");
    EXPECT_EQ(dlg.OutputPath(), "/data/set.1/image_demod.png");
    // So does an output chosen by hand before any input.
    ScriptedDialog second;
    second.choose_output("/out/result.tif");
    second.choose_input("/in/source.png");
    EXPECT_EQ(second.OutputPath(), "/out/result.tif");
    EXPECT_EQ(second.text(CMFC_TemplateDlg::kOutputFileText), "/out/result.tif");
    // Checked at the end, so a warning from either input choice would be caught.
    EXPECT_TRUE(dlg.warnings.empty());
    EXPECT_TRUE(second.warnings.empty());
}

TEST_F(EvaluatorDialog, InputWithoutExtensionLeavesTheOutputEmpty) {
    ScriptedDialog dlg;
    dlg.choose_input("/data/image");
    // The warning belongs to the proposal alone; the input path has already been stored when it
    // appears.
    EXPECT_EQ(dlg.warnings, std::vector<QString>{"Error: Specify filename with extension"});
    EXPECT_EQ(dlg.OutputPath(), "");
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kOutputFileText), "No File selected");
}

// The input is opened (an existing file), the output saved.
TEST_F(EvaluatorDialog, InputIsOpenedAndOutputSaved) {
    ScriptedDialog dlg;
    dlg.choose_input("/data/in.png");
    dlg.choose_output("/data/out.png");
    using Chooser = kr7::EvaluatorPrompts::Chooser;
    // The queue records the form in which each chooser was requested, which shows that the two
    // buttons do not share one mode.
    EXPECT_EQ(dlg.choosers, (std::vector<Chooser>{Chooser::Open, Chooser::Save}));
}

// A cancelled chooser changes nothing: no path, no label, no warning, whether a path was chosen
// before or not.
TEST_F(EvaluatorDialog, CancelledFileDialogChangesNothing) {
    // The four starting states are each run with both buttons, eight cancels in all, with a fresh
    // dialog for each.
    const struct {
        const char* what;
        const char* input;  // chosen first, or none
        const char* output; // chosen first, or none
    } cases[] = {
        {"nothing chosen yet", nullptr, nullptr},
        {"input chosen", "/in/a.png", nullptr},
        {"output chosen", nullptr, "/out/a.png"},
        {"both chosen", "/in/a.png", "/out/b.tif"},
    };
    for (const auto& c : cases) {
        for (const int button :
             {CMFC_TemplateDlg::kSelectInputFile, CMFC_TemplateDlg::kSelectOutputFile}) {
            SCOPED_TRACE(std::string(c.what) + ", cancelled " + std::to_string(button));
            ScriptedDialog dlg;
            if (c.input != nullptr) {
                // This also sets an output path: "/in/a.png" proposes "/in/a_demod.png", so the
                // cancel is tested against a proposed path too.
                dlg.choose_input(c.input);
            }
            if (c.output != nullptr) {
                dlg.choose_output(c.output);
            }
            // Taken after the set-up and before the cancel, so the comparison holds for whatever
            // state the case produced.
            const std::string input = dlg.InputPath(), output = dlg.OutputPath();
            const QString input_text = dlg.text(CMFC_TemplateDlg::kInputFileText);
            const QString output_text = dlg.text(CMFC_TemplateDlg::kOutputFileText);
            dlg.answers.emplace_back(std::nullopt);
            dlg.click(button);
            // An answer left in the queue would mean that the button asked for no file, and the
            // checks below would then pass without testing a cancel.
            EXPECT_TRUE(dlg.answers.empty()) << "no chooser shown";
            EXPECT_EQ(dlg.InputPath(), input);
            EXPECT_EQ(dlg.OutputPath(), output);
            EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kInputFileText), input_text);
            EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kOutputFileText), output_text);
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(dlg.warnings.empty()) << dlg.warnings.front().toStdString();
        }
    }
}

// The standard prompts: "Select Input File" shows Qt's file dialog as an open chooser of
// existing image files; closed with Cancel, the dialog is as it was.
TEST_F(EvaluatorDialog, TheInputChooserOpensAnExistingFile) {
    // Built without scripted prompts, so the real Qt file dialog opens.
    CMFC_TemplateDlg dlg;
    dlg.show();
    std::optional<QFileDialog::AcceptMode> mode;
    std::optional<QFileDialog::FileMode> files;
    QStringList filters;
    // The click below blocks in the file dialog's own event loop. Timers still fire there, which
    // lets this one inspect the chooser and close it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The timer may fire before the chooser is up; it then waits for the next tick.
        if (chooser == nullptr) {
            return;
        }
        // The settings are copied out before the reject, since the chooser is destroyed once its
        // exec returns.
        mode = chooser->acceptMode();
        files = chooser->fileMode();
        filters = chooser->nameFilters();
        chooser->reject();
    });
    poll.start(5);
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(CMFC_TemplateDlg::kSelectInputFile))->click();
    poll.stop();
    ASSERT_TRUE(mode.has_value()) << "no file dialog";
    EXPECT_EQ(*mode, QFileDialog::AcceptOpen);
    // An optional without a value compares unequal to any mode, so a missing reading fails here as
    // well.
    EXPECT_EQ(files, QFileDialog::ExistingFile);
    EXPECT_EQ(filters,
              (QStringList{"Image Files (*.bmp *.jpg *.png *.pgm *.tif *.tiff)", "All Files (*)"}));
    EXPECT_EQ(dlg.InputPath(), "");
    EXPECT_EQ(dlg.OutputPath(), "");
    EXPECT_EQ(qobject_cast<QLabel*>(dlg.GetDlgItem(CMFC_TemplateDlg::kInputFileText))->text(),
              "No File selected");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a warning followed the cancel";
}

TEST_F(EvaluatorDialog, OverlongPathIsCutTo511Bytes) {
    ScriptedDialog dlg;
    // One slash, 600 letters and ".png" make 605 bytes. The cut to 511 takes the extension too, so
    // the output proposal ends in a warning, which the script collects.
    const std::string longPath = "/" + std::string(600, 'a') + ".png";
    dlg.choose_input(longPath);
    EXPECT_EQ(dlg.InputPath(), longPath.substr(0, 511));
}

TEST_F(EvaluatorDialog, RunWithoutOrWithUnreadableInputWarnsAndClearsTheStatus) {
    ScriptedDialog dlg;
    // Nothing has been chosen, so the run stops at the empty input path before it touches a file.
    dlg.click(CMFC_TemplateDlg::kRun);
    EXPECT_EQ(dlg.warnings, std::vector<QString>{"Error: Please specify input file"});
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar), "");

    // Emptied so that the next comparison sees only the second run's warning.
    dlg.warnings.clear();
    // The name has an extension, so an output path is proposed without complaint; the failure
    // comes only when the run tries to read the file.
    dlg.choose_input(path("missing.png"));
    dlg.click(CMFC_TemplateDlg::kRun);
    EXPECT_EQ(dlg.warnings, std::vector<QString>{"Error could not read input image"});
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar), "");
    EXPECT_FALSE(exists(path("missing_demod.png")));
}

// Image files: what is no regular file is refused at once (a FIFO never blocks the tool), each
// format holds what OpenCV's own writer writes, and a disk that takes no more bytes leaves the
// old file whole.
TEST_F(EvaluatorDialog, ImageFilesAreReadAndWrittenSafely) {
    // Opening a FIFO for reading normally waits for a writer, and there is none here; a reader
    // that did not check the file type would hang the test.
    ASSERT_EQ(::mkfifo(path("fifo.png").c_str(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("folder.png"))));
    Bytes pixels;
    int w = 0, h = 0;
    for (const char* name : {"fifo.png", "folder.png", "missing.png"})
        EXPECT_EQ(kr7::ReadGrayImage(path(name), pixels, w, h), -1) << name;

    const Bytes ramp = write_input("ramp.png", 64, 8);
    // A header over the memory of `ramp`, with no copy; the vector must stay alive and unchanged
    // while `image` is used.
    const cv::Mat image(8, 64, CV_8UC1, const_cast<uint8_t*>(ramp.data()));
    const auto bytes = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Compared byte for byte. Both files come from the same OpenCV library with default settings,
    // so even the lossy jpg has to match.
    for (const char* ext : {".png", ".bmp", ".tif", ".jpg"}) {
        ASSERT_TRUE(kr7::WriteGrayImage(path(std::string("ours") + ext), ramp.data(), 64, 8));
        ASSERT_TRUE(cv::imwrite(path(std::string("theirs") + ext), image));
        EXPECT_EQ(bytes(path(std::string("ours") + ext)), bytes(path(std::string("theirs") + ext)))
            << ext;
    }
    const std::string before = bytes(path("ramp.png"));
    // Noise hardly compresses: the 262144 samples stay far above the limit of 1024 bytes once
    // encoded, so the write must fail.
    const std::string random = platform::testing::noise_bytes(512 * 512);
    const Bytes noise(random.begin(), random.end());
    {
        const platform::testing::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(kr7::WriteGrayImage(path("ramp.png"), noise.data(), 512, 512));
    }
    // The old file has to be byte for byte the same; a direct overwrite would have left it cut
    // short.
    EXPECT_EQ(bytes(path("ramp.png")), before);
}

TEST_F(EvaluatorDialog, RunWritesTheDecodedAndTheDifferenceImage) {
    // Width 100: the decoded image keeps 96 columns.
    const Bytes input = write_input("scene.png", 100, 21);
    ScriptedDialog dlg;
    dlg.choose_input(path("scene.png"));
    dlg.click(CMFC_TemplateDlg::kRun);
    EXPECT_TRUE(dlg.warnings.empty());
    // The difference line comes first because that image is written first.
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar),
              "Difference file successfully written.\nDemodulated file successfully written.\n");

    int w = 0, h = 0;
    const Bytes decoded = read(path("scene_demod.png"), w, h);
    ASSERT_EQ(w, 96);
    ASSERT_EQ(h, 21);
    // A png keeps samples exactly, so the file can be compared with the expected decoding byte for
    // byte.
    EXPECT_EQ(decoded, expected_decoding(input, 100, 21, false));
    const Bytes difference = read(path("scene_demod_diff.png"), w, h);
    ASSERT_EQ(w, 96);
    ASSERT_EQ(h, 21);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Input rows are 100 apart and output rows 96, so the same pixel has different
            // indices. The samples promote to int, and the difference may be negative before abs.
            ASSERT_EQ(difference[y * 96 + x], std::abs(input[y * 100 + x] - decoded[y * 96 + x]))
                << x << "," << y;
        }
    }
}

TEST_F(EvaluatorDialog, WithoutDifferenceImageOnlyTheDecodedImageIsWritten) {
    write_input("plain.bmp", 64, 8);
    ScriptedDialog dlg;
    dlg.choose_input(path("plain.bmp"));
    // The box starts checked, so it has to be cleared to get the decoded image alone.
    dlg.check(CMFC_TemplateDlg::kGenerateDifferenceImage)->setChecked(false);
    dlg.click(CMFC_TemplateDlg::kRun);
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar), "Demodulated file successfully written.\n");
    EXPECT_TRUE(exists(path("plain_demod.bmp")));
    EXPECT_FALSE(exists(path("plain_demod_diff.bmp")));
}

TEST_F(EvaluatorDialog, ImageNarrowerThan32PixelsCannotBeWritten) {
    // 20 / 32 is 0 blocks, so the decoded image has rows but no columns and the writer refuses it.
    // Reading and coding still go through.
    write_input("narrow.png", 20, 5);
    ScriptedDialog dlg;
    dlg.choose_input(path("narrow.png"));
    dlg.click(CMFC_TemplateDlg::kRun);
    EXPECT_EQ(dlg.warnings, (std::vector<QString>{"Error: Could not write difference image",
                                                  "Error: Could not write demodulated image"}));
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar),
              "Warning: Difference file not written.\nWarning: Demodulated file not written.\n");
    EXPECT_FALSE(exists(path("narrow_demod.png")));
}

TEST_F(EvaluatorDialog, OutputWithoutExtension) {
    write_input("in.png", 64, 4);
    {
        // Refused before anything is written when the difference image is wanted.
        ScriptedDialog dlg;
        // The output is chosen first; the input would otherwise propose a path with an extension.
        dlg.choose_output(path("result"));
        dlg.choose_input(path("in.png"));
        dlg.click(CMFC_TemplateDlg::kRun);
        EXPECT_EQ(dlg.warnings, std::vector<QString>{"Error: Specify filename with extension"});
        EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar), "");
    }
    {
        // Otherwise the writer is tried and reports the failure.
        ScriptedDialog dlg;
        dlg.choose_output(path("result"));
        dlg.choose_input(path("in.png"));
        dlg.check(CMFC_TemplateDlg::kGenerateDifferenceImage)->setChecked(false);
        dlg.click(CMFC_TemplateDlg::kRun);
        // The writer picks the format by the extension, so without one it returns false and the
        // run reports a failed write.
        EXPECT_EQ(dlg.warnings, std::vector<QString>{"Error: Could not write demodulated image"});
        EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar),
                  "Warning: Demodulated file not written.\n");
    }
    // Holds for both runs above, the refused one and the failed one.
    EXPECT_FALSE(exists(path("result")));
}

TEST_F(EvaluatorDialog, ColourFileIsReadAsGreyAndCodedAsTwoChannels) {
    cv::Mat colour(6, 70, CV_8UC3);
    for (int y = 0; y < colour.rows; ++y) {
        for (int x = 0; x < colour.cols; ++x) {
            // Even and odd columns have one colour each. Read as grey they become two flat
            // interleaved channels, which the colour coding predicts separately.
            colour.at<cv::Vec3b>(y, x) = x % 2 ? cv::Vec3b(200, 30, 90) : cv::Vec3b(10, 140, 60);
        }
    }
    ASSERT_TRUE(cv::imwrite(path("bayer.png"), colour));
    // Read with the same grey conversion as the tool's reader, so `pixels` holds what the dialog
    // will code.
    const cv::Mat grey = cv::imread(path("bayer.png"), cv::IMREAD_GRAYSCALE);
    const Bytes pixels(grey.data, grey.data + grey.total());

    ScriptedDialog dlg;
    dlg.choose_input(path("bayer.png"));
    // The hidden box can still be set from code; a user has no way to reach this path.
    dlg.check(CMFC_TemplateDlg::kColorImage)->setChecked(true);
    dlg.click(CMFC_TemplateDlg::kRun);
    EXPECT_TRUE(dlg.warnings.empty());
    // The user is told that the colours were read as grey.
    EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar),
              "Colour input image read as 8 bit grey.\nDifference file successfully written.\n"
              "Demodulated file successfully written.\n");
    int w = 0, h = 0;
    const Bytes decoded = read(path("bayer_demod.png"), w, h);
    // 70 / 32 gives 2 blocks, so 64 of the 70 columns come back.
    ASSERT_EQ(w, 64);
    EXPECT_EQ(decoded, expected_decoding(pixels, 70, 6, true));
    // Both channels are flat, so two-channel coding restores them exactly.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The input keeps its stride of 70 while the decoded rows are 64 apart.
            ASSERT_EQ(decoded[y * 64 + x], pixels[y * 70 + x]);
        }
    }
}

// Samples wider than 8 bits, grey or colour, would be cut in silence by the grey reading: the
// run refuses them by their width, writes nothing and clears the status; an 8-bit grey file
// beside them runs without a word on its samples.
TEST_F(EvaluatorDialog, InputOfMoreThan8BitsIsRefused) {
    // A null warning marks the case that has to be accepted.
    const struct {
        const char* file;
        int type;
        const char* warning;
    } cases[] = {
        {"deep.png", CV_16UC1,
         "Error: Only 8 bit images can be processed (the input image has 16 bit samples)"},
        {"deep_rgb.png", CV_16UC3,
         "Error: Only 8 bit images can be processed (the input image has 16 bit samples)"},
        {"deep.tif", CV_32FC1,
         "Error: Only 8 bit images can be processed (the input image has 32 bit samples)"},
        {"plain.png", CV_8UC1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A ramp whose high bytes alone would make a fine 8-bit image.
        cv::Mat ramp(4, 64 * CV_MAT_CN(c.type), CV_64FC1);
        // The ramp is made in doubles with one column per sample: 64 for a grey case, 192 for
        // three channels.
        for (int y = 0; y < ramp.rows; ++y)
            for (int x = 0; x < ramp.cols; ++x)
                ramp.at<double>(y, x) = (x * 3 + y) % 256;
        // Scales 0 to 255 onto each type's range. For 16 bits the factor 257 repeats the byte: 100
        // becomes 25700, whose high byte is 100 again. For floats 255 becomes 1.0.
        const double scale = CV_MAT_DEPTH(c.type) == CV_16U   ? 257.0
                             : CV_MAT_DEPTH(c.type) == CV_32F ? 1.0 / 255.0
                                                              : 1.0;
        cv::Mat image;
        ramp.convertTo(image, CV_MAT_DEPTH(c.type), scale);
        // Groups the samples into pixels without moving them: 192 columns of one channel become 64
        // columns of three.
        image = image.reshape(CV_MAT_CN(c.type));
        ASSERT_TRUE(cv::imwrite(path(c.file), image));
        ScriptedDialog dlg;
        dlg.choose_input(path(c.file));
        dlg.click(CMFC_TemplateDlg::kRun);
        // Split at the last dot, as the dialog does, to rebuild the output name it proposes.
        const std::string stem = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
        const std::string ext = std::string(c.file).substr(std::string(c.file).rfind('.'));
        if (c.warning != nullptr) {
            EXPECT_EQ(dlg.warnings, std::vector<QString>{c.warning});
            EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar), "");
            // The output path was proposed when the input was chosen, so a missing file shows that
            // the run stopped before writing.
            EXPECT_FALSE(exists(path(stem + "_demod" + ext)));
        } else {
            EXPECT_TRUE(dlg.warnings.empty());
            EXPECT_EQ(dlg.text(CMFC_TemplateDlg::kStatusBar),
                      "Difference file successfully written.\nDemodulated file successfully "
                      "written.\n");
            EXPECT_TRUE(exists(path(stem + "_demod" + ext)));
        }
    }
}

TEST(EvaluatorApp, RunsTheDialogModallyAndThenEnds) {
    // Queued before the dialog exists; it fires once the dialog's event loop runs, which happens
    // inside InitInstance. Without it the modal dialog would wait for a user.
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->windowTitle(), "Velzora KR7 Evaluator");
        // Closing the window ends the modal loop, so InitInstance can return to the test.
        modal->close();
    });
    CMFC_TemplateApp theApp;
    // False tells main to leave without starting a second event loop.
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(QCoreApplication::organizationName(),
              "Vom lokalen Anwendungs-Assistenten generierte Anwendungen");
}

} // namespace
