// Trace lines of the layer's users: a logger carries a name (the component's) and hands every
// line, with its level and where it was written, to the process's log sinks. Without a sink the
// lines go nowhere. Sinks run on the logging thread; an unregistration waits for a call.
#pragma once

#include "vazi/result.h"

#include <cstdint>

enum PvLogLevel {
    PvLogLevelDebug = 0,
    PvLogLevelInfo = 1,
    PvLogLevelWarning = 2,
    PvLogLevelError = 3,
};

class VZ_EXPORT PvLogSink {
public:
    virtual ~PvLogSink();
    // `where` is "file(line) function".
    virtual void Log(PvLogLevel level, const PvString& where, const PvString& name,
                     const PvString& message) = 0;
};

class VZ_EXPORT PvLogger {
public:
    explicit PvLogger(const PvString& name) : name_(name) {}
    PvString GetName() const { return name_; }

    void LogDebug(const char* file, int line, const char* function, const PvString& text) const;
    void LogInfo(const char* file, int line, const char* function, const PvString& text) const;
    void LogWarning(const char* file, int line, const char* function, const PvString& text) const;
    void LogError(const char* file, int line, const char* function, const PvString& text) const;
    void Log(PvLogLevel level, const char* file, int line, const char* function,
             const PvString& text) const;

    static PvResult RegisterSink(PvLogSink* sink);
    static PvResult UnregisterSink(PvLogSink* sink);
    // "Debug", "Info", "Warning", "Error".
    static PvString GetLevelName(PvLogLevel level);

private:
    PvString name_;
};
