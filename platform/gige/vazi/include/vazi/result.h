// Results and texts of the vAZI layer: every operation returns a PvResult (a code with its code
// text and an optional description); texts cross the layer as PvString. The codes and their texts
// come from one table (data/results.tsv).
//
// All three types are plain values: copy them freely, from any thread.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>
#include <vector>

class VZ_EXPORT PvString {
public:
    PvString() = default;
    PvString(const char* text) : text_(text != nullptr ? text : "") {}
    PvString(std::string text) : text_(std::move(text)) {}

    const char* GetAscii() const { return text_.c_str(); }
    std::uint32_t GetLength() const { return static_cast<std::uint32_t>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }

    bool operator==(const PvString& other) const { return text_ == other.text_; }
    bool operator==(const char* other) const { return text_ == (other != nullptr ? other : ""); }

private:
    std::string text_;
};

class VZ_EXPORT PvStringList {
public:
    void Add(const PvString& text) { items_.push_back(text); }
    void Clear() { items_.clear(); }
    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(items_.size()); }
    // Null past the end.
    const PvString* GetItem(std::uint32_t index) const {
        return index < items_.size() ? &items_[index] : nullptr;
    }

private:
    std::vector<PvString> items_;
};

class VZ_EXPORT PvResult {
public:
    struct Code {
        enum : std::uint32_t {
            OK = 0,
            NOTHING_DONE = 1,
            GENERIC_ERROR = 3,
            INVALID_PARAMETER = 4,
            OUT_OF_MEMORY = 5,
            CANNOT_OPEN_FILE = 6,
            INVALID_DATA = 7,
            ALREADY_CONNECTED = 8,
            NOT_SUPPORTED = 9,
            STATE_ERROR = 10,
            ACCESS_DENIED = 11,
            BUFFER_TOO_SMALL = 12,
            ABORTED = 13,
            CANNOT_WRITE_FILE = 14,
            NOT_CONNECTED = 23,
            NOT_FOUND = 25,
            WRONG_TYPE = 26,
            TIMEOUT = 30,
            INCOMPLETE_BUFFER = 2816,
            DATA_LOST = 2818,
            DEVICE_CONNECTION_FAILED = 2309,
            NO_DEVICE_INFORMATION = 16385,
        };
    };

    PvResult() = default;
    PvResult(std::uint32_t code) : code_(code) {}
    PvResult(std::uint32_t code, std::string description)
        : code_(code), description_(std::move(description)) {}

    bool IsOK() const { return code_ == Code::OK; }
    bool IsFailure() const { return code_ != Code::OK; }
    std::uint32_t GetCode() const { return code_; }
    // The code's name ("TIMEOUT"); "UNKNOWN" for a code outside the table.
    PvString GetCodeString() const;
    // The description given with the result, else the table's text of the code.
    PvString GetDescription() const;

    bool operator==(const PvResult& other) const { return code_ == other.code_; }
    bool operator==(std::uint32_t code) const { return code_ == code; }

private:
    std::uint32_t code_ = Code::OK;
    std::string description_;
};

namespace vazi {
// Every code of the table with its name, in ascending order (the entries of "LastError").
struct ResultCodeName {
    std::uint32_t code;
    const char* name;
};
VZ_EXPORT std::vector<ResultCodeName> result_codes();
} // namespace vazi
