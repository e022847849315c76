/*
 * Lets the user edit the viewer's settings, pick one of several boards and read the version
 * details. The options dialog fills its widgets from the main window's state, and edits stay in
 * the widgets until OK() writes them back; Abbrechen drops them. AviScheme translates between the
 * stored file name pattern and the widgets for prefix, date and time. The options dialog and the
 * about box delete themselves on closing, while the board choice leaves that to its owner.
 */
#pragma once
// The options dialog, the board choice and the about box.
#include "qtcall/number_fields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

class MyWindow;

// A spin box counting hundredths of 0 to 255 in the user's locale: 1234 shows as 12.34 ("12,34"
// on a German desktop), and typed 0.5 reads 50.
class HundredthsSpinBox : public vzqt::HundredthsSpinBox {
public:
    explicit HundredthsSpinBox(QWidget* parent = nullptr);
    using vzqt::HundredthsSpinBox::textFromValue;
    using vzqt::HundredthsSpinBox::validate;
    using vzqt::HundredthsSpinBox::valueFromText;
};

// What the AVI name scheme shows and stores.
struct AviScheme {
    // The dialog fills this struct by position, so prefix, date and time must keep their order.
    QString prefix;
    bool date = false, time = false;
    static AviScheme parse(const QString& pattern);
    QString pattern() const;
    QString preview() const;
};

class DialogGrundeinstellungen : public QWidget {
    Q_OBJECT
public:
    DialogGrundeinstellungen(MyWindow* main, QWidget* parent, const QString& name,
                             Qt::WindowFlags f);
    ~DialogGrundeinstellungen() override;

public slots:
    void initGrundeinstellungen();
    void setSpinboxAnzFramebuffer(int v);
    void setCBoxLanguage();
    void setSpinboxTimeout(int v);
    void changeAVIprefix(const QString& text);
    void clickAVIDateiDatum();
    void clickAVIDateiZeit();
    void clickAVIDateiNameChange();
    void clickAVIStartSchwellwert();
    void clickDLLPathButton();
    void clickMCFPathButton();
    void clickAVIPathButton();
    void clickPICPathButton();
    void clickSequencPathButton();
    void OK();
    void ABBRECHEN();
    QString getCBoxLanguage();

signals:
    void signalKeypressed(int);
    // Carries the camera library folder; an empty string means the user declined to create a
    // missing one.
    void signalApplyConnfig(QString);

protected:
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void updatePreview();
    void choose(QLineEdit* field, const QString& caption);
    // kind is a ViewerState::Folder value passed as int, since that type is not declared here.
    bool storeFolder(QLineEdit* field, const QString& missingText, int kind);

    // Not owned, and still needed in the destructor.
    MyWindow* main_;
    QSpinBox *buffers_, *timeout_;
    QComboBox* language_;
    QCheckBox *date_stamp_, *time_stamp_;
    QLineEdit *dll_, *mcf_, *pic_, *avi_, *seq_;
    QButtonGroup* rotation_;
    QCheckBox *auto_name_, *threshold_on_, *name_date_, *name_time_;
    QSpinBox *left_, *top_, *width_, *height_;
    // Its value is in hundredths; OK() divides by 100 before storing.
    HundredthsSpinBox* threshold_;
    QGroupBox* scheme_;
    QLineEdit* prefix_;
    QLabel* preview_;
};

class DialogNumberOftLane : public QDialog {
    Q_OBJECT
public:
    DialogNumberOftLane(int boards, QWidget* parent, const QString& name, bool modal);
    // The ids in the group are the board numbers, so checkedId() gives the choice once the dialog
    // has been accepted.
    QButtonGroup* buttons() const { return group_; }
public slots:
    // One slot per button, because clicked does not carry the board number.
    void clickRadioButton0() { emit signalNumberOftLane(0); }
    void clickRadioButton1() { emit signalNumberOftLane(1); }
    void clickRadioButton2() { emit signalNumberOftLane(2); }
    void clickRadioButton3() { emit signalNumberOftLane(3); }
signals:
    void signalNumberOftLane(int);

private:
    QButtonGroup* group_;
};

class DialogInfoHalv : public QDialog {
    Q_OBJECT
public:
    DialogInfoHalv(const QString& version, QWidget* parent, const QString& name, bool modal,
                   double firmware, const QString& library);
    // The text as built in the constructor, with the library and, if not 0, the firmware.
    QString titleText() const { return title_; }
signals:
    void signalKeypressed(int);

protected:
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString title_;
};
