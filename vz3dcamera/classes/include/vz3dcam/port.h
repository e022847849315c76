#pragma once
// vz3dcam::Port, vz3dcam::Property and vz3dcam::PropertyHandle: a camera-access port opened
// through the 3D camera interface's port table, and its properties through the camera-access
// library.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "camera/device_access.h"
#include "vz3dcam/camera.h"

namespace vz3dcam {

class Port;

// A property of an open port: reads only.
class Property {
public:
    Property(const Port* port, PropertyToken token) : port_(port), token_(token) {}

    // The value's 32-bit integer; 0 when the read fails.
    inline int32_t get_int() const;
    // The text of a String property; empty when the read fails.
    inline std::string get_string() const;

private:
    const Port* port_;
    PropertyToken token_;
};

// A property by token and port; token 0 stands for no property. Nothing throws: results are
// passed on as they come.
class PropertyHandle {
public:
    PropertyHandle() = default;
    PropertyHandle(int32_t port, PropertyToken token) : token_(token), port_(port) {}

    PropertyToken token() const noexcept { return token_; }
    int32_t port() const noexcept { return port_; }

    // The child after `previous`; passing this handle itself (or token 0) gives the first one.
    // None: {0, -1}.
    PropertyHandle next_child(const PropertyHandle& previous) const {
        const PropertyToken from = previous.token_ == 0 ? token_ : previous.token_;
        const PropertyToken child = vzProperty_Select(port_, token_, from);
        return child == 0 ? PropertyHandle(-1, 0) : PropertyHandle(port_, child);
    }
    uint16_t get_flags() const { return vzProperty_GetFlags(port_, token_); }
    const char* get_name() const { return vzProperty_GetName(port_, token_); }
    int32_t get_type() const { return vzProperty_GetType(port_, token_); }
    StatusCode get(VZValue* value) const { return vzDevice_GetProperty(port_, token_, value); }
    StatusCode set(const VZValue* value) const {
        return vzDevice_SetProperty(port_, token_, value);
    }
    StatusCode set_string(const char* text) const {
        return vzDevice_SetProperty_String(port_, token_, text);
    }

    // The index of the mode item (the signed-integer children) whose value equals `value`'s;
    // a failed read ends the walk with its status; -994 when no item has the value.
    StatusCode mode_index(const VZValue& value) const {
        int32_t index = 0;
        for (PropertyHandle child = next_child(*this); child.token_ != 0;
             child = next_child(child)) {
            if (child.get_type() != VZ_INT)
                continue;
            VZValue item{};
            const StatusCode s = child.get(&item);
            if (s < 0)
                return s;
            if (item.value.i == value.value.i)
                return index;
            ++index;
        }
        return kInvalidValueRange;
    }
    // The value of mode item `n`, typed as a mode; -994 when there is no such item.
    StatusCode mode_value(int32_t n, VZValue* value) const {
        int32_t index = 0;
        for (PropertyHandle child = next_child(*this); child.token_ != 0;
             child = next_child(child)) {
            if (child.get_type() != VZ_INT)
                continue;
            if (index++ == n) {
                const StatusCode s = child.get(value);
                value->type = VZ_MODE;
                return s;
            }
        }
        return kInvalidValueRange;
    }

private:
    static constexpr StatusCode kInvalidValueRange = -994;

    PropertyToken token_ = 0;
    int32_t port_ = 99;
};

// A camera-access port opened through the 3D camera interface (which counts its users). It does
// not close itself: its owner calls close().
class Port {
public:
    explicit Port(int32_t port) : port_(port) { open_port(port_); }

    int32_t index() const noexcept { return port_; }
    void close() { close_port(port_); }

    Property property(const char* name) const {
        const PropertyToken token = vzProperty_ParseName(port_, name);
        if (token == 0)
            throw std::invalid_argument(std::string("invalid property name: ") + name);
        return Property(this, token);
    }
    PropertyHandle lookup(const char* name) const {
        const PropertyToken token = vzProperty_ParseName(port_, name);
        return token == 0 ? PropertyHandle() : PropertyHandle(port_, token);
    }
    bool is_baud_rate_supported(int rate) const { return vzIsBaudRateSupported(port_, rate) == 1; }
    StatusCode set_baud_rate(int rate) const {
        const StatusCode s = vzSetBaudRate(port_, rate);
        if (s < 0)
            throw std::runtime_error(vzGetErrorString(s));
        return s;
    }

private:
    int32_t port_;
};

inline int32_t Property::get_int() const {
    VZValue value{};
    vzDevice_GetProperty(port_->index(), token_, &value);
    return value.value.i;
}

inline std::string Property::get_string() const {
    VZValue value{};
    vzDevice_GetProperty(port_->index(), token_, &value);
    return value.value.p != nullptr ? std::string(static_cast<const char*>(value.value.p))
                                    : std::string();
}

inline StatusCode value_to_string(const VZValue* value, char* buffer, int size) {
    return vzValue_ToString(value, buffer, size);
}

} // namespace vz3dcam
