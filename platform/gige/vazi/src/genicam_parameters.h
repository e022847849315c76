// The device's GenICam features as parameters, through the core over the device's link.
#pragma once

#include "device_link.h"
#include "parameter_source.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vazi::detail {

// Serves the ParameterSource interface by sending each operation over a shared DeviceLink.
// Operations pass through run(), the descriptive ones often by way of parameters(), which is
// itself a run(); reachable() goes to the link directly. No feature values are held here, only the
// link and a cache of types by name, so a read always goes to the core.
class GenicamParameters final : public ParameterSource {
public:
    explicit GenicamParameters(std::shared_ptr<DeviceLink> link);

    std::optional<PvGenType> type(const std::string& name) override;
    std::vector<std::string> names() override;
    PvResult reachable() override;
    std::vector<std::string> invalidators(const std::string& name) override;
    Access access(const std::string& name) override;
    PvResult tooltip(const std::string& name, std::string& text) override;
    PvResult get_integer(const std::string& name, std::int64_t& value) override;
    PvResult set_integer(const std::string& name, std::int64_t value) override;
    // The increment comes back as 1 where the core gives 0.
    PvResult integer_limits(const std::string& name, std::int64_t& min, std::int64_t& max,
                            std::int64_t& increment) override;
    PvResult integer_representation(const std::string& name,
                                    PvGenRepresentation& representation) override;
    PvResult get_float(const std::string& name, double& value) override;
    PvResult set_float(const std::string& name, double value) override;
    PvResult float_limits(const std::string& name, double& min, double& max) override;
    PvResult get_boolean(const std::string& name, bool& value) override;
    PvResult set_boolean(const std::string& name, bool value) override;
    PvResult get_string(const std::string& name, std::string& value) override;
    PvResult set_string(const std::string& name, const std::string& value) override;
    // Fills both the entry's name and its number, or leaves the number alone if the name cannot be
    // read.
    PvResult get_enum(const std::string& name, std::string& entry, std::int64_t& value) override;
    PvResult set_enum(const std::string& name, const std::string& entry) override;
    PvResult set_enum(const std::string& name, std::int64_t value) override;
    PvResult enum_entries(const std::string& name, std::vector<EnumEntryInfo>& out) override;
    PvResult execute(const std::string& name) override;
    int visibility(const std::string& name) override;
    PvResult command_done(const std::string& name, bool& done) override;
    PvResult get_register(const std::string& name, std::vector<std::uint8_t>& bytes) override;
    PvResult set_register(const std::string& name, const std::vector<std::uint8_t>& bytes) override;

private:
    // Const although fn may write to the device: only the link's side changes, not this object.
    PvResult run(const std::string& what,
                 const std::function<platform::gige::Status(platform::gige::Features&)>& fn) const;
    PvResult parameters(const std::string& name, platform::gige::FeatureParameters& p) const;

    // Shared, so the link lives at least as long as this object.
    std::shared_ptr<DeviceLink> link_;
    // Guards types_ alone and is not held during a request, so a slow device does not block
    // lookups of cached types.
    std::mutex mutex_;
    std::map<std::string, PvGenType> types_; // a description does not change its types
};

} // namespace vazi::detail
