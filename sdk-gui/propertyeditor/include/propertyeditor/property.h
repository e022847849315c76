// Rows of the tree property editor: a property (name, tips, sub-properties, the feature tree's
// lookup name, selector role and read-only flag), the manager that creates, holds and values its
// properties, and the editor factories that make a row's editor widget.
//
// Threads: GUI thread only. Ownership: a manager owns its properties and deletes them in clear()
// and in its destructor; a property does not own its sub-properties.
#pragma once

#include "platform/export.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QWidget;
class QtAbstractPropertyManager;

class VZ_EXPORT QtProperty {
public:
    virtual ~QtProperty();
    QtProperty(const QtProperty&) = delete;
    QtProperty& operator=(const QtProperty&) = delete;

    QList<QtProperty*> subProperties() const { return subs_; }
    QtAbstractPropertyManager* propertyManager() const { return manager_; }

    QString propertyName() const { return name_; }
    void setPropertyName(const QString& name);
    QString toolTip() const { return toolTip_; }
    void setToolTip(const QString& text);
    QString statusTip() const { return statusTip_; }
    void setStatusTip(const QString& text);
    QString whatsThis() const { return whatsThis_; }
    void setWhatsThis(const QString& text);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // The feature tree finds rows by this name; setting it or the two below does not count as a
    // change of the row.
    QString featureName() const { return featureName_; }
    void setFeatureName(const QString& name) { featureName_ = name; }
    int selector() const { return selector_; }
    void setSelector(int selector) { selector_ = selector; }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    bool hasValue() const;
    QString valueText() const;

    void addSubProperty(QtProperty* property);
    void insertSubProperty(QtProperty* property, QtProperty* after);
    void removeSubProperty(QtProperty* property);

protected:
    explicit QtProperty(QtAbstractPropertyManager* manager) : manager_(manager) {}
    void propertyChanged();

private:
    friend class QtAbstractPropertyManager;

    QtAbstractPropertyManager* manager_;
    QList<QtProperty*> parents_;
    QList<QtProperty*> subs_;
    QString name_, toolTip_, statusTip_, whatsThis_, featureName_;
    bool enabled_ = true;
    int selector_ = -1;
    bool readOnly_ = false;
};

class VZ_EXPORT QtAbstractPropertyManager : public QObject {
    Q_OBJECT
public:
    explicit QtAbstractPropertyManager(QObject* parent = nullptr);
    ~QtAbstractPropertyManager() override;

    QSet<QtProperty*> properties() const { return properties_; }
    // Deletes every property of the manager.
    void clear() const;
    QtProperty* addProperty(const QString& name = QString());
    // The first property whose featureName is `name`, or null.
    QtProperty* propertyByFeatureName(const QString& name) const;

Q_SIGNALS:
    void propertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void propertyChanged(QtProperty* property);
    void propertyRemoved(QtProperty* property, QtProperty* parent);
    void propertyDestroyed(QtProperty* property);

protected:
    friend class QtProperty;
    virtual bool hasValue(const QtProperty*) const { return true; }
    virtual QString valueText(const QtProperty*) const { return {}; }
    virtual void initializeProperty(QtProperty* property) = 0;
    virtual void uninitializeProperty(QtProperty*) {}
    virtual QtProperty* createProperty();

private:
    QSet<QtProperty*> properties_;
};

// The untyped side of a factory, as the tree browser sees it.
class VZ_EXPORT QtAbstractEditorFactoryBase : public QObject {
    Q_OBJECT
public:
    virtual QWidget* createEditor(QtProperty* property, QWidget* parent) = 0;

protected:
    explicit QtAbstractEditorFactoryBase(QObject* parent = nullptr) : QObject(parent) {}
};

template <class PropertyManager>
class QtAbstractEditorFactory : public QtAbstractEditorFactoryBase {
public:
    explicit QtAbstractEditorFactory(QObject* parent) : QtAbstractEditorFactoryBase(parent) {}

    QWidget* createEditor(QtProperty* property, QWidget* parent) override {
        for (PropertyManager* manager : managers_)
            if (manager == property->propertyManager())
                return createEditor(manager, property, parent);
        return nullptr;
    }
    void addPropertyManager(PropertyManager* manager) {
        if (managers_.contains(manager))
            return;
        managers_.insert(manager);
        connectPropertyManager(manager);
        QObject::connect(manager, &QObject::destroyed, this,
                         [this, manager] { managers_.remove(manager); });
    }
    QSet<PropertyManager*> propertyManagers() const { return managers_; }
    PropertyManager* propertyManager(QtProperty* property) const {
        for (PropertyManager* manager : managers_)
            if (manager == property->propertyManager())
                return manager;
        return nullptr;
    }

protected:
    virtual void connectPropertyManager(PropertyManager*) {}
    virtual QWidget* createEditor(PropertyManager* manager, QtProperty* property,
                                  QWidget* parent) = 0;

private:
    QSet<PropertyManager*> managers_;
};

Q_DECLARE_METATYPE(QtProperty*)
