// The standard prompts of the application's dialogs over the player's own, titled file choosers,
// and pipe-separated filters turned into Qt's form.
#include "tavrin_app/prompts.h"

#include <QFileDialog>
#include <QStringList>

namespace tavrin {

namespace {

// Gives the application's dialogs one set of prompts. Message boxes and the plain choosers go to a
// QtPrompt member, while the titled save and open choosers use QFileDialog directly.
// AppPrompts::message reduces a simple notice to MessageBox, so an implementation only overrides
// the latter. standardPrompts hands out the one shared object.
class StandardPrompts : public AppPrompts {
public:
    Answer MessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                      Icon icon, Buttons buttons) override {
        return qt_.MessageBox(parent, text, caption, icon, buttons);
    }
    bool ChooseSaveFile(QWidget* parent, const std::string& current, const std::string& filter,
                        std::string& chosen) override {
        return qt_.ChooseSaveFile(parent, current, filter, chosen);
    }
    bool ChooseFolder(QWidget* parent, const std::string& title, std::string& chosen) override {
        return qt_.ChooseFolder(parent, title, chosen);
    }
    QString saveFile(QWidget* parent, const QString& title, const QString& proposed,
                     const QString& filter, const QString& default_suffix) override {
        QFileDialog d(parent, title, proposed, filter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        d.setDefaultSuffix(default_suffix);
        if (!proposed.isEmpty())
            d.selectFile(proposed);
        // Cancelling gives an empty string, which callers take as no choice.
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()
                   ? d.selectedFiles().front()
                   : QString();
    }
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    }

private:
    QtPrompt qt_;
};

} // namespace

void AppPrompts::message(QWidget* parent, const QString& title, const QString& text,
                         MessageIcon icon) {
    // Indexed by the numeric value of MessageIcon, so the order must follow that enum.
    const Icon icons[] = {Information, Warning, Error};
    MessageBox(parent, text.toStdString(), title.toStdString(), icons[static_cast<int>(icon)], Ok);
}

AppPrompts& standardPrompts() {
    // Built on the first call and shared from then on, so callers may keep the reference.
    static StandardPrompts prompts;
    return prompts;
}

QString QtFileFilter(const QString& pipe_filter) {
    const QStringList parts = pipe_filter.split('|');
    QStringList filters;
    // A last part without a partner is ignored, and an empty name ends the list, as in "A|*.a||".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        patterns.replace("*.*", "*");
        QString name = parts[i];
        name.replace("*.*", "*");
        // A name that already shows its patterns keeps them; Qt reads the parenthesis.
        filters << (name.contains('(') ? name : name + " (" + patterns + ")");
    }
    return filters.join(";;");
}

} // namespace tavrin
