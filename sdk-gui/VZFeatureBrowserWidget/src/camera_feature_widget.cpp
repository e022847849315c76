// The camera feature window: its feature tree and editors, level chooser and description.
#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"

#include "platform/debuglog.h"
#include "propertyeditor/factories.h"
#include "propertyeditor/tree_browser.h"
#include "windowlayout/tool_window_place.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>

#include <utility>

namespace {

// Builds the feature window with three property trees, one per visibility level, in a stack where
// the level chooser picks the one shown. Rows are created in a level's managers, hung below a
// group row found by name, and found again by the same name when modified. Edits travel from a
// manager's valueChanged signal through a handler to the receiver, except while the loading flag
// is set. Groups must exist before their rows, and the signals are connected in a separate step
// after filling. Closing the dialog empties the trees and reports position and level.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

const char* const kIpv4Mask = "000.000.000.000";
const char* const kMacMask = "HH:HH:HH:HH:HH:HH";

} // namespace

// These three connections only write a log line. The real clean-up hangs on finished and
// dialogIsClosed, which CameraFeatureWidget connects to its own onCloseDialog().
FeatureDialog::FeatureDialog(QWidget* parent) : QDialog(parent) {
    connect(this, &QDialog::accepted, this, &FeatureDialog::onCloseDialog);
    connect(this, &QDialog::rejected, this, &FeatureDialog::onCloseDialog);
    connect(this, &FeatureDialog::dialogIsClosing, this, &FeatureDialog::onCloseDialog);
}

void FeatureDialog::onCloseDialog() {
    platform::debug_output("FeatureDialog::onCloseDialog\n");
}

// Runs for the title bar's close button and for close(). QDialog::closeEvent is not called, so
// reject() and finished do not follow; dialogIsClosed takes their place as the signal that
// triggers the clean-up.
void FeatureDialog::closeEvent(QCloseEvent* event) {
    emit dialogIsClosing();
    event->accept();
    emit dialogIsClosed();
}

// The widget itself is a controller that owns the managers and factories; what the user sees is
// the separate dialog. The dialog gets the caller's parent, not this widget, so the destructor has
// to delete it.
CameraFeatureWidget::CameraFeatureWidget(IEventFeatureReceiver* receiver, int x, int y,
                                         TYPE_LEVEL level, QWidget* parent)
    : QWidget(parent) {
    const QFont font("Arial", 9);
    dialog = new FeatureDialog(parent);
    dialog->setFont(font);
    // CustomizeWindowHint turns off the default title bar buttons, which leaves the title and the
    // close button.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                           Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    dialog->setWindowTitle("Camera Features");
    // Converts the level to an index from 0 to 2: Guru 3 becomes 2, and out-of-range numbers such
    // as 0 or 7 end at 0 and 2.
    currentLevel = std::clamp(int(level) - 1, 0, 2);
    auto* grid = new QGridLayout(dialog);

    auto* top = new QHBoxLayout;
    auto* expand = new QPushButton(dialog);
    expand->setIcon(QIcon("://images/plus_add_green.png"));
    expand->setIconSize(QSize(32, 32));
    expand->setFixedWidth(48);
    connect(expand, &QPushButton::clicked, this, &CameraFeatureWidget::expandLevels);
    auto* collapse = new QPushButton(dialog);
    collapse->setIcon(QIcon("://images/minus_remove_green.png"));
    collapse->setIconSize(QSize(32, 32));
    collapse->setFixedWidth(48);
    connect(collapse, &QPushButton::clicked, this, &CameraFeatureWidget::compressLevels);
    auto* label = new QLabel("Visibility", dialog);
    label->setWordWrap(true);
    label->setFixedWidth(60);
    visibility_ = new QComboBox(dialog);
    visibility_->addItems({"Beginner", "Expert", "Guru"});
    // Set before the connection below, so the first selection does not call currentLevelChanged()
    // while the stack does not exist yet.
    visibility_->setCurrentIndex(currentLevel);
    visibility_->setFixedWidth(150);
    connect(visibility_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CameraFeatureWidget::currentLevelChanged);
    // Return in a row's editor commits the value and must not press these in passing (a
    // dialog's push buttons take Return by default).
    for (QPushButton* button : {expand, collapse}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    top->addWidget(expand, 1);
    top->addWidget(collapse, 1);
    top->addWidget(label, 1);
    top->addWidget(visibility_, 1);
    top->setAlignment(Qt::AlignLeft);
    top->addStretch(1);
    grid->addLayout(top, 0, 0);

    stack_ = new QStackedWidget(dialog);
    // Each level has its own managers, so the same feature name can have a row in all three trees
    // and a lookup finds the one of the level asked for.
    for (Level& tree : levels_) {
        tree.buttons = new QtButtonPropertyManager(this);
        tree.buttons->setObjectName("QtButtonPropertyManager");
        tree.ints = new QtIntPropertyManager(this);
        tree.ints->setObjectName("QtIntPropertyManager");
        tree.strings = new QtStringPropertyManager(this);
        tree.strings->setObjectName("QtStringPropertyManager");
        tree.enums = new QtEnumPropertyManager(this);
        tree.enums->setObjectName("QtEnumPropertyManager");
        tree.groups = new QtGroupPropertyManager(this);
        tree.groups->setObjectName("QtGroupPropertyManager");
        tree.doubles = new QtDoublePropertyManager(this);
        tree.doubles->setObjectName("QtDoublePropertyManager");
        tree.spinBoxes = new QtSpinBoxFactory(this);
        tree.spinBoxes->setObjectName("QtSpinBoxFactory");
        tree.lineEdits = new QtLineEditFactory(this);
        tree.lineEdits->setObjectName("QtLineEditFactory");
        tree.buttonFactory = new QtButtonFactory(this);
        tree.buttonFactory->setObjectName("QtButtonFactory");
        tree.enumEditors = new QtEnumEditorFactory(this);
        tree.enumEditors->setObjectName("QtEnumEditorFactory");
        tree.sliders = new QtSliderSpinBoxFactory(this);
        tree.sliders->setObjectName("QtSliderSpinBoxFactory");
        tree.browser = new QtTreePropertyBrowser(stack_);
        tree.browser->setFont(font);
        tree.browser->setObjectName("PropertyBrowser");
        // A factory supplies the editor for a manager's rows. Groups get none, so category rows
        // have no editor.
        tree.browser->setFactoryForManager(tree.ints, tree.spinBoxes);
        tree.browser->setFactoryForManager(tree.strings, tree.lineEdits);
        tree.browser->setFactoryForManager(tree.enums, tree.enumEditors);
        tree.browser->setFactoryForManager(tree.buttons, tree.buttonFactory);
        tree.browser->setFactoryForManager(tree.doubles, tree.sliders);
        stack_->addWidget(tree.browser);
    }

    // Queued, so a request made while the tree is being filled is carried out from the event loop
    // after the filling is done.
    connect(this, &CameraFeatureWidget::showDialog, this, &CameraFeatureWidget::onShowDialog,
            Qt::QueuedConnection);
    // Covers endings through accept() or reject(), such as Escape. Queued, so the trees are
    // emptied after the dialog has finished its own closing.
    connect(dialog, &QDialog::finished, this, &CameraFeatureWidget::onCloseDialog,
            Qt::QueuedConnection);
    // Covers closeEvent(). The direct call clears the trees and reports the position before the
    // window is hidden.
    connect(dialog, &FeatureDialog::dialogIsClosed, this, &CameraFeatureWidget::onCloseDialog,
            Qt::DirectConnection);

    grid->addWidget(stack_, 1, 0);
    stack_->setCurrentIndex(currentLevel);
    description_ = new QTextEdit(dialog);
    description_->setReadOnly(true);
    description_->setFixedHeight(200);
    grid->addWidget(description_, 2, 0);
    // Taken from the empty description as the base for its text; setToolTipText() derives the
    // heading from it.
    baseFormat_ = description_->textCursor().charFormat();
    baseFormat_.setFontPointSize(10.0);

    this->receiver = receiver;
    dialog->move(x, y);
    dialog->resize(700, 750);
}

// The receiver is dropped first, so nothing emitted during the tear-down reaches the owner. Each
// browser is cleared before its managers, so the tree lets go of the rows before they are
// destroyed.
CameraFeatureWidget::~CameraFeatureWidget() {
    platform::debug_output("~CameraFeatureWidget!\n");
    dialogVisible = false;
    receiver = nullptr;
    for (Level& tree : levels_) {
        tree.browser->clear();
        tree.doubles->clear();
        tree.ints->clear();
        tree.strings->clear();
        tree.enums->clear();
        tree.buttons->clear();
        tree.groups->clear();
    }
    // Also destroys the stack and the three browsers, which are its descendants. The managers and
    // factories are children of this widget and go afterwards.
    delete dialog;
}

// Null for a level outside 1 to 3; the add methods then return without doing anything.
CameraFeatureWidget::Level* CameraFeatureWidget::levelOf(TYPE_LEVEL level) {
    if (level < LEVEL_BEGINNER || level > LEVEL_GURU)
        return nullptr;
    return &levels_[level - 1];
}

// Uses the group without a null test, so callers must have looked the category up on the same
// level beforehand.
QtProperty* CameraFeatureWidget::attach(Level& tree, const std::string& category, QtProperty* row) {
    QtProperty* parent = tree.groups->propertyByFeatureName(qs(category));
    parent->addSubProperty(row);
    return row;
}

void CameraFeatureWidget::addCategory(std::string name, TYPE_LEVEL level) {
    Level* tree = levelOf(level);
    if (tree == nullptr)
        return;
    QtProperty* row = tree->groups->addProperty(qs(name));
    // The feature name is the key for propertyByFeatureName(). Without it neither child rows nor
    // later modifications would find this row.
    row->setFeatureName(qs(name));
    row->setReadOnly(false);
    tree->browser->addProperty(row);
}

// The parent may be a top-level category or another subcategory, since both are rows of the same
// group manager. Lookup is by name alone, not by path, so group names need to differ within a
// level.
void CameraFeatureWidget::addSubCategory(std::string parent, std::string name, TYPE_LEVEL level) {
    Level* tree = levelOf(level);
    if (tree == nullptr || tree->groups->propertyByFeatureName(qs(parent)) == nullptr)
        return;
    QtProperty* row = tree->groups->addProperty(qs(name));
    row->setFeatureName(qs(name));
    row->setReadOnly(false);
    attach(*tree, parent, row);
}

void CameraFeatureWidget::addCommandFeature(std::string category, std::string name,
                                            std::string caption, TYPE_LEVEL level,
                                            TYPE_SELECTOR selector) {
    Level* tree = levelOf(level);
    if (tree == nullptr || tree->groups->propertyByFeatureName(qs(category)) == nullptr)
        return;
    QtProperty* row = tree->buttons->addProperty(qs(name));
    row->setFeatureName(qs(name));
    row->setReadOnly(false);
    row->setSelector(selector);
    // The caption travels in the row's status tip, as the row's name must stay the feature name
    // that onButtonPressed() reports.
    row->setStatusTip(qs(caption));
    attach(*tree, category, row);
}

void CameraFeatureWidget::addIntFeature(std::string category, std::string name, int value,
                                        int minimum, int maximum, int step, TYPE_LEVEL level,
                                        bool readOnly, bool modify, TYPE_SELECTOR selector) {
    addIntFeature(std::move(category), std::move(name), value, minimum, maximum, step, level,
                  readOnly, modify, selector, false);
}

// One method creates and updates. With modify set, the row is looked up by name and an unknown
// name is ignored; category, selector and hexadecimal then have no effect.
void CameraFeatureWidget::addIntFeature(std::string category, std::string name, int value,
                                        int minimum, int maximum, int step, TYPE_LEVEL level,
                                        bool readOnly, bool modify, TYPE_SELECTOR selector,
                                        bool hexadecimal) {
    Level* tree = levelOf(level);
    if (tree == nullptr)
        return;
    QtProperty* row = nullptr;
    if (modify) {
        row = tree->ints->propertyByFeatureName(qs(name));
        if (row == nullptr)
            return;
        row->setReadOnly(readOnly);
    } else {
        if (tree->groups->propertyByFeatureName(qs(category)) == nullptr)
            return;
        row = tree->ints->addProperty(qs(name));
        row->setFeatureName(qs(name));
        row->setReadOnly(readOnly);
        row->setSelector(selector);
        // Set at creation only, so updates keep the number base.
        tree->ints->setDisplayBase(row, hexadecimal ? 16 : 10);
    }
    // Values first, then the limits: the manager keeps the value inside the final range.
    tree->ints->setValue(row, value);
    tree->ints->setMinimum(row, minimum);
    tree->ints->setMaximum(row, maximum);
    // The second call is needed because the first one still met the old limits. With an old range
    // of 0 to 100, a new value of 500 and new limits of 0 to 1000, the first call cannot get past
    // 100 and this one reaches 500.
    tree->ints->setValue(row, value);
    tree->ints->setSingleStep(row, step);
    // An updated row already hangs in the tree, so only a new one is attached, here with its value
    // and limits already set.
    if (!modify)
        attach(*tree, category, row);
}

void CameraFeatureWidget::addDoubleFeature(std::string category, std::string name, double value,
                                           double minimum, double maximum, double increment,
                                           TYPE_LEVEL level, TYPE_SLIDER sliderType, bool readOnly,
                                           bool modify, TYPE_SELECTOR selector) {
    Level* tree = levelOf(level);
    if (tree == nullptr)
        return;
    QtProperty* row = nullptr;
    if (modify) {
        row = tree->doubles->propertyByFeatureName(qs(name));
        if (row == nullptr)
            return;
        // The row carries its increment as text with six significant digits, so 0.123456789 is
        // kept as 0.123457. It is refreshed on updates because the increment can change along with
        // the limits.
        row->setWhatsThis(QString::number(increment, 'g', 6));
        row->setReadOnly(readOnly);
    } else {
        if (tree->groups->propertyByFeatureName(qs(category)) == nullptr)
            return;
        row = tree->doubles->addProperty(qs(name));
        row->setFeatureName(qs(name));
        row->setReadOnly(readOnly);
        row->setSelector(selector);
        row->setWhatsThis(QString::number(increment, 'g', 6));
        attach(*tree, category, row);
    }
    tree->doubles->setValue(row, value);
    tree->doubles->setMinimum(row, minimum);
    tree->doubles->setMaximum(row, maximum);
    tree->doubles->setValue(row, value);
    // The slider is divided by the window's step count and not by the feature's increment. The
    // count has to be set before rows are added, as the facade's fill() does.
    tree->doubles->setSliderStep(row, numberOfSteps);
    tree->doubles->setSliderType(row, sliderType);
}

void CameraFeatureWidget::addStringFeature(std::string category, std::string name,
                                           std::string value, TYPE_LEVEL level, bool readOnly,
                                           bool modify, TYPE_ADDRESS addressType,
                                           TYPE_SELECTOR selector) {
    Level* tree = levelOf(level);
    if (tree == nullptr)
        return;
    // An update touches value and read-only state alone; the input mask and address kind stay as
    // they were at creation.
    if (modify) {
        QtProperty* row = tree->strings->propertyByFeatureName(qs(name));
        if (row == nullptr)
            return;
        tree->strings->setValue(row, qs(value));
        row->setReadOnly(readOnly);
        return;
    }
    if (tree->groups->propertyByFeatureName(qs(category)) == nullptr)
        return;
    QtProperty* row = tree->strings->addProperty(qs(name));
    row->setFeatureName(qs(name));
    row->setReadOnly(readOnly);
    row->setSelector(selector);
    if (addressType == ADDRESS_IPV4)
        tree->strings->setInputMask(row, kIpv4Mask);
    else if (addressType == ADDRESS_MAC)
        tree->strings->setInputMask(row, kMacMask);
    // Stores the address kind for onStringValueChanged(), which treats any number other than 0 as
    // an address: 1 for IPv4, 2 for MAC.
    row->setWhatsThis(QString::number(int(addressType)));
    tree->strings->setValue(row, qs(value));
    attach(*tree, category, row);
}

void CameraFeatureWidget::addEnumFeature(std::string category, std::string name, int index,
                                         std::list<std::string> entries, TYPE_LEVEL level,
                                         bool readOnly, bool modify, bool isBoolean,
                                         TYPE_SELECTOR selector) {
    Level* tree = levelOf(level);
    if (tree == nullptr)
        return;
    QStringList names;
    for (const std::string& entry : entries)
        names.append(qs(entry));
    QtProperty* row = nullptr;
    if (modify) {
        row = tree->enums->propertyByFeatureName(qs(name));
        if (row == nullptr)
            return;
        row->setReadOnly(readOnly);
        // Names go in before the index, because the index refers to this list and could lie
        // outside the previous one.
        tree->enums->setEnumNames(row, names);
        tree->enums->setValue(row, index);
        row->setEnabled(!readOnly);
        row->setWhatsThis(isBoolean ? "1" : "0");
        return;
    }
    if (tree->groups->propertyByFeatureName(qs(category)) == nullptr)
        return;
    row = tree->enums->addProperty(qs(name));
    row->setFeatureName(qs(name));
    row->setReadOnly(readOnly);
    row->setSelector(selector);
    tree->enums->setEnumNames(row, names);
    tree->enums->setValue(row, index);
    // Marks rows that stand for a boolean; onEnumValueChanged() reads the mark to choose which
    // event to raise.
    row->setWhatsThis(isBoolean ? "1" : "0");
    attach(*tree, category, row);
}

// To be called once per widget, after the first filling. Qt does not merge equal connections, so
// another call would make each edit arrive twice.
void CameraFeatureWidget::connectFeatureSignals() {
    for (Level& tree : levels_) {
        connect(tree.ints, &QtIntPropertyManager::valueChanged, this,
                &CameraFeatureWidget::onIntValueChanged);
        connect(tree.strings, &QtStringPropertyManager::valueChanged, this,
                &CameraFeatureWidget::onStringValueChanged);
        connect(tree.doubles, &QtDoublePropertyManager::valueChanged, this,
                &CameraFeatureWidget::onDoubleValueChanged);
        connect(tree.enums, &QtEnumPropertyManager::valueChanged, this,
                &CameraFeatureWidget::onEnumValueChanged);
        connect(tree.buttons, &QtButtonPropertyManager::pressed, this,
                &CameraFeatureWidget::onButtonPressed);
        connect(tree.browser, &QtTreePropertyBrowser::currentItemChanged, this,
                &CameraFeatureWidget::currentItemChanged);
    }
}

void CameraFeatureWidget::showFeatureDialog() {
    // Set at once, although the window appears only when the queued slot runs. Value changes made
    // in between therefore already update the rows.
    dialogVisible = true;
    emit showDialog();
}

// Replaces the whole description with an underlined heading and the text below it. It belongs to
// the window, not to a row, so whoever calls last determines what is shown.
void CameraFeatureWidget::setToolTipText(std::string title, std::string text) {
    description_->clear();
    QTextCursor cursor = description_->textCursor();
    QTextCharFormat heading = baseFormat_;
    heading.setFontWeight(75);
    heading.setFontUnderline(true);
    heading.setFontPointSize(11.0);
    cursor.insertText(qs(title + "\r\n"), heading);
    cursor.insertText(qs(text), baseFormat_);
}

// Applies read-only states to the feature rows of all three trees, not just the visible one. Group
// rows are left out because their manager is not in the list.
void CameraFeatureWidget::modifyFeatureStates(std::map<std::string, bool>& states) {
    Level& shown = levels_[currentLevel];
    QtBrowserItem* current = shown.browser->currentItem();
    const QString currentName = current != nullptr ? current->property()->propertyName() : "";
    bool currentChanged = false;
    for (Level& tree : levels_) {
        const QtAbstractPropertyManager* managers[] = {tree.doubles, tree.ints, tree.strings,
                                                       tree.enums, tree.buttons};
        for (const QtAbstractPropertyManager* manager : managers)
            for (QtProperty* row : manager->properties()) {
                // A name missing from the map is inserted as false, so that row becomes editable
                // and the caller's map grows by the entry.
                const bool readOnly = states[row->propertyName().toStdString()];
                // Only the selected row of the visible tree can have an editor that matters here,
                // and only a real change of its state calls for replacing it.
                if (&tree == &shown && current != nullptr && row == current->property() &&
                    row->isReadOnly() != readOnly)
                    currentChanged = true;
                row->setReadOnly(readOnly);
            }
    }
    (void)currentName;
    dialog->activateWindow();
    dialog->setFocus();
    if (currentChanged) {
        // An editor already open was made for the old state, so it is removed. focusWidget() gives
        // the browser's last focused child even though the dialog has just taken the focus.
        QWidget* focus = shown.browser->focusWidget();
        // deleteLater() waits for the event loop, because this call can come from inside a signal
        // of that very editor: an edit reaches the receiver, which then updates the states.
        if (focus != nullptr && !focus->objectName().isEmpty())
            focus->deleteLater();
    }
}

void CameraFeatureWidget::onShowDialog() {
    dialogVisible = true;
    windowlayout::showToolWindow(dialog);
}

// Hides without clearing, so the rows are still there for the next showFeatureDialog(). Meanwhile
// the facade sends value changes to its records only.
void CameraFeatureWidget::hideFeatureDialog() {
    dialogVisible = false;
    dialog->hide();
}

void CameraFeatureWidget::onPopup() {
    onShowDialog();
}

// close() leads through closeEvent() to onCloseDialog() by direct calls, so the trees are empty
// and the receiver has been told by the time this returns.
void CameraFeatureWidget::closeDialog() {
    dialogVisible = false;
    dialog->close();
}

// Rows are removed but the managers and their connections stay, so the same widget can be filled
// again from the facade's records.
void CameraFeatureWidget::onCloseDialog() {
    dialogVisible = false;
    for (Level& tree : levels_) {
        tree.browser->clear();
        tree.doubles->clear();
        tree.ints->clear();
        tree.strings->clear();
        tree.enums->clear();
        tree.buttons->clear();
        tree.groups->clear();
    }
    // Comes last, so the receiver is called when the trees are already empty. The index is turned
    // back into a level, for example 2 into LEVEL_GURU 3.
    if (receiver != nullptr)
        receiver->OnFeatureDialogClosed(dialog->x(), dialog->y(), currentLevel + 1);
}

// The guard stops recursion: if the receiver's handling changes an integer row again, the nested
// signal is dropped instead of being reported as another edit.
void CameraFeatureWidget::onIntValueChanged(QtProperty* property, int val) {
    if (loading || intChangeInProgress || receiver == nullptr)
        return;
    intChangeInProgress = true;
    receiver->OnIntFeatureChanged(property->propertyName().toStdString(), std::int64_t(val));
    intChangeInProgress = false;
}

void CameraFeatureWidget::onDoubleValueChanged(QtProperty* property, double val) {
    if (loading || receiver == nullptr)
        return;
    receiver->OnDoubleFeatureChanged(property->propertyName().toStdString(), val);
}

void CameraFeatureWidget::onEnumValueChanged(QtProperty* property, int val) {
    if (loading || receiver == nullptr)
        return;
    const std::string name = property->propertyName().toStdString();
    // Boolean rows report 0 or 1 without the entry's text; other enumerations report both the text
    // and the index.
    if (property->whatsThis().toInt() != 0) {
        receiver->OnBoolFeatureChanged(name, val != 0);
        return;
    }
    const QStringList names =
        static_cast<QtEnumPropertyManager*>(property->propertyManager())->enumNames(property);
    // value() returns an empty string for an index outside the list, where operator[] would be out
    // of bounds.
    receiver->OnEnumFeatureChanged(name, names.value(val).toStdString(), val);
}

void CameraFeatureWidget::onStringValueChanged(QtProperty* property, QString val) {
    if (loading || receiver == nullptr)
        return;
    const std::string name = property->propertyName().toStdString();
    // Both kinds of text share one manager, so the number stored at creation tells them apart: "0"
    // is plain text, "1" and "2" are addresses.
    if (property->whatsThis().toInt() != 0)
        receiver->OnAddressFeatureChanged(name, val.toStdString());
    else
        receiver->OnStringFeatureChanged(name, val.toStdString());
}

void CameraFeatureWidget::onButtonPressed(QtProperty* property) {
    if (loading || receiver == nullptr)
        return;
    receiver->OnCommandFeatureExecuted(property->propertyName().toStdString());
}

// A combo box reports -1 when it has no selection; the test keeps that from becoming an index into
// levels_.
void CameraFeatureWidget::currentLevelChanged(int index) {
    if (index < 0 || index > 2)
        return;
    currentLevel = index;
    stack_->setCurrentIndex(index);
}

// Clearing a tree can leave no current item, which arrives here as null and is not a selection to
// report.
void CameraFeatureWidget::currentItemChanged(QtBrowserItem* pItem) {
    if (loading || pItem == nullptr || receiver == nullptr)
        return;
    receiver->OnFeatureSelected(pItem->property()->propertyName().toStdString());
}

// Acts on the visible tree alone; the other two keep their expansion.
void CameraFeatureWidget::expandLevels(bool) {
    levels_[currentLevel].browser->expandAllItems();
}

void CameraFeatureWidget::compressLevels(bool) {
    levels_[currentLevel].browser->collapseAllItems();
}
