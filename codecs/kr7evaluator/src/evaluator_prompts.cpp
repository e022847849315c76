// The standard prompts of the evaluation dialog: Qt's file dialog in its open or save form over
// the image files, and the warning box.
#include "kr7evaluator/evaluator_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace kr7 {

namespace {

const char kFileFilter[] = "Image Files (*.bmp *.jpg *.png *.pgm *.tif *.tiff);;All Files (*)";

class QtPrompts : public EvaluatorPrompts {
public:
    bool ChooseImageFile(QWidget* parent, Chooser chooser, QString& chosen) override {
        QFileDialog dialog(parent, QString(), QString(), kFileFilter);
        if (chooser == Chooser::Open) {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        } else {
            // Without an overwrite question: the output is written over on every run.
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix("bmp");
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().first();
        return true;
    }
    void Warning(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                        QMessageBox::Ok, parent);
        box.exec();
    }
};

} // namespace

EvaluatorPrompts& StandardEvaluatorPrompts() {
    static QtPrompts prompts;
    return prompts;
}

} // namespace kr7
