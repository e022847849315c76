// How the acquisition pipeline allocates its buffers.
#pragma once

#include "tavrin/persistent.h"
#include "vazi/pipeline.h"

#include <cstdint>
#include <string>

namespace tavrin {

class BufferOptions : public Persistent {
public:
    static constexpr std::uint32_t kDefaultCount = 16;
    static constexpr std::uint32_t kDefaultSize = 4147200;

    // The process-wide defaults a player's options are copied from.
    static const BufferOptions& Defaults();

    PvResult ApplyTo(PvPipeline& pipeline) const;
    bool NeedsApply(const PvPipeline& pipeline) const;
    bool ExceedsMemoryWarning() const;
    // "%.1f GB of memory will be required ..." for the current count and size.
    std::string MemoryWarningText() const;
    void CopyFrom(const BufferOptions& other);

    static const char* CountHelp();
    static const char* SizeHelp();
    static const char* AutoResizeHelp();

    PvResult Save(PvConfigurationWriter& writer) override;
    PvResult Load(PvConfigurationReader& reader) override;

    std::uint32_t GetBufferCount() const { return count_; }
    void SetBufferCount(std::uint32_t count) { count_ = count; }
    std::uint32_t GetDefaultBufferSize() const { return size_; }
    void SetDefaultBufferSize(std::uint32_t size) { size_ = size; }
    bool IsAutoResize() const { return auto_resize_; }
    void SetAutoResize(bool on) { auto_resize_ = on; }

private:
    std::uint32_t count_ = kDefaultCount;
    std::uint32_t size_ = kDefaultSize;
    bool auto_resize_ = true;
};

// The text of the player's error box for a result: code text, blank line, description (a
// leading "file.cpp:line " source position dropped).
std::string ErrorBoxText(const PvResult& result);

} // namespace tavrin
