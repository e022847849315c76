// Property rows: tips, enabled state, values and sub-properties, and the manager that creates
// them and finds them by feature name.
#include "propertyeditor/property.h"

// Keeps property rows as a graph in which a row may sit under several parents, each link stored on
// both sides, in subs_ and parents_. Setters and link changes are announced through signals of a
// manager, which is how views follow them. Values are not held here: the property asks its manager
// for them. The manager registers the properties it creates and deletes those still registered
// when it is cleared or destroyed.
QtProperty::~QtProperty() {
    // Listeners hear of the removal while the links are still whole; the unlinking follows below.
    for (QtProperty* parent : parents_)
        parent->manager_->propertyRemoved(this, parent);
    manager_->propertyDestroyed(this);
    // Sub-properties are not deleted with their parent, they only lose it.
    for (QtProperty* sub : subs_)
        sub->parents_.removeAll(this);
    for (QtProperty* parent : parents_)
        parent->subs_.removeAll(this);
}

void QtProperty::propertyChanged() {
    emit manager_->propertyChanged(this);
}

void QtProperty::setPropertyName(const QString& name) {
    if (name_ == name)
        return;
    name_ = name;
    propertyChanged();
}

void QtProperty::setToolTip(const QString& text) {
    if (toolTip_ == text)
        return;
    toolTip_ = text;
    propertyChanged();
}

void QtProperty::setStatusTip(const QString& text) {
    if (statusTip_ == text)
        return;
    statusTip_ = text;
    propertyChanged();
}

void QtProperty::setWhatsThis(const QString& text) {
    if (whatsThis_ == text)
        return;
    whatsThis_ = text;
    propertyChanged();
}

void QtProperty::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    propertyChanged();
}

bool QtProperty::hasValue() const {
    return manager_->hasValue(this);
}

QString QtProperty::valueText() const {
    return manager_->valueText(this);
}

void QtProperty::addSubProperty(QtProperty* property) {
    insertSubProperty(property, subs_.isEmpty() ? nullptr : subs_.last());
}

void QtProperty::insertSubProperty(QtProperty* property, QtProperty* after) {
    if (property == nullptr || property == this || subs_.contains(property))
        return;
    // A property may not become its own descendant.
    QList<QtProperty*> pending{property};
    // Walks everything below the new property; meeting this one there would close a cycle.
    while (!pending.isEmpty()) {
        QtProperty* p = pending.takeFirst();
        if (p == this)
            return;
        pending += p->subs_;
    }
    // With subs a, b, c and after = b this gives 2. An unknown after gives -1 + 1 = 0, which the
    // next check tells apart from a null after, meaning first place.
    const int at = after == nullptr ? 0 : subs_.indexOf(after) + 1;
    if (after != nullptr && at == 0)
        return;
    subs_.insert(at, property);
    property->parents_.append(this);
    emit manager_->propertyInserted(property, this, after);
}

// Only detaches the property, which stays alive with its manager.
void QtProperty::removeSubProperty(QtProperty* property) {
    if (!subs_.removeOne(property))
        return;
    property->parents_.removeAll(this);
    emit manager_->propertyRemoved(property, this);
}

QtAbstractPropertyManager::QtAbstractPropertyManager(QObject* parent) : QObject(parent) {}

QtAbstractPropertyManager::~QtAbstractPropertyManager() {
    clear();
}

void QtAbstractPropertyManager::clear() const {
    auto* self = const_cast<QtAbstractPropertyManager*>(this);
    while (!self->properties_.isEmpty()) {
        QtProperty* property = *self->properties_.begin();
        // Taken out before the delete, so a listener called from the destructor no longer finds it
        // by feature name.
        self->properties_.remove(property);
        self->uninitializeProperty(property);
        delete property;
    }
}

QtProperty* QtAbstractPropertyManager::createProperty() {
    struct Row : QtProperty {
        explicit Row(QtAbstractPropertyManager* m) : QtProperty(m) {}
    };
    return new Row(this);
}

QtProperty* QtAbstractPropertyManager::addProperty(const QString& name) {
    QtProperty* property = createProperty();
    // Set directly, so no change is signalled for a row still being set up.
    property->name_ = name;
    properties_.insert(property);
    initializeProperty(property);
    return property;
}

// Linear search; if several share the name, the first one met is returned.
QtProperty* QtAbstractPropertyManager::propertyByFeatureName(const QString& name) const {
    for (QtProperty* property : properties_)
        if (property->featureName() == name)
            return property;
    return nullptr;
}
