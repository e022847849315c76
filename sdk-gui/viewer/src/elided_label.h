// A status-bar field that shows as much of its text as fits, cut with "..." at its end, and the
// whole text as its tool tip while it is cut: fields beside each other then never overlap, at
// any width of the window.
//
// Threads: GUI thread only.
#pragma once

#include <QLabel>
#include <QString>

namespace vzviewer {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Hide QLabel's: what the field is to show; text() gives what it shows now.
    void setText(const QString& text);
    void clear();
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFitting();
    QString fullText_;
};

} // namespace vzviewer
