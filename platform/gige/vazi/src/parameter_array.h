// The inside of a parameter array: the typed parameter objects (made on first use and kept for the
// array's life, so that pointers handed out stay valid), the invalidation graph and the update
// notifications.
#pragma once

#include "parameter_source.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vazi::detail {

class ParameterArrayImpl {
public:
    explicit ParameterArrayImpl(std::shared_ptr<ParameterSource> source);
    ~ParameterArrayImpl();

    std::uint32_t count();
    PvGenParameter* at(std::uint32_t index);
    PvGenParameter* get(const std::string& name);
    ParameterSource& source() { return *source_; }

    // Calls the sinks of `written` and of every parameter that lists it as an invalidator.
    void notify(PvGenParameter& written);
    void add_sink(PvGenParameter& parameter, PvGenEventSink* sink);
    void remove_sink(PvGenParameter& parameter, PvGenEventSink* sink);

private:
    const std::vector<std::string>& listed();
    const std::multimap<std::string, std::string>& invalidated();

    std::shared_ptr<ParameterSource> source_;
    std::mutex mutex_; // objects, names, graph
    std::map<std::string, std::unique_ptr<PvGenParameter>> objects_;
    std::vector<std::string> names_;
    bool names_read_ = false;
    std::multimap<std::string, std::string> invalidated_; // invalidator -> invalidated
    bool graph_read_ = false;
    // Guards the sink lists and the notifications in flight; never held while a sink runs, so
    // that a sink may take locks its own callers hold while they write a feature.
    std::mutex sinks_mutex_;
    std::condition_variable notification_ended_;
    std::uint64_t next_notification_ = 0;
    std::map<std::uint64_t, std::thread::id> notifying_; // notification -> its thread
};

// Makes an array over `source`.
std::unique_ptr<PvGenParameterArray> make_array(std::shared_ptr<ParameterSource> source);

} // namespace vazi::detail
