// GigE Vision action commands: a device key, a group key and mask, and optionally a time at
// which the devices are to act, broadcast on the chosen local network interfaces; the devices
// that take the command may acknowledge it. Acknowledgements count only when they answer this
// request, arrive during the wait, and stay within a bound (1024).
//
// An object belongs to one thread at a time.
#pragma once

#include "vazi/result.h"

#include <cstdint>
#include <vector>

enum PvActionAckStatus {
    PvActionAckStatusOK = 0,
    PvActionAckStatusLate = 1,
    PvActionAckStatusOverflow = 2,
    PvActionAckStatusNoRefTime = 3,
    PvActionAckStatusUnknown = 4, // any other status a device answers
};

class VZ_EXPORT PvActionCommand {
public:
    // Lists the host's IPv4 interfaces, all enabled.
    PvActionCommand();

    std::uint32_t GetInterfaceCount() const {
        return static_cast<std::uint32_t>(interfaces_.size());
    }
    // INVALID_PARAMETER past the end.
    PvResult GetInterfaceDescription(std::uint32_t index, PvString& text) const;
    PvResult GetInterfaceIPAddress(std::uint32_t index, PvString& ip) const;
    PvResult GetInterfaceEnabled(std::uint32_t index, bool& enabled) const;
    PvResult SetInterfaceEnabled(std::uint32_t index, bool enabled);

    std::uint32_t GetDeviceKey() const { return device_key_; }
    void SetDeviceKey(std::uint32_t key) { device_key_ = key; }
    std::uint32_t GetGroupKey() const { return group_key_; }
    void SetGroupKey(std::uint32_t key) { group_key_ = key; }
    std::uint32_t GetGroupMask() const { return group_mask_; }
    void SetGroupMask(std::uint32_t mask) { group_mask_ = mask; }
    bool GetScheduledTimeEnabled() const { return scheduled_; }
    void SetScheduledTimeEnabled(bool on) { scheduled_ = on; }
    std::uint64_t GetScheduledTime() const { return time_; }
    void SetScheduledTime(std::uint64_t time) { time_ = time; }

    // Sends the command; with `request_acks`, waits `timeout_ms` for acknowledgements (or until
    // `device_count` came, when not 0). STATE_ERROR without an enabled interface.
    PvResult Send(std::uint32_t timeout_ms, std::uint32_t device_count = 0,
                  bool request_acks = true);
    std::uint32_t GetAcknowledgementCount() const {
        return static_cast<std::uint32_t>(acks_.size());
    }
    PvResult GetAcknowledgementIPAddress(std::uint32_t index, PvString& ip) const;
    PvResult GetAcknowledgementStatus(std::uint32_t index, PvActionAckStatus& status) const;

private:
    struct Interface {
        unsigned index = 0;
        std::string name, ip;
        bool enabled = true;
    };
    struct Ack {
        std::string ip;
        PvActionAckStatus status;
    };
    std::vector<Interface> interfaces_;
    std::vector<Ack> acks_;
    std::uint32_t device_key_ = 0, group_key_ = 0, group_mask_ = 0;
    bool scheduled_ = false;
    std::uint64_t time_ = 0;
};
