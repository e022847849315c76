#pragma once
// "About KLXFinder": the program's picture and "KLXFinder <version>".
#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kVersionText = 1025;

    explicit CAboutDlg(QWidget* parent = nullptr);
    QWidget* GetDlgItem(int id) const;

private:
    QLabel* version_ = nullptr;
};

// The program's picture: a box with a network tree, drawn once.
QPixmap KLXFinderPicture(int size);
