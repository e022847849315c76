// The display window: a QWidget that shows buffers converted to BGRa8 (through its converter,
// whose filters the caller sets), scaled to fit with their aspect kept, with an optional overlay
// text. Display may be called from any thread (the display thread, typically): it converts every
// buffer into the window's back image, swaps it with the front one, and asks for a repaint at most
// at the target rate on the platform clock; an image that came between two repaints is painted a
// period later (on the GUI thread's timer), so that the window always ends on the latest image. At
// a target of 0 it neither converts nor paints. Painting happens on the GUI thread from the front
// image, so a conversion never overlaps it.
#pragma once

#include "vazi/buffer_converter.h"
#include "vazi/display_thread.h"

#include <QWidget>

#include <atomic>
#include <mutex>

class VZ_EXPORT PvDisplayWnd : public QWidget {
public:
    explicit PvDisplayWnd(QWidget* parent = nullptr);
    ~PvDisplayWnd() override;

    // `vsync` is accepted for callers that pass the display thread's setting; Qt paints in step
    // with the screen by itself.
    PvResult Display(const PvBuffer& buffer, bool vsync = false);
    // The latest converted image (BGRa8), null before the first conversion. Valid until the next
    // Display; read it on the thread that calls Display.
    PvBuffer* GetInternalBuffer();
    // Use from the thread that calls Display.
    PvBufferConverter& GetConverter() { return converter_; }
    void SetTextOverlay(const PvString& text);
    PvString GetTextOverlay() const;
    // Repaints per second at most (0: no conversion, no painting); 60 by default.
    PvResult SetTargetFPS(std::uint32_t fps);
    std::uint32_t GetTargetFPS() const { return target_fps_; }
    // Empties the window.
    void Clear();
    // Repaints asked for so far.
    std::uint64_t GetRepaintCount() const { return repaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PvBufferConverter converter_;
    PvBuffer images_[2];
    mutable std::mutex mutex_; // front index, the front image and the overlay
    int front_ = -1;           // -1: nothing to show
    QString overlay_;
    vazi::DisplayPacer pacer_;
    std::atomic<std::uint32_t> target_fps_{60};
    std::atomic<std::uint64_t> repaints_{0};
    std::atomic<bool> deferred_{false}; // a repaint of an image that was not due is on its way
};
