// Error reports and low-level messages: kept in order for tests, messages also printed.
#include "platform/debuglog.h"
#include "runtime.h"

#include <cstdio>

// Collects error reports and low-level messages in process-wide lists guarded by one mutex.
// HProcessErr and IOPrintErrorMessage first write their line out and then append the entry, and
// the getters return copies that later entries do not change.
int32_t HDoLowError = 0;
int32_t HTraceMemory = 0;

namespace hstandin {

namespace {

struct Logs {
    std::mutex mutex;
    std::vector<std::string> printed;
    std::vector<ReportedError> reported;
};

// Built on first use, so a report made during static initialisation finds the lists ready.
Logs& logs() {
    static Logs instance;
    return instance;
}

} // namespace

std::vector<std::string> printed_messages() {
    std::lock_guard lock(logs().mutex);
    return logs().printed;
}

// Empties only the messages; reported errors stay.
void clear_printed_messages() {
    std::lock_guard lock(logs().mutex);
    logs().printed.clear();
}

std::vector<ReportedError> reported_errors() {
    std::lock_guard lock(logs().mutex);
    return logs().reported;
}

} // namespace hstandin

void HProcessErr(Hproc_handle, const char* call, const char* file, int32_t line, Herror code) {
    // Null names become empty strings, as a std::string cannot be built from null.
    hstandin::ReportedError e{call ? call : "", file ? file : "", line, code};
    platform::debug_printf("halcon: %s failed with %d (%s:%d)\n", e.call.c_str(), code,
                           e.file.c_str(), line);
    std::lock_guard lock(hstandin::logs().mutex);
    hstandin::logs().reported.push_back(std::move(e));
}

void IOPrintErrorMessage(const char* message) {
    const std::string text = message ? message : "";
    std::fprintf(stderr, "%s\n", text.c_str());
    std::lock_guard lock(hstandin::logs().mutex);
    hstandin::logs().printed.push_back(text);
}
