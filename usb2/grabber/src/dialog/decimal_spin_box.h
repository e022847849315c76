#pragma once
// A spin box whose integer value counts hundredths, shown and typed with two decimals.
#include <QSpinBox>

class QDoubleValidator;

class DecimalSpinBox : public QSpinBox {
public:
    explicit DecimalSpinBox(QWidget* parent = nullptr);
    ~DecimalSpinBox() override;
    // The bounds typed text must keep, in whole units.
    void setValidatorRange(double bottom, double top);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;

private:
    QDoubleValidator* validator_;
};
