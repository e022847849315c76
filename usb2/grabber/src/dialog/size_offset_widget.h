/*
 * Declares a page that stages edits without writing them to the board. The owner loads ranges and
 * values first, runs the checks when the user confirms, and then fetches the values to write.
 */
#pragma once
// The "Display" page: image width, height and offsets, each a slider and a spin box holding one
// value; odd widths and odd x offsets are refused before the dialog writes them.
#include <QWidget>

class QFrame;
class QSlider;
class QSpinBox;

namespace usb2grabber {
struct FgBoardState;
}

class SizeOffsetWidget : public QWidget {
    Q_OBJECT
public:
    SizeOffsetWidget(usb2grabber::FgBoardState* state, QWidget* parent, const char* name,
                     Qt::WindowFlags flags = {});

public slots:
    void setSpinBoxYOffset(int v);
    int getActiveCameraWidth();
    int getActiveCameraHeight();
    int getActiveCameraXOffset();
    int getActiveCameraYOffset();
    int getActiveCameraMaxWidth();
    int getActiveCameraMaxHeight();
    void setParameterBreite(int min, int max, int step, int value);
    void setParameterHoehe(int min, int max, int step, int value);
    void setParameterXOffset(int min, int max, int step, int value);
    void setParameterYOffset(int min, int max, int step, int value);
    int getParameterBreite();
    int getParameterHoehe();
    int getParameterXOffset();
    int getParameterYOffset();
    // Not a plain query: on refusal this and checkXOffset() show a message and reset their row.
    bool checkWidth();
    bool checkXOffset();
    bool checkHeight();

private slots:
    void setSpinBoxbreite(int v);
    void setSpinBoxhoehe(int v);
    void setSpinBoxXOffset(int v);

private:
    // Two views of one value, set together. Copying a Row copies pointers, not widgets.
    struct Row {
        QSpinBox* spin;
        QSlider* slider;
    };
    Row makeRow(int index, const char* label, const char* text, const char* slider,
                const char* frame, const char* spin, int pageStep);
    static void setRange(const Row& r, int min, int max, int step, int value);
    // The number now visible in the spin box, or 0 if it does not parse.
    static int shown(const Row& r);

    // Borrowed from the dialog and used for board reads alone.
    usb2grabber::FgBoardState* state_;
    Row width_, height_, xOffset_, yOffset_;
};
