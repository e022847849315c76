// Option objects kept in project files: each stores its entries into a configuration writer and
// restores them from a reader, and tells whether its stored text changed since the last snapshot.
#pragma once

#include "vazi/configuration.h"

namespace tavrin {

class IChanged {
public:
    virtual bool HasChanged() = 0;
    virtual void ResetChanged() = 0;

protected:
    ~IChanged() = default;
};

class Persistent : public IChanged {
public:
    bool HasChanged() override;
    void ResetChanged() override;
    virtual ~Persistent() = default;
    virtual PvResult Save(PvConfigurationWriter& writer) = 0;
    virtual PvResult Load(PvConfigurationReader& reader) = 0;

private:
    PvString SavedText();
    PvString snapshot_;
};

// The value of a text entry; false when the reader holds none under that name.
bool RestoreText(PvConfigurationReader& reader, const char* name, std::string& value);
// Decimal texts as the project files write them: the whole text a number in range, else false.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value);

} // namespace tavrin
