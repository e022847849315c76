#pragma once
// The toolkit's log records made while an object of this kind lives (it is the active log
// target meanwhile): the program shows errors in a box and sends warnings to its diagnostics.
#include <string>
#include <vector>

#include <wx/log.h>

namespace suite3d_test {

class LogRecords : public wxLog {
public:
    struct Record {
        wxLogLevel level;
        std::string message;
    };

    LogRecords() : before_(wxLog::SetActiveTarget(this)) {}
    ~LogRecords() override { wxLog::SetActiveTarget(before_); }
    LogRecords(const LogRecords&) = delete;
    LogRecords& operator=(const LogRecords&) = delete;

    // The messages of `level` (wxLOG_Error also takes the fatal levels above it).
    std::vector<std::string> at(wxLogLevel level) const {
        std::vector<std::string> out;
        for (const Record& r : records)
            if (r.level == level || (level == wxLOG_Error && r.level < wxLOG_Error))
                out.push_back(r.message);
        return out;
    }

    std::vector<Record> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
        records.push_back({level, message.utf8_string()});
    }

private:
    wxLog* before_;
};

} // namespace suite3d_test
