// The property managers: each row's data, its rules and the change signals.
#include "propertyeditor/managers.h"

#include "number_boxes.h"

#include <algorithm>

// Each manager deletes its properties while its own data still exists.
QtGroupPropertyManager::~QtGroupPropertyManager() {
    // Keeps each row's data in a map from property to record and announces what changes. A setter
    // looks up the record, returns silently for an unknown property, stores the new data and then
    // emits, so a slot that reads the manager back sees the new state. propertyChanged goes out
    // where the row's text may differ, while the typed signals carry the new data to editors. The
    // integer and double managers share the templates below for clamping, ranges and steps;
    // strings are checked against a pattern and enumerations against their list of names.
    clear();
}
QtButtonPropertyManager::~QtButtonPropertyManager() {
    clear();
}
// The base destructor deletes leftover properties too, but by then data_ is destroyed and virtual
// calls no longer reach this class.
QtIntPropertyManager::~QtIntPropertyManager() {
    clear();
}
QtDoublePropertyManager::~QtDoublePropertyManager() {
    clear();
}
QtStringPropertyManager::~QtStringPropertyManager() {
    clear();
}
QtEnumPropertyManager::~QtEnumPropertyManager() {
    clear();
}

// --- the number rules the integer and double managers share

namespace {

// A value is clamped into the row's range; a range that moves past the value takes it along.
// Each change emits its signals once; a property the manager does not hold changes nothing.
template <class Manager, class Hash, class T>
void setNumberValue(Manager* manager, Hash& data, QtProperty* p, T value) {
    auto it = data.find(p);
    if (it == data.end())
        return;
    // The comparison uses the clamped value: in a range of 0 to 10, setting 15 over 4 stores and
    // signals 10, and setting 15 again finds 10 already there and emits nothing.
    value = std::clamp(value, it->minimum, it->maximum);
    if (it->value == value)
        return;
    it->value = value;
    emit manager->propertyChanged(p);
    emit manager->valueChanged(p, value);
}

template <class Manager, class Hash, class T>
void applyNumberRange(Manager* manager, Hash& data, QtProperty* p, T minimum, T maximum) {
    // `minimum` must not exceed `maximum`, as std::clamp is undefined for a reversed pair. The two
    // setters below and setRange order the pair before it gets here.
    auto it = data.find(p);
    if (it == data.end() || (it->minimum == minimum && it->maximum == maximum))
        return;
    const T old = it->value;
    it->minimum = minimum;
    it->maximum = maximum;
    it->value = std::clamp(old, minimum, maximum);
    // The range is announced before the value so that an open spin box already has the new limits
    // when the value arrives. Going from 0..10 with value 4 to 20..30 stores 20; a box still
    // limited to 10 would show 10.
    emit manager->rangeChanged(p, minimum, maximum);
    // The row shows its value and not its limits, so a range that leaves the value alone does not
    // emit propertyChanged.
    if (it->value != old) {
        emit manager->propertyChanged(p);
        emit manager->valueChanged(p, it->value);
    }
}

template <class Manager, class Hash, class T>
void setNumberMinimum(Manager* manager, Hash& data, QtProperty* p, T minimum) {
    // A minimum above the maximum pushes the maximum up: 0..10 with minimum 20 becomes 20..20, and
    // the value follows to 20.
    if (data.contains(p))
        applyNumberRange(manager, data, p, minimum, std::max(minimum, data[p].maximum));
}

template <class Manager, class Hash, class T>
void setNumberMaximum(Manager* manager, Hash& data, QtProperty* p, T maximum) {
    // The mirror case: 0..10 with maximum -5 becomes -5..-5, as the minimum is pulled down.
    if (data.contains(p))
        applyNumberRange(manager, data, p, std::min(maximum, data[p].minimum), maximum);
}

template <class Manager, class Hash, class T>
void setNumberStep(Manager* manager, Hash& data, QtProperty* p, T step) {
    auto it = data.find(p);
    // A negative step counts as 0, so -3 on a row whose step is 0 changes nothing and emits
    // nothing.
    step = std::max(step, T(0));
    if (it == data.end() || it->singleStep == step)
        return;
    it->singleStep = step;
    emit manager->singleStepChanged(p, step);
}

} // namespace

// --- integers

int QtIntPropertyManager::value(const QtProperty* p) const {
    // For a property without a record, value() yields a default Data and does not insert one, so
    // the getters return Data's defaults.
    return data_.value(p).value;
}
int QtIntPropertyManager::minimum(const QtProperty* p) const {
    return data_.value(p).minimum;
}
int QtIntPropertyManager::maximum(const QtProperty* p) const {
    return data_.value(p).maximum;
}
int QtIntPropertyManager::singleStep(const QtProperty* p) const {
    return data_.value(p).singleStep;
}

int QtIntPropertyManager::displayBase(const QtProperty* p) const {
    return data_.value(p).hexadecimal ? 16 : 10;
}

void QtIntPropertyManager::setDisplayBase(QtProperty* p, int base) {
    auto it = data_.find(p);
    // Any base other than 16 counts as decimal; asking for 8 on a decimal row changes nothing.
    if (it == data_.end() || it->hexadecimal == (base == 16))
        return;
    it->hexadecimal = base == 16;
    // The number is the same and just its text differs, hence no valueChanged.
    emit propertyChanged(p);
}

QString QtIntPropertyManager::valueText(const QtProperty* p) const {
    auto it = data_.constFind(p);
    if (it == data_.constEnd())
        return {};
    // 255 reads 255 in decimal and 0x00FF in hexadecimal; -1 reads -0x0001.
    return it->hexadecimal ? propertyeditor::hexNumberText(it->value) : QString::number(it->value);
}

void QtIntPropertyManager::initializeProperty(QtProperty* p) {
    // Until this record exists the setters ignore the property. Calling it again would reset the
    // row to the defaults without a signal.
    data_[p] = Data();
}

void QtIntPropertyManager::setValue(QtProperty* p, int value) {
    setNumberValue(this, data_, p, value);
}

void QtIntPropertyManager::applyRange(QtProperty* p, int minimum, int maximum) {
    // Passes the pair on unsorted, so the caller has to order it.
    applyNumberRange(this, data_, p, minimum, maximum);
}

void QtIntPropertyManager::setMinimum(QtProperty* p, int minimum) {
    setNumberMinimum(this, data_, p, minimum);
}

void QtIntPropertyManager::setMaximum(QtProperty* p, int maximum) {
    setNumberMaximum(this, data_, p, maximum);
}

void QtIntPropertyManager::setRange(QtProperty* p, int minimum, int maximum) {
    // Limits given in reverse are swapped: (10, 0) means 0..10. setMinimum and setMaximum move the
    // other limit instead.
    applyRange(p, std::min(minimum, maximum), std::max(minimum, maximum));
}

void QtIntPropertyManager::setSingleStep(QtProperty* p, int step) {
    setNumberStep(this, data_, p, step);
}

// --- doubles

double QtDoublePropertyManager::value(const QtProperty* p) const {
    return data_.value(p).value;
}
double QtDoublePropertyManager::minimum(const QtProperty* p) const {
    return data_.value(p).minimum;
}
double QtDoublePropertyManager::maximum(const QtProperty* p) const {
    return data_.value(p).maximum;
}
double QtDoublePropertyManager::singleStep(const QtProperty* p) const {
    return data_.value(p).singleStep;
}
int QtDoublePropertyManager::decimals(const QtProperty* p) const {
    return data_.value(p).decimals;
}
int QtDoublePropertyManager::sliderStep(const QtProperty* p) const {
    // Unlike the getters above, an unknown property gives 0 here, whatever default Data holds.
    return data_.contains(p) ? data_[p].sliderSteps : 0;
}
int QtDoublePropertyManager::sliderType(const QtProperty* p) const {
    return data_.contains(p) ? data_[p].sliderType : 0;
}

QString QtDoublePropertyManager::valueText(const QtProperty* p) const {
    if (!data_.contains(p))
        return {};
    // As the row's editor shows it: the user's decimal separator.
    return propertyeditor::numberLocale().toString(data_[p].value, 'f', data_[p].decimals);
}

void QtDoublePropertyManager::initializeProperty(QtProperty* p) {
    data_[p] = Data();
}

void QtDoublePropertyManager::setValue(QtProperty* p, double value) {
    setNumberValue(this, data_, p, value);
}

void QtDoublePropertyManager::applyRange(QtProperty* p, double minimum, double maximum) {
    applyNumberRange(this, data_, p, minimum, maximum);
}

void QtDoublePropertyManager::setMinimum(QtProperty* p, double minimum) {
    setNumberMinimum(this, data_, p, minimum);
}

void QtDoublePropertyManager::setMaximum(QtProperty* p, double maximum) {
    setNumberMaximum(this, data_, p, maximum);
}

void QtDoublePropertyManager::setRange(QtProperty* p, double minimum, double maximum) {
    applyRange(p, std::min(minimum, maximum), std::max(minimum, maximum));
}

void QtDoublePropertyManager::setSingleStep(QtProperty* p, double step) {
    setNumberStep(this, data_, p, step);
}

void QtDoublePropertyManager::setSliderStep(QtProperty* p, int step) {
    auto it = data_.find(p);
    // The count of slider steps is not negative; 0 leaves the slider with its first position
    // alone. The row's text does not depend on it, so propertyChanged is not emitted.
    step = std::max(step, 0);
    if (it == data_.end() || it->sliderSteps == step)
        return;
    it->sliderSteps = step;
    emit sliderStepChanged(p, step);
}

void QtDoublePropertyManager::setDecimals(QtProperty* p, int decimals) {
    auto it = data_.find(p);
    // Limited to 0..13, so 20 becomes 13. Decimals shape the text and not the stored value: 0.126
    // with 2 decimals reads 0.13 while value() still returns 0.126.
    decimals = std::clamp(decimals, 0, 13);
    if (it == data_.end() || it->decimals == decimals)
        return;
    it->decimals = decimals;
    emit decimalsChanged(p, decimals);
    emit propertyChanged(p);
}

void QtDoublePropertyManager::setSliderType(QtProperty* p, int type) {
    auto it = data_.find(p);
    type = std::max(type, 0);
    if (it == data_.end() || it->sliderType == type)
        return;
    it->sliderType = type;
    emit sliderTypeChanged(p, type);
}

// --- strings

QString QtStringPropertyManager::value(const QtProperty* p) const {
    return data_.value(p).value;
}
QRegularExpression QtStringPropertyManager::regExp(const QtProperty* p) const {
    return data_.value(p).pattern;
}
QString QtStringPropertyManager::inputMask(const QtProperty* p) const {
    return data_.value(p).inputMask;
}

void QtStringPropertyManager::setValue(QtProperty* p, const QString& value) {
    auto it = data_.find(p);
    if (it == data_.end() || it->value == value)
        return;
    const QRegularExpression& pattern = it->pattern;
    // The whole text has to match, not a part of it: with the pattern [0-9]+, "12" is taken and
    // "12a" refused. A refusal keeps the old value and emits nothing; an empty or invalid pattern
    // lets any text through.
    if (!pattern.pattern().isEmpty() && pattern.isValid() &&
        !QRegularExpression(QRegularExpression::anchoredPattern(pattern.pattern()))
             .match(value)
             .hasMatch())
        return;
    it->value = value;
    emit propertyChanged(p);
    emit valueChanged(p, value);
}

void QtStringPropertyManager::setRegExp(QtProperty* p, const QRegularExpression& pattern) {
    // Applies to later setValue calls; the value already held is not checked again, and no signal
    // is sent.
    auto it = data_.find(p);
    if (it != data_.end())
        it->pattern = pattern;
}

void QtStringPropertyManager::setInputMask(QtProperty* p, const QString& mask) {
    // The mask is stored for the line edit that createEditor makes; setValue does not test against
    // it.
    auto it = data_.find(p);
    if (it != data_.end())
        it->inputMask = mask;
}

// --- enumerations

int QtEnumPropertyManager::value(const QtProperty* p) const {
    return data_.value(p).value;
}
QStringList QtEnumPropertyManager::enumNames(const QtProperty* p) const {
    return data_.value(p).names;
}

QString QtEnumPropertyManager::valueText(const QtProperty* p) const {
    const Data d = data_.value(p);
    // The value is -1 while there are no names, and the row's text is then empty.
    return d.value >= 0 && d.value < d.names.size() ? d.names.at(d.value) : QString();
}

void QtEnumPropertyManager::setValue(QtProperty* p, int value) {
    auto it = data_.find(p);
    // An index outside the names is refused and not clamped as numbers are: with three names 0 to
    // 2 are taken, and 3 or a combo box's -1 changes nothing.
    if (it == data_.end() || value < 0 || value >= it->names.size() || it->value == value)
        return;
    it->value = value;
    emit propertyChanged(p);
    emit valueChanged(p, value);
}

void QtEnumPropertyManager::setEnumNames(QtProperty* p, const QStringList& names) {
    auto it = data_.find(p);
    if (it == data_.end() || it->names == names)
        return;
    it->names = names;
    // An old index could mean another name or none in the new list, so the first name is chosen,
    // or -1 for an empty list. Both fields are set before the first signal, because the editor
    // factory reads names and value together on each of them.
    it->value = names.isEmpty() ? -1 : 0;
    emit enumNamesChanged(p, names);
    emit propertyChanged(p);
    // Sent even if the index was 0 before, since the same index may now stand for a different
    // name.
    emit valueChanged(p, it->value);
}
