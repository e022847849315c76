// The tree editor's editor factories: a named editor per row that commits when editing finishes.
#include "propertyeditor/factories.h"

#include "propertyeditor/slider_edit.h"

#include "number_boxes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

// Builds the widget that edits a row and carries values both ways between it and the row's
// manager. The base template finds the manager of the property and calls the typed createEditor,
// which returns a plain label for a read-only row, or else a widget filled from the manager before
// its edits are listened to. The integer, string and enumeration factories map open editors to
// properties, so a manager's change reaches the right widget and a finished edit the right row.
// The button and slider factories remember one row, that of the editor made last. Values coming
// from a manager are set with the widget's signals blocked, so they do not return as edits.
QLabel* createReadOnlyLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("QLabel");
    return label;
}

namespace {

// Keeps `editors` free of destroyed editors.
template <class Map>
void track(QObject* owner, Map& editors, QWidget* editor, QtProperty* property) {
    // `editors` is captured by reference below, so it has to be a member of `owner`, as editors_
    // is, and not a local. When destroyed arrives the widget part of the editor is already gone;
    // the pointer serves as a key and must not be dereferenced.
    editors.insert(editor, property);
    QObject::connect(editor, &QObject::destroyed, owner,
                     [&editors, editor] { editors.remove(editor); });
}

} // namespace

// --- integers

void QtSpinBoxFactory::forEachEditor(QtProperty* property,
                                     const std::function<void(QWidget*)>& update) {
    // `update` runs inside the loop over editors_, so it must not delete an editor: the destroyed
    // handler would remove the entry under the iterator.
    for (auto it = editors_.begin(); it != editors_.end(); ++it)
        if (it.value() == property)
            update(it.key());
}

void QtSpinBoxFactory::connectPropertyManager(QtIntPropertyManager* manager) {
    connect(manager, &QtIntPropertyManager::valueChanged, this, [this](QtProperty* p, int v) {
        forEachEditor(p, [v](QWidget* w) {
            if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                // Without the block, setValue would emit valueChanged as though the user had
                // changed the number.
                const QSignalBlocker block(spin);
                spin->setValue(v);
            }
        });
    });
    connect(manager, &QtIntPropertyManager::rangeChanged, this,
            [this](QtProperty* p, int low, int high) {
                forEachEditor(p, [low, high](QWidget* w) {
                    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                        // Narrowing the range can make the spin box clamp its number and signal
                        // it. The manager sends its own valueChanged after rangeChanged, and that
                        // brings the final value.
                        const QSignalBlocker block(spin);
                        spin->setRange(low, high);
                    }
                });
            });
    connect(manager, &QtIntPropertyManager::singleStepChanged, this,
            [this](QtProperty* p, int step) {
                forEachEditor(p, [step](QWidget* w) {
                    if (auto* spin = qobject_cast<QSpinBox*>(w))
                        spin->setSingleStep(step);
                });
            });
}

QWidget* QtSpinBoxFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property,
                                        QWidget* parent) {
    if (property->isReadOnly())
        return createReadOnlyLabel(property->valueText(), parent);
    QSpinBox* spin = nullptr;
    // Base 16 needs its own box, which shows 255 as 0x00FF and reads such text back.
    if (manager->displayBase(property) == 16)
        spin = new propertyeditor::HexNumberSpinBox(parent);
    else
        spin = new propertyeditor::NumberSpinBox(parent);
    spin->setObjectName("QSpinBox");
    spin->setSingleStep(manager->singleStep(property));
    // The range goes in before the value because a spin box clamps what it is given: with
    // QSpinBox's default range of 0 to 99, a value of 500 would be cut to 99.
    spin->setRange(manager->minimum(property), manager->maximum(property));
    spin->setValue(manager->value(property));
    spin->setKeyboardTracking(false);
    connect(spin, &QSpinBox::editingFinished, this, &QtSpinBoxFactory::editingFinished);
    track(this, editors_, spin, property);
    return spin;
}

void QtSpinBoxFactory::editingFinished() {
    // sender() tells which of the open editors finished. The manager clamps the number and ignores
    // an unchanged one, so Return followed by a focus loss changes the row once.
    auto* spin = qobject_cast<QSpinBox*>(sender());
    QtProperty* property = editors_.value(spin);
    if (spin == nullptr || property == nullptr)
        return;
    if (QtIntPropertyManager* manager = propertyManager(property))
        manager->setValue(property, spin->value());
}

// --- strings

void QtLineEditFactory::connectPropertyManager(QtStringPropertyManager* manager) {
    connect(manager, &QtStringPropertyManager::valueChanged, this,
            [this](QtProperty* p, const QString& v) {
                for (auto it = editors_.begin(); it != editors_.end(); ++it)
                    if (it.value() == p)
                        if (auto* edit = qobject_cast<QLineEdit*>(it.key());
                            edit != nullptr && edit->text() != v) {
                            // Reached just when the texts differ: setText moves the cursor to the
                            // end and drops the undo history, which an edit already showing the
                            // value need not suffer.
                            const QSignalBlocker block(edit);
                            edit->setText(v);
                        }
            });
}

QWidget* QtLineEditFactory::createEditor(QtStringPropertyManager* manager, QtProperty* property,
                                         QWidget* parent) {
    if (property->isReadOnly())
        return createReadOnlyLabel(property->valueText(), parent);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName("QLineEdit");
    const QRegularExpression pattern = manager->regExp(property);
    // An empty or invalid pattern means no restriction, the same rule the manager's setValue
    // applies. The validator is a child of the edit and is deleted with it.
    if (!pattern.pattern().isEmpty() && pattern.isValid())
        edit->setValidator(new QRegularExpressionValidator(pattern, edit));
    if (!manager->inputMask(property).isEmpty())
        edit->setInputMask(manager->inputMask(property));
    edit->setText(manager->value(property));
    connect(edit, &QLineEdit::editingFinished, this, &QtLineEditFactory::editingFinished);
    track(this, editors_, edit, property);
    return edit;
}

void QtLineEditFactory::editingFinished() {
    // With a validator set, QLineEdit emits editingFinished just for acceptable text, so a
    // half-typed entry does not get here.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    QtProperty* property = editors_.value(edit);
    if (edit == nullptr || property == nullptr)
        return;
    if (QtStringPropertyManager* manager = propertyManager(property))
        manager->setValue(property, edit->text());
}

// --- enumerations

void QtEnumEditorFactory::connectPropertyManager(QtEnumPropertyManager* manager) {
    auto follow = [this, manager](QtProperty* p) {
        for (auto it = editors_.begin(); it != editors_.end(); ++it)
            if (it.value() == p)
                if (auto* combo = qobject_cast<QComboBox*>(it.key())) {
                    // Refilling moves the index: clear() sets it to -1 and the first added name to
                    // 0. Unblocked, that 0 would be written to the property before its real value
                    // is read below.
                    const QSignalBlocker block(combo);
                    if (combo->count() != manager->enumNames(p).size()) {
                        combo->clear();
                        combo->addItems(manager->enumNames(p));
                    }
                    combo->setCurrentIndex(manager->value(p));
                }
    };
    connect(manager, &QtEnumPropertyManager::valueChanged, this,
            [follow](QtProperty* p, int) { follow(p); });
    connect(manager, &QtEnumPropertyManager::enumNamesChanged, this,
            [follow](QtProperty* p, const QStringList&) { follow(p); });
}

QWidget* QtEnumEditorFactory::createEditor(QtEnumPropertyManager* manager, QtProperty* property,
                                           QWidget* parent) {
    if (property->isReadOnly())
        return createReadOnlyLabel(property->valueText(), parent);
    auto* combo = new QComboBox(parent);
    combo->setObjectName("QComboBox");
    // These settings size the box for one character instead of its longest name, so long names do
    // not widen the editor; the popup list shortens them at the right.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(1);
    combo->view()->setTextElideMode(Qt::ElideRight);
    combo->addItems(manager->enumNames(property));
    combo->setCurrentIndex(manager->value(property));
    QPointer<QtEnumPropertyManager> owner(manager);
    // Connected after the box is filled, since adding the first name already moves the index to 0
    // and would overwrite the row's value. The QPointer turns null if the manager is deleted
    // before the box.
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [owner, property](int index) {
                if (owner)
                    owner->setValue(property, index);
            });
    track(this, editors_, combo, property);
    return combo;
}

// --- commands

QWidget* QtButtonFactory::createEditor(QtButtonPropertyManager* manager, QtProperty* property,
                                       QWidget* parent) {
    if (property->isReadOnly())
        return createReadOnlyLabel(property->statusTip(), parent);
    // pressed() carries no row, so it is kept here; the next createEditor of a writable row
    // replaces it.
    manager_ = manager;
    property_ = property;
    auto* button = new QPushButton(property->statusTip(), parent);
    button->setObjectName("QPushButton");
    // Pressed by the user only: Return in another row's editor of a dialog leaves it alone.
    button->setAutoDefault(false);
    connect(button, &QPushButton::pressed, this, &QtButtonFactory::pressed);
    return button;
}

void QtButtonFactory::pressed() {
    // The row may have been deleted since the button was made. The set lookup compares pointers
    // and does not touch the property.
    if (manager_ && manager_->properties().contains(property_))
        emit manager_->pressed(property_);
}

// --- doubles

QWidget* QtSliderSpinBoxFactory::createEditor(QtDoublePropertyManager* manager,
                                              QtProperty* property, QWidget* parent) {
    if (property->isReadOnly())
        return createReadOnlyLabel(property->valueText(), parent);
    auto* edit = new QtSliderEdit(parent);
    edit->setObjectName("QtSliderEdit");
    edit_ = edit;
    manager_ = manager;
    property_ = property;
    // Mapping type and limits come before the value, which is placed on the slider by them.
    // Positions run from 0 to sliderStep: with 100 steps over 0 to 50, a linear slider moves 0.5
    // per position.
    edit->setSliderType(manager->sliderType(property));
    edit->setMinimum(manager->minimum(property));
    edit->setMaximum(manager->maximum(property));
    edit->setSliderMinimum(0);
    edit->setSliderMaximum(manager->sliderStep(property));
    edit->setValue(manager->value(property));
    edit->connectSignals();
    // Connected last, so that setting up the editor cannot write to the manager.
    connect(edit, &QtSliderEdit::modifyValue, this, &QtSliderSpinBoxFactory::slotSetValue);
    connect(edit, &QObject::destroyed, this, &QtSliderSpinBoxFactory::onDestroyed);
    return edit;
}

void QtSliderSpinBoxFactory::slotSetValue(double value) {
    if (manager_ && manager_->properties().contains(property_))
        manager_->setValue(property_, value);
}

void QtSliderSpinBoxFactory::onDestroyed(QObject* object) {
    // A new editor may exist before the old one is deleted. The late signal of the old one then
    // does not match, and the new row stays remembered.
    if (object == edit_) {
        edit_ = nullptr;
        property_ = nullptr;
    }
}
