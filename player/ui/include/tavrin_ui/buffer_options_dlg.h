// "Buffer Options": how many buffers the pipeline keeps, their default size, auto-resizing.
#pragma once

#include "tavrin/buffer_options.h"
#include "tavrin_ui/dialog.h"

#include <functional>

namespace tavrin {

// What the dialog needs of the player.
struct BufferOptionsPlayer {
    std::function<bool()> needsApply = [] { return true; };
    std::function<bool()> isStreamOpen = [] { return false; };
    std::function<PvResult()> applyBufferOptions = [] { return PvResult(23); };
};

class BufferOptionsDlg : public TavrinDialog {
public:
    enum {
        IDD = 144,
        IDC_COUNT = 1181,
        IDC_COUNT_HELP = 1196,
        IDC_SIZE = 1177,
        IDC_SIZE_HELP = 1197,
        IDC_AUTO_RESIZE = 1195,
        IDC_AUTO_RESIZE_HELP = 1198,
        IDOK = 1,
        IDCANCEL = 2,
    };

    BufferOptionsDlg(BufferOptions& options, BufferOptionsPlayer player, QWidget* parent = nullptr,
                     IPrompt* prompt = nullptr);
    bool OnOK();

    // A "%d" read of a field: false for no number or a negative one.
    static bool ParseCount(const QString& text, std::uint32_t& value);

private:
    BufferOptions& options_;
    BufferOptionsPlayer player_;
};

} // namespace tavrin
