// Action commands: the host's interfaces to send on, the command broadcast with its keys and
// time, and the acknowledgements gathered with their statuses.
#include "vazi/action_command.h"

#include "addresses.h"
#include "platform/gige/gvcp.h"

namespace gvcp = platform::gige::gvcp;

namespace {
// Broadcasts an action command on the enabled host interfaces and keeps the acknowledgements for
// later reading by index. The interface list is taken once at construction, and callers switch its
// entries on or off before Send. Each Send replaces the acknowledgements of the one before, with
// wire status codes mapped to the public enumeration and unlisted codes reported as unknown.
PvActionAckStatus ack_status(std::uint16_t status) {
    switch (status) {
    case 0:
        return PvActionAckStatusOK;
    case gvcp::kActionStatusLate:
        return PvActionAckStatusLate;
    case gvcp::kActionStatusOverflow:
        return PvActionAckStatusOverflow;
    case gvcp::kActionStatusNoReferenceTime:
        return PvActionAckStatusNoRefTime;
    default:
        return PvActionAckStatusUnknown;
    }
}
// Shared answer of the indexed accessors. They check the index before touching the output
// argument, so that keeps its value on failure.
PvResult past_end() {
    return {PvResult::Code::INVALID_PARAMETER, "no such entry"};
}
} // namespace

PvActionCommand::PvActionCommand() {
    // Every interface starts enabled, so without further calls Send uses them all. The list is not
    // refreshed later.
    for (const auto& h : gvcp::host_interfaces())
        interfaces_.push_back({h.index, h.name, vazi::detail::ip_text(h.ip), true});
}

PvResult PvActionCommand::GetInterfaceDescription(std::uint32_t i, PvString& text) const {
    if (i >= interfaces_.size())
        return past_end();
    text = interfaces_[i].name;
    return {};
}

PvResult PvActionCommand::GetInterfaceIPAddress(std::uint32_t i, PvString& ip) const {
    if (i >= interfaces_.size())
        return past_end();
    ip = interfaces_[i].ip;
    return {};
}

PvResult PvActionCommand::GetInterfaceEnabled(std::uint32_t i, bool& enabled) const {
    if (i >= interfaces_.size())
        return past_end();
    enabled = interfaces_[i].enabled;
    return {};
}

PvResult PvActionCommand::SetInterfaceEnabled(std::uint32_t i, bool enabled) {
    if (i >= interfaces_.size())
        return past_end();
    interfaces_[i].enabled = enabled;
    return {};
}

PvResult PvActionCommand::Send(std::uint32_t timeout_ms, std::uint32_t device_count,
                               bool request_acks) {
    // Cleared before anything can fail, so a Send that returns an error never leaves the
    // acknowledgements of an earlier one readable.
    acks_.clear();
    std::vector<unsigned> chosen;
    for (const auto& i : interfaces_)
        if (i.enabled)
            chosen.push_back(i.index);
    // With nothing enabled the command is refused here rather than handed on with an empty
    // selection.
    if (chosen.empty())
        return {PvResult::Code::STATE_ERROR, "no interface is enabled"};
    gvcp::ActionCommand action;
    action.device_key = device_key_;
    action.group_key = group_key_;
    action.group_mask = group_mask_;
    action.scheduled = scheduled_;
    action.time = time_;
    std::vector<gvcp::ActionAck> acks;
    const auto s = gvcp::send_action(action, chosen, timeout_ms, device_count, request_acks, acks);
    if (s != platform::gige::status::ok)
        return {PvResult::Code::GENERIC_ERROR, "the action command could not be sent"};
    for (const auto& a : acks)
        acks_.push_back({vazi::detail::ip_text(a.ip), ack_status(a.status)});
    return {};
}

PvResult PvActionCommand::GetAcknowledgementIPAddress(std::uint32_t i, PvString& ip) const {
    if (i >= acks_.size())
        return past_end();
    ip = acks_[i].ip;
    return {};
}

PvResult PvActionCommand::GetAcknowledgementStatus(std::uint32_t i,
                                                   PvActionAckStatus& status) const {
    if (i >= acks_.size())
        return past_end();
    status = acks_[i].status;
    return {};
}
