// The inside of a parameter array: the typed parameter objects (made on first use and kept for the
// array's life, so that pointers handed out stay valid), the invalidation graph and the update
// notifications.
#pragma once

#include "parameter_source.h"

#include <map>
#include <memory>
#include <mutex>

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
    // Held while sinks run and while sink lists change: an unregistration waits until a
    // notification on another thread has finished with the sink.
    std::recursive_mutex sinks_mutex_;
};

// Makes an array over `source`.
std::unique_ptr<PvGenParameterArray> make_array(std::shared_ptr<ParameterSource> source);

} // namespace vazi::detail
