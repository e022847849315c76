#include "tavrin_app/prompts.h"

#include "vazi/result.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace tavrin {

namespace {

class StandardPrompts : public AppPrompts {
public:
    void message(QWidget* parent, const QString& title, const QString& text,
                 MessageIcon icon) override {
        const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning,
                                           QMessageBox::Critical};
        QMessageBox box(icons[static_cast<int>(icon)], title, text, QMessageBox::Ok, parent);
        box.exec();
    }
    QString saveFile(QWidget* parent, const QString& title, const QString& proposed,
                     const QString& filter, const QString& default_suffix) override {
        QFileDialog d(parent, title, proposed, filter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        d.setDefaultSuffix(default_suffix);
        if (!proposed.isEmpty())
            d.selectFile(proposed);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()
                   ? d.selectedFiles().front()
                   : QString();
    }
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    }
};

} // namespace

void AppPrompts::errorBox(QWidget* parent, const PvResult& result) {
    message(parent, "Error", ErrorBoxText(result), MessageIcon::Error);
}

AppPrompts& standardPrompts() {
    static StandardPrompts prompts;
    return prompts;
}

QString ErrorBoxText(const PvResult& result) {
    std::string description = result.GetDescription().str();
    const std::size_t source = description.find(".cpp:");
    if (source != std::string::npos && source > 0) {
        const std::size_t blank = description.find(' ');
        if (blank != std::string::npos && blank + 1 < description.size())
            description = description.substr(blank + 1);
    }
    return QString::fromStdString(result.GetCodeString().str() + "\r\n\r\n" + description + "\r\n");
}

QString QtFileFilter(const QString& pipe_filter) {
    const QStringList parts = pipe_filter.split('|');
    QStringList filters;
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
