// The property managers of the tree editor: groups, command buttons, integers, doubles (with the
// slider attributes of their editor), strings (with pattern and input mask) and enumerations.
// Values are kept inside each property's range; every change emits its signal once.
//
// Threads: GUI thread only.
#pragma once

#include "propertyeditor/property.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

// What an integer or double row holds: its value, kept inside [minimum, maximum], and its step.
template <class T>
struct NumberPropertyData {
    T value = 0;
    T minimum = -2147483647;
    T maximum = 2147483647;
    T singleStep = 1;
};

class VZ_EXPORT QtGroupPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtGroupPropertyManager() override;

protected:
    bool hasValue(const QtProperty*) const override { return false; }
    void initializeProperty(QtProperty*) override {}
};

// Rows that hold no value: a press of their button is all they report.
class VZ_EXPORT QtButtonPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtButtonPropertyManager() override;

Q_SIGNALS:
    void pressed(QtProperty* property);

protected:
    void initializeProperty(QtProperty*) override {}
};

class VZ_EXPORT QtIntPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtIntPropertyManager() override;

    int value(const QtProperty* property) const;
    int minimum(const QtProperty* property) const;
    int maximum(const QtProperty* property) const;
    int singleStep(const QtProperty* property) const;
    // 10, or 16 for a row shown as a hexadecimal number ("0x00FF").
    int displayBase(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, int value);
    void setMinimum(QtProperty* property, int minimum);
    void setMaximum(QtProperty* property, int maximum);
    void setRange(QtProperty* property, int minimum, int maximum);
    void setSingleStep(QtProperty* property, int step);
    // 16 shows the value in hexadecimal; any other base, decimal.
    void setDisplayBase(QtProperty* property, int base);

Q_SIGNALS:
    void valueChanged(QtProperty* property, int value);
    void rangeChanged(QtProperty* property, int minimum, int maximum);
    void singleStepChanged(QtProperty* property, int step);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override { data_.remove(property); }

private:
    // The display base lives in the row's data, not in a member of its own: the manager keeps
    // the size that programs built against this header allocate.
    struct Data : NumberPropertyData<int> {
        bool hexadecimal = false;
    };
    void applyRange(QtProperty* property, int minimum, int maximum);
    QHash<const QtProperty*, Data> data_;
};

class VZ_EXPORT QtDoublePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtDoublePropertyManager() override;

    double value(const QtProperty* property) const;
    double minimum(const QtProperty* property) const;
    double maximum(const QtProperty* property) const;
    double singleStep(const QtProperty* property) const;
    int decimals(const QtProperty* property) const;
    // Slider positions of the row's editor and its TYPE_SLIDER; 0 for a foreign property.
    int sliderStep(const QtProperty* property) const;
    int sliderType(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, double value);
    void setMinimum(QtProperty* property, double minimum);
    void setMaximum(QtProperty* property, double maximum);
    void setRange(QtProperty* property, double minimum, double maximum);
    void setSingleStep(QtProperty* property, double step);
    void setSliderStep(QtProperty* property, int step);
    void setDecimals(QtProperty* property, int decimals);
    void setSliderType(QtProperty* property, int type);

Q_SIGNALS:
    void valueChanged(QtProperty* property, double value);
    void rangeChanged(QtProperty* property, double minimum, double maximum);
    void singleStepChanged(QtProperty* property, double step);
    void sliderStepChanged(QtProperty* property, int step);
    void decimalsChanged(QtProperty* property, int decimals);
    void sliderTypeChanged(QtProperty* property, int type);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override { data_.remove(property); }

private:
    struct Data : NumberPropertyData<double> {
        int decimals = 2;
        int sliderSteps = 10;
        int sliderType = 0;
    };
    void applyRange(QtProperty* property, double minimum, double maximum);
    QHash<const QtProperty*, Data> data_;
};

class VZ_EXPORT QtStringPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtStringPropertyManager() override;

    QString value(const QtProperty* property) const;
    QRegularExpression regExp(const QtProperty* property) const;
    QString inputMask(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QString& value);
    void setRegExp(QtProperty* property, const QRegularExpression& pattern);
    void setInputMask(QtProperty* property, const QString& mask);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QString& value);

protected:
    QString valueText(const QtProperty* property) const override { return value(property); }
    void initializeProperty(QtProperty* property) override { data_[property] = Data(); }
    void uninitializeProperty(QtProperty* property) override { data_.remove(property); }

private:
    struct Data {
        QString value;
        QRegularExpression pattern;
        QString inputMask;
    };
    QHash<const QtProperty*, Data> data_;
};

class VZ_EXPORT QtEnumPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtEnumPropertyManager() override;

    // The selected entry's index, -1 while there are no entries.
    int value(const QtProperty* property) const;
    QStringList enumNames(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, int value);
    void setEnumNames(QtProperty* property, const QStringList& names);

Q_SIGNALS:
    void valueChanged(QtProperty* property, int value);
    void enumNamesChanged(QtProperty* property, const QStringList& names);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override { data_[property] = Data(); }
    void uninitializeProperty(QtProperty* property) override { data_.remove(property); }

private:
    struct Data {
        int value = -1;
        QStringList names;
    };
    QHash<const QtProperty*, Data> data_;
};
