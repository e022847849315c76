// The status text from its figures, with decode times by codec, and the player's current text.
#include "tavrin/player_status.h"
#include "tavrin/player.h"

#include <charconv>
#include <mutex>

namespace tavrin {

namespace {
// 12.34 becomes "12.3", with a point whatever the locale. A number too long for the 64 characters
// gives "N/A" instead of a cut-off figure.
std::string one_decimal(double value) {
    char text[64];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(text, end) : std::string("N/A");
}

// While decoding, the rate is scaled from coded line bytes to image width: 800000000 with width
// 1920 and 960 line bytes gives 800 * 1920 / 960, shown as 1600.0 Mbps. Otherwise it is shown as
// 800.0.
std::string camera_figure(const StatusFigures& f, bool decoding) {
    double mbps = f.bandwidth / 1000000.0;
    // A line length of 0 (no configuration yet) would give no figure at all.
    if (decoding && f.lineBytes > 0)
        mbps = mbps * double(f.width) / double(f.lineBytes);
    return "    " + one_decimal(mbps) + " Mbps (camera)";
}

// Zero means no decode time is available and shows "N/A"; 4.2 with "TS Codec" gives "4.2 ms (TS
// Codec)" after the spaces.
std::string decode_figure(double ms, const char* codec) {
    return "    " + (ms > 0 ? one_decimal(ms) : std::string("N/A")) + " ms (" + codec + ")";
}
} // namespace

// Works from the figures alone, so it needs no lock or player. Recording comes before the codecs,
// and Kroval before Tessoval if both are set.
std::string FormatStatusText(const StatusFigures& f) {
    if (f.recording) {
        // A save that fails is told on the second line, beside the video status.
        std::string second = f.videoStatus;
        // With no video status, 3 failures and the reason "disk full", the line reads "NOT SAVED 3
        // images: disk full". A video status would precede it, four spaces apart.
        if (f.failedCount > 0)
            second += (second.empty() ? "" : "    ") + std::string("NOT SAVED ") +
                      std::to_string(f.failedCount) + " images: " + f.lastFailure;
        return "RECORDING " + std::to_string(f.savedCount) + " images    " +
               std::to_string(f.totalBytes / 1048576) + " MB    " +
               (f.savedCount == 0 ? std::string("N/A") : one_decimal(f.savingFps)) + " FPS    " +
               one_decimal(f.savingMbps) + " Mbps" + "\r\n" + second;
    }
    if (f.hasKroval)
        return f.statistics + "\r\n" + "Kroval: " + camera_figure(f, f.krovalEnabled) +
               decode_figure(f.krovalMs, "KR demod") + "\r\n" + f.errors + "\r\n" + f.warnings;
    if (f.hasTessoval)
        return f.statistics + "\r\n" + "Tessoval: " + camera_figure(f, f.tessovalEnabled) +
               decode_figure(f.tessovalMs, "TS Codec") + "\r\n";
    return f.statistics + "\r\n" + f.errors + "\r\n" + f.warnings;
}

// Both outputs are reset first, so without an open stream the caller gets an empty text and false.
// The lock is held to the end because the stream is read throughout.
void Player::PlayerStatusText(PvString& text, bool& recording) {
    text = PvString();
    recording = false;
    std::lock_guard lock(streamLock);
    if (!stream || !stream->IsOpen())
        return;
    StatusFigures f;
    if (imageSaving->IsEnabled()) {
        f.recording = recording = true;
        f.savedCount = imageSaving->GetSavedCount();
        f.totalBytes = imageSaving->GetTotalBytes();
        f.savingFps = imageSaving->GetFrameRate();
        f.savingMbps = imageSaving->GetThroughput();
        f.videoStatus = imageSaving->GetVideoStatus();
        f.failedCount = imageSaving->GetFailedCount();
        if (f.failedCount > 0)
            f.lastFailure = imageSaving->GetLastFailure();
        // Recording replaces the stream's figures entirely, so they are not gathered in this case.
        text = FormatStatusText(f);
        return;
    }
    PvStreamInfo info(stream->GetStream());
    f.statistics = info.GetStatistics(displayThread->GetFPS()).str();
    f.errors = info.GetErrors().str();
    f.warnings = info.GetWarnings(stream->IsPipelineReallocated()).str();
    const DecodeSettings decode = displayThread->GetDecodeSettings();
    f.hasKroval = decode.hasKroval;
    f.krovalEnabled = decode.krovalEnabled;
    f.hasTessoval = decode.hasTessoval;
    f.tessovalEnabled = decode.tessovalEnabled;
    f.width = decode.width;
    f.lineBytes = decode.modulatedLineBytes;
    f.krovalMs = displayThread->GetAverageKrovalTime();
    f.tessovalMs = displayThread->GetAverageTessovalTime();
    // The bandwidth appears only in the codec lines, so it is not read without a codec. A failed
    // read shows as 0.0 Mbps.
    if (f.hasKroval || f.hasTessoval) {
        double bandwidth = 0;
        if (!stream->GetParameters()->GetFloatValue("Bandwidth", bandwidth).IsOK())
            bandwidth = 0;
        f.bandwidth = bandwidth;
    }
    text = FormatStatusText(f);
}

} // namespace tavrin
