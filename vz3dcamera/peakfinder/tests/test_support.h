/*
 * Feeds the peak finder camera properties and pixel data held by the test itself. A test fills a
 * FakeCamera, installs it through CameraScope and then creates a finder from its port; parseName
 * turns a property name into a token, which the type and value reads take. FinderHolder instead
 * builds a finder straight from a configuration. The holders release their handles on destruction,
 * but the camera and the pixel memory belong to the test and must outlive whatever uses them.
 */
#pragma once
// Shared pieces of the peak-finder tests: an in-memory camera on one port, frames over test
// memory, and owning holders of finder and frame handles.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acquire/frame.h"
#include "camera_access.h"
#include "frames3d/frames3d.h"
#include "vzxpeakfinder/vzxpeakfinder.h"

namespace peakfinder_test {

// A camera whose properties are a list of entries; the token of entry i is i + 1.
class FakeCamera final : public orv3d::vzxpeakfinder::CameraAccess {
public:
    struct Entry {
        std::string name;
        int32_t type = VZ_INT;
        int32_t value = 0;
        std::string text;
        StatusCode status = 0; // a negative status fails the read
    };

    explicit FakeCamera(int port = 3) : port_(port) {}

    // Updates an existing entry in place, so its token stays valid, and clears a status left by
    // fail. A removed name gets a new entry at the end: with A and B stored, removing A and
    // setting it again gives it token 3 while B keeps 2.
    void set(const std::string& name, int32_t type, int32_t value, const std::string& text = {}) {
        Entry* e = find(name);
        if (e == nullptr) {
            entries_.push_back(Entry{name, VZ_INT, 0, {}, 0});
            e = &entries_.back();
        }
        e->type = type;
        e->value = value;
        e->text = text;
        e->status = 0;
    }
    void set(const std::string& name, int32_t value) { set(name, VZ_INT, value); }
    // The property must have been set before, as the result of find is used without a null check.
    void fail(const std::string& name, StatusCode status) { find(name)->status = status; }
    void remove(const std::string& name) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].name == name)
                entries_[i].name.clear(); // keeps the tokens of the others
    }
    void load(const std::vector<simulators::frames3d::Property>& properties) {
        for (const auto& p : properties)
            set(p.name, p.type, p.value, p.text);
    }
    int port() const { return port_; }

    PropertyToken parseName(int port, const char* name) override {
        if (port != port_)
            return 0;
        // Tokens start at 1, which leaves 0 free to mean an unknown name or another port.
        for (size_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].name.empty() && entries_[i].name == name)
                return static_cast<PropertyToken>(i + 1);
        return 0;
    }
    // Token 0 or one past the list makes at() throw, so a lookup that found nothing cannot read a
    // wrong entry.
    int32_t getType(int, PropertyToken token) override { return entries_.at(token - 1).type; }
    StatusCode getProperty(int, PropertyToken token, VZValue* value) override {
        const Entry& e = entries_.at(token - 1);
        if (e.status < 0)
            return e.status;
        value->value.i = e.value;
        value->type = e.type;
        return 0;
    }
    StatusCode getPropertyString(int, PropertyToken token, char* buffer, int size) override {
        const Entry& e = entries_.at(token - 1);
        if (e.status < 0)
            return e.status;
        std::strncpy(buffer, e.text.c_str(), static_cast<size_t>(size));
        return 0;
    }

private:
    Entry* find(const std::string& name) {
        for (Entry& e : entries_)
            if (e.name == name)
                return &e;
        return nullptr;
    }
    int port_;
    std::vector<Entry> entries_;
};

// Puts a camera in place of the camera-access library for the life of the scope.
class CameraScope {
public:
    // Scopes can nest as long as they end in reverse order, since each puts back the access it
    // found.
    explicit CameraScope(orv3d::vzxpeakfinder::CameraAccess& camera)
        : previous_(orv3d::vzxpeakfinder::ReplaceCameraAccess(&camera)) {}
    ~CameraScope() { orv3d::vzxpeakfinder::ReplaceCameraAccess(previous_); }

private:
    orv3d::vzxpeakfinder::CameraAccess* previous_;
};

struct FinderHolder {
    orv3d_vzx_peak_finder* finder = nullptr;
    explicit FinderHolder(const VzxPeakFinderConfig& config) {
        orv3d_error err{};
        // A fatal assertion cannot be used in a constructor, so a failed creation is recorded and
        // the test runs on; the destructor therefore checks for null.
        EXPECT_EQ(orv3d_vzx_peak_finder_new_with_parameters(&config, &finder, &err), 0);
    }
    ~FinderHolder() {
        if (finder != nullptr)
            orv3d_vzx_peak_finder_release(finder);
    }
    orv3d_vzx_peak_finder* get() const { return finder; }
};

// A frame handle over memory the caller keeps alive.
struct FrameHolder {
    orv3d::core::Frame* frame = nullptr;
    FrameHolder(void* data, int width, int height, int datatype, int64_t column_step,
                int64_t row_step) {
        orv3d_error err{};
        EXPECT_EQ(orv3d_frame_new_from_pointer(data, width, height, 1, datatype, column_step,
                                               row_step, 0, nullptr, nullptr, nullptr, &frame,
                                               &err),
                  0)
            << err.message;
    }
    // The handle keeps the address from data(), so the vector must not be resized while the holder
    // lives.
    explicit FrameHolder(simulators::frames3d::Frame& f)
        : FrameHolder(f.data.data(), f.width, f.height, f.datatype, f.column_step, f.row_step) {}
    ~FrameHolder() {
        if (frame != nullptr)
            orv3d_frame_release(frame, nullptr);
    }
    orv3d::core::Frame* get() const { return frame; }
};

} // namespace peakfinder_test
