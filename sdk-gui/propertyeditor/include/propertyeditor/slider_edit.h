// A slider beside a spin box for one double value. The slider maps its positions to values
// linearly or logarithmically (dense at the low end: position 0 is 0, the last position the
// maximum). The value is reported once per finished edit: slider release, an arrow key, or a
// typed entry. Only the slider's handle moves it (a click beside it, as the click that opens the
// editor may be, changes nothing), and Return or a focus loss reports only a text the user typed
// and the field takes; a refused text shows the value as it was.
#pragma once

#include "platform/export.h"

#include <QWidget>

class QDoubleSpinBox;
class QSlider;

// The position and value mappings, apart from the widget. Degenerate limits (no positions, an
// empty range, a logarithmic maximum <= 0) map to the first position and to the minimum.
struct VZ_EXPORT SliderMapping {
    int sliderMinimum = 0;
    int sliderMaximum = 1000;
    double minimum = 0;
    double maximum = 0;
    int type = 0;

    double step() const;
    double valueAt(int position) const;
    int positionOf(double value) const;
};

class VZ_EXPORT QtSliderEdit : public QWidget {
    Q_OBJECT
public:
    explicit QtSliderEdit(QWidget* parent = nullptr);

    void setSliderMinimum(int value);
    void setSliderMaximum(int value);
    void setMinimum(double value);
    void setMaximum(double value);
    void setSliderType(int type);
    void connectSignals();

    double value() const { return value_; }
    int sliderPosition() const { return position_; }
    const SliderMapping& mapping() const { return mapping_; }
    QSlider* slider() const { return slider_; }
    QDoubleSpinBox* spinBox() const { return spin_; }

public Q_SLOTS:
    void setSliderValue(int value);
    void setValue(double value);
    void editingFinished();
    void sliderReleased();

Q_SIGNALS:
    void modifyValue(double value);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    SliderMapping mapping_;
    int position_ = 0;
    double value_ = 0;
    QSlider* slider_;
    QDoubleSpinBox* spin_;
};
