// Editor factories of the tree editor. Every factory gives a read-only row a QLabel named "QLabel"
// (its value text; a command row's status tip) and otherwise a named editor that commits when
// editing finishes (Enter, focus loss, slider release), not on every keystroke.
//
// Threads: GUI thread only. The tree owns the editors a factory creates.
#pragma once

#include "propertyeditor/managers.h"

#include <QMap>
#include <QPointer>

#include <functional>

class QLabel;
class QtSliderEdit;

// Makes the label a read-only row shows.
VZ_EXPORT QLabel* createReadOnlyLabel(const QString& text, QWidget* parent);

class VZ_EXPORT QtSpinBoxFactory : public QtAbstractEditorFactory<QtIntPropertyManager> {
    Q_OBJECT
public:
    explicit QtSpinBoxFactory(QObject* parent = nullptr) : QtAbstractEditorFactory(parent) {}

protected:
    void connectPropertyManager(QtIntPropertyManager* manager) override;
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property,
                          QWidget* parent) override;

private Q_SLOTS:
    void editingFinished();

private:
    void forEachEditor(QtProperty* property, const std::function<void(QWidget*)>& update);
    QMap<QWidget*, QtProperty*> editors_;
};

class VZ_EXPORT QtLineEditFactory : public QtAbstractEditorFactory<QtStringPropertyManager> {
    Q_OBJECT
public:
    explicit QtLineEditFactory(QObject* parent = nullptr) : QtAbstractEditorFactory(parent) {}

protected:
    void connectPropertyManager(QtStringPropertyManager* manager) override;
    QWidget* createEditor(QtStringPropertyManager* manager, QtProperty* property,
                          QWidget* parent) override;

private Q_SLOTS:
    void editingFinished();

private:
    QMap<QWidget*, QtProperty*> editors_;
};

class VZ_EXPORT QtEnumEditorFactory : public QtAbstractEditorFactory<QtEnumPropertyManager> {
    Q_OBJECT
public:
    explicit QtEnumEditorFactory(QObject* parent = nullptr) : QtAbstractEditorFactory(parent) {}

protected:
    void connectPropertyManager(QtEnumPropertyManager* manager) override;
    QWidget* createEditor(QtEnumPropertyManager* manager, QtProperty* property,
                          QWidget* parent) override;

private:
    QMap<QWidget*, QtProperty*> editors_;
};

// Command rows: a push button captioned with the row's status tip. An open button keeps the
// caption it was created with.
class VZ_EXPORT QtButtonFactory : public QtAbstractEditorFactory<QtButtonPropertyManager> {
    Q_OBJECT
public:
    explicit QtButtonFactory(QObject* parent = nullptr) : QtAbstractEditorFactory(parent) {}

protected:
    QWidget* createEditor(QtButtonPropertyManager* manager, QtProperty* property,
                          QWidget* parent) override;

private Q_SLOTS:
    void pressed();

private:
    QPointer<QtButtonPropertyManager> manager_;
    QtProperty* property_ = nullptr;
};

// Double rows: a QtSliderEdit with the row's slider steps and type. An open edit keeps the value
// and limits it was created with.
class VZ_EXPORT QtSliderSpinBoxFactory : public QtAbstractEditorFactory<QtDoublePropertyManager> {
    Q_OBJECT
public:
    explicit QtSliderSpinBoxFactory(QObject* parent = nullptr) : QtAbstractEditorFactory(parent) {}

    QtSliderEdit* currentEdit() const { return edit_; }

protected:
    QWidget* createEditor(QtDoublePropertyManager* manager, QtProperty* property,
                          QWidget* parent) override;

private Q_SLOTS:
    void slotSetValue(double value);
    void onDestroyed(QObject* object);

private:
    QtSliderEdit* edit_ = nullptr;
    QPointer<QtDoublePropertyManager> manager_;
    QtProperty* property_ = nullptr;
};
