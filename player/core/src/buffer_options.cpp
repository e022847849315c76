// Buffer count, size and auto-resize: whether the pipeline needs them applied, the memory warning,
// their help texts, and their entries in project files.
#include "tavrin/buffer_options.h"

#include <cstdio>

namespace tavrin {

// Carries three pipeline settings, the buffer count, the buffer size and auto-resize, between the
// options object, a PvPipeline and a project file. NeedsApply compares the stored values with a
// pipeline and ApplyTo writes them to it, reporting how many buffers were obtained when the count
// is refused. The memory check and its text work from the product of count and size. Save and Load
// use the same text keys, and Load goes back to the default for a value it cannot read.
// ErrorBoxText stands apart and turns a PvResult into message box text.
const BufferOptions& BufferOptions::Defaults() {
    static const BufferOptions defaults;
    return defaults;
}

PvResult BufferOptions::ApplyTo(PvPipeline& pipeline) const {
    pipeline.SetBufferSize(size_);
    pipeline.SetHandleBufferTooSmall(auto_resize_);
    // Set last, and the one step whose result is checked: on failure the text gives the count the
    // pipeline really has, while size and auto-resize are already set.
    const PvResult count = pipeline.SetBufferCount(count_);
    if (count.IsOK())
        return PvResult();
    return PvResult(count.GetCode(),
                    "Could not change pipeline configuration to requested values.\r\nOnly " +
                        std::to_string(pipeline.GetBufferCount()) + " buffers could be allocated.");
}

bool BufferOptions::NeedsApply(const PvPipeline& pipeline) const {
    return pipeline.GetBufferCount() != count_ || pipeline.GetBufferSize() != size_ ||
           pipeline.GetHandleBufferTooSmall() != auto_resize_;
}

bool BufferOptions::ExceedsMemoryWarning() const {
    // Both factors are widened before multiplying, since 64 buffers of 67108864 bytes make 2^32,
    // which would wrap to 0 in 32 bits. The limit of 2^30 bytes is inclusive.
    return std::uint64_t(count_) * std::uint64_t(size_) >= (std::uint64_t(1) << 30);
}

std::string BufferOptions::MemoryWarningText() const {
    // For 16 buffers of 100000000 bytes this is 1600000000 / 1073741824, about 1.49, shown as "1.5
    // GB".
    const double gb = double(std::uint64_t(count_) * std::uint64_t(size_)) / double(1 << 30);
    char text[160];
    std::snprintf(text, sizeof text,
                  "%.1f GB of memory will be required by the acquisition pipeline. Are you sure "
                  "you want to continue?",
                  gb);
    return text;
}

void BufferOptions::CopyFrom(const BufferOptions& other) {
    count_ = other.count_;
    size_ = other.size_;
    auto_resize_ = other.auto_resize_;
}

const char* BufferOptions::CountHelp() {
    return "Increasing the buffer count can make streaming more tolerant to missing block IDs, "
           "but at the expense of using more memory and increasing latency.\r\n\r\nUsing more "
           "than 16 buffers is typically used in high frame rate, small buffer size "
           "applications.\r\n\r\nApplications using low frame rates or using very large buffers "
           "are not as sensitive to missing block IDs and can thus save memory and latency by "
           "only using 4 or 8 buffers.";
}

const char* BufferOptions::SizeHelp() {
    return "The default buffer size is used to allocate acquisition pipeline buffers when it is "
           "not possible to read the payload size directly from the device.\r\n\r\nThe default "
           "buffer size can be calculated using this formula:\r\n(((width * pixel bytes) + "
           "padding x) * height) + padding y.";
}

const char* BufferOptions::AutoResizeHelp() {
    return "If enabled, buffers are automatically resized by the acquisition pipeline when the "
           "BUFFER_TOO_SMALL operation result is returned.";
}

PvResult BufferOptions::Save(PvConfigurationWriter& writer) {
    writer.Store(PvString("1.0.0.0"), PvString("bufferoptionsdlgversion"));
    writer.Store(PvString(std::to_string(count_)), PvString("streamingbuffercount"));
    writer.Store(PvString(std::to_string(size_)), PvString("streamingdefaultbuffersize"));
    writer.Store(PvString(auto_resize_ ? "1" : "0"), PvString("streamingautoresize"));
    return PvResult();
}

PvResult BufferOptions::Load(PvConfigurationReader& reader) {
    std::string text;
    std::uint64_t value = 0;
    // Each field is set to its default before its key is looked up, so loading an older or damaged
    // project never keeps values from the previous one.
    count_ = kDefaultCount;
    if (RestoreText(reader, "streamingbuffercount", text) && ParseUnsigned(text, 0xFFFFFFFF, value))
        count_ = static_cast<std::uint32_t>(value);
    size_ = kDefaultSize;
    if (RestoreText(reader, "streamingdefaultbuffersize", text) &&
        ParseUnsigned(text, 0xFFFFFFFF, value))
        size_ = static_cast<std::uint32_t>(value);
    auto_resize_ = true;
    if (RestoreText(reader, "streamingautoresize", text))
        auto_resize_ = !(text == "0" || text == "false");
    return PvResult();
}

std::string ErrorBoxText(const PvResult& result) {
    std::string description = result.GetDescription().str();
    const std::size_t source = description.find(".cpp:");
    if (source != std::string::npos && source > 0) {
        // Drops a leading source location up to the first blank: "Foo.cpp:12 Cannot open" becomes
        // "Cannot open". If nothing follows the blank, the description stays whole.
        const std::size_t blank = description.find(' ');
        if (blank != std::string::npos && blank + 1 < description.size())
            description = description.substr(blank + 1);
    }
    return result.GetCodeString().str() + "\r\n\r\n" + description + "\r\n";
}

} // namespace tavrin
