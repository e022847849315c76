// The working object behind the feature dialog "Camera Features": one property tree per
// visibility level (Beginner, Expert, Guru), a visibility selector choosing the tree shown, and a
// description pane. Every user edit leaves as one call on the owner's IEventFeatureReceiver;
// nothing is reported while `loading` is set. The widget never talks to a camera.
//
// Threads: GUI thread only. Ownership: the widget owns its dialog, trees, managers and factories;
// the receiver stays the owner's.
#pragma once

#include "VZFeatureBrowserWidget/IEventFeatureReceiver.h"
#include "platform/export.h"

#include <QDialog>
#include <QTextCharFormat>
#include <QWidget>

#include <array>
#include <list>
#include <map>
#include <string>

class QStackedWidget;
class QTextEdit;
class QComboBox;
class QtBrowserItem;
class QtButtonFactory;
class QtButtonPropertyManager;
class QtDoublePropertyManager;
class QtEnumEditorFactory;
class QtEnumPropertyManager;
class QtGroupPropertyManager;
class QtIntPropertyManager;
class QtLineEditFactory;
class QtProperty;
class QtSliderSpinBoxFactory;
class QtSpinBoxFactory;
class QtStringPropertyManager;
class QtTreePropertyBrowser;

class VZ_EXPORT FeatureDialog : public QDialog {
    Q_OBJECT
public:
    explicit FeatureDialog(QWidget* parent);

Q_SIGNALS:
    void dialogIsClosing();
    void dialogIsClosed();

public Q_SLOTS:
    void onCloseDialog();

protected:
    void closeEvent(QCloseEvent* event) override;
};

class VZ_EXPORT CameraFeatureWidget : public QWidget {
    Q_OBJECT
public:
    // One level's tree with its managers and factories.
    struct Level {
        QtTreePropertyBrowser* browser = nullptr;
        QtButtonPropertyManager* buttons = nullptr;
        QtIntPropertyManager* ints = nullptr;
        QtStringPropertyManager* strings = nullptr;
        QtEnumPropertyManager* enums = nullptr;
        QtGroupPropertyManager* groups = nullptr;
        QtDoublePropertyManager* doubles = nullptr;
        QtSpinBoxFactory* spinBoxes = nullptr;
        QtLineEditFactory* lineEdits = nullptr;
        QtButtonFactory* buttonFactory = nullptr;
        QtEnumEditorFactory* enumEditors = nullptr;
        QtSliderSpinBoxFactory* sliders = nullptr;
    };

    CameraFeatureWidget(IEventFeatureReceiver* receiver, int x, int y, TYPE_LEVEL level,
                        QWidget* parent);
    ~CameraFeatureWidget() override;

    void addCategory(std::string name, TYPE_LEVEL level);
    void addSubCategory(std::string parent, std::string name, TYPE_LEVEL level);
    void addCommandFeature(std::string category, std::string name, std::string caption,
                           TYPE_LEVEL level, TYPE_SELECTOR selector);
    void addIntFeature(std::string category, std::string name, int value, int minimum, int maximum,
                       int step, TYPE_LEVEL level, bool readOnly, bool modify,
                       TYPE_SELECTOR selector);
    // `hexadecimal` (when the row is added): shown as "0x00FF", typed in decimal or with "0x".
    // An overload, so that programs built against the form above keep the name they call.
    void addIntFeature(std::string category, std::string name, int value, int minimum, int maximum,
                       int step, TYPE_LEVEL level, bool readOnly, bool modify,
                       TYPE_SELECTOR selector, bool hexadecimal);
    void addDoubleFeature(std::string category, std::string name, double value, double minimum,
                          double maximum, double increment, TYPE_LEVEL level,
                          TYPE_SLIDER sliderType, bool readOnly, bool modify,
                          TYPE_SELECTOR selector);
    void addStringFeature(std::string category, std::string name, std::string value,
                          TYPE_LEVEL level, bool readOnly, bool modify, TYPE_ADDRESS addressType,
                          TYPE_SELECTOR selector);
    void addEnumFeature(std::string category, std::string name, int index,
                        std::list<std::string> entries, TYPE_LEVEL level, bool readOnly,
                        bool modify, bool isBoolean, TYPE_SELECTOR selector);

    // Once per widget, after the first fill; a second call doubles every report.
    void connectFeatureSignals();
    void setNumberOfSteps(int steps) { numberOfSteps = steps; }
    int getStepSlider() const { return numberOfSteps; }
    void showFeatureDialog();
    bool isDialogVisible() const { return dialogVisible; }
    // Hides the window and keeps the rows.
    void hideFeatureDialog();
    void setToolTipText(std::string title, std::string text);
    // Sets every row's read-only state; names missing from the map are added as writable.
    void modifyFeatureStates(std::map<std::string, bool>& states);

    FeatureDialog* featureDialog() const { return dialog; }
    const Level& level(int index) const { return levels_.at(index); }
    QComboBox* visibilityCombo() const { return visibility_; }
    QTextEdit* descriptionPane() const { return description_; }
    int shownLevel() const { return currentLevel; }

    bool loading = false;

Q_SIGNALS:
    void showDialog();

public Q_SLOTS:
    void onShowDialog();
    void onCloseDialog();
    void onIntValueChanged(QtProperty* property, int val);
    void onDoubleValueChanged(QtProperty* property, double val);
    void onEnumValueChanged(QtProperty* property, int val);
    void onStringValueChanged(QtProperty* property, QString val);
    void onButtonPressed(QtProperty* property);
    void currentLevelChanged(int index);
    void currentItemChanged(QtBrowserItem* pItem);
    void closeDialog();
    void expandLevels(bool checked);
    void compressLevels(bool checked);
    void onPopup();

private:
    Level* levelOf(TYPE_LEVEL level);
    QtProperty* attach(Level& tree, const std::string& category, QtProperty* row);

    FeatureDialog* dialog = nullptr;
    QStackedWidget* stack_ = nullptr;
    QTextEdit* description_ = nullptr;
    QComboBox* visibility_ = nullptr;
    QTextCharFormat baseFormat_;
    std::array<Level, 3> levels_;
    IEventFeatureReceiver* receiver = nullptr;
    int currentLevel = 0;
    int numberOfSteps = 1000;
    bool intChangeInProgress = false;
    bool dialogVisible = false;
};
