// Where the display thread shows its buffers: the main window's display window (PvDisplayWnd of
// the vAZI windows), reached through this small interface so that the core needs no widget
// library. WindowDisplaySink adapts any window type that offers the display window's calls; the
// layer that owns the window instantiates it.
//
// The calls come from the display thread; the window must be safe to use from it.
#pragma once

#include "vazi/buffer_converter.h"

namespace tavrin {

class DisplaySink {
public:
    virtual ~DisplaySink() = default;
    // The converter whose filters the display uses.
    virtual PvBufferConverter& GetConverter() = 0;
    virtual PvResult Display(const PvBuffer& buffer, bool vsync) = 0;
    // The latest converted image, null before the first one.
    virtual PvBuffer* GetInternalBuffer() = 0;
    virtual void SetTextOverlay(const PvString& text) = 0;
};

template <class Window>
class WindowDisplaySink final : public DisplaySink {
public:
    explicit WindowDisplaySink(Window& window) : window_(window) {}

    PvBufferConverter& GetConverter() override { return window_.GetConverter(); }
    PvResult Display(const PvBuffer& buffer, bool vsync) override {
        return window_.Display(buffer, vsync);
    }
    PvBuffer* GetInternalBuffer() override { return window_.GetInternalBuffer(); }
    void SetTextOverlay(const PvString& text) override { window_.SetTextOverlay(text); }

private:
    Window& window_;
};

} // namespace tavrin
