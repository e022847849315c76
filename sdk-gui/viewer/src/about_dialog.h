// The About box and the message pane of the viewer.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>

class QLabel;
class QPushButton;

namespace vzviewer {

// "0.4.6": the window title, the About box and the firewall rule's name use it.
QString versionText();

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QPushButton* licenseButton() const { return licenseButton_; }
    QPushButton* developersButton() const { return developersButton_; }
    QLabel* licenseLabel() const { return licenseLabel_; }
    QLabel* developersLabel() const { return developersLabel_; }

public slots:
    void onBtnDevClick();
    void onBtnLicenseClick();

private:
    QPushButton* licenseButton_;
    QLabel* licenseLabel_;
    QPushButton* developersButton_;
    QLabel* developersLabel_;
};

class StatusTextWidget : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit StatusTextWidget(QWidget* parent = nullptr);
    // The pane's context menu: the standard entries and "Clear". The caller owns it.
    QMenu* buildContextMenu();

public slots:
    void onClearText() { clear(); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace vzviewer
