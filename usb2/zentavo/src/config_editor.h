#pragma once
// Building a configuration file from the port sections of others: Port A of one file with Port B
// of another (merge), or the two ports of one file exchanged (swap).
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

class MyWindow;

// The text rules of the editor.
struct McfText {
    static QString read(const QString& file, bool* ok); // lines stripped, each ended by "\n"
    static QString head(const QString& text);
    static QString portA(const QString& text);
    static QString portB(const QString& text);
    static QString relabel(QString section, bool toB);
    static QString compose(const QString& head, const QString& a, const QString& b);
};

class DialogConfigFileEdit : public QWidget {
    Q_OBJECT
public:
    DialogConfigFileEdit(MyWindow* main, bool merge, QWidget* parent, const QString& name,
                         Qt::WindowFlags f);
    QString headText() const { return head_; }
    QString portAText() const { return a_; }
    QString portBText() const { return b_; }

public slots:
    void loadConfigFileEditOne();
    void loadConfigFileEditTwo();
    void setCheckBoxFileOneA();
    void setCheckBoxFileOneB();
    void setCheckBoxFileTwoA();
    void setCheckBoxFileTwoB();
    void saveNewConfigFile();
    void swapPorts();

signals:
    void signalKeypressed(int);

protected:
    void closeEvent(QCloseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    QString folder() const;
    void showSections();
    void take(QCheckBox* box, QCheckBox* partner, const QString& text, bool portB, bool relabel);

    MyWindow* main_;
    bool merge_;
    QString maker_, type_, one_, two_, head_, a_, b_;
    QLineEdit *file_one_, *file_two_;
    QCheckBox *one_a_, *one_b_, *two_a_, *two_b_;
    QPlainTextEdit *head_edit_, *a_edit_, *b_edit_;
};
