#pragma once
// Value rules both GigE driver implementations share: bounded formatting, truncation, which
// writes need acquisition stopped, the target of a peak-window write and the integer parse.
#include <cstdint>
#include <string>

namespace orv3d::core::driver {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A double truncated toward zero into int32, held to its range (NaN gives 0).
int32_t Truncated(double v);

// Whether a write of `target` needs acquisition stopped on this model.
bool NeedsStop(int32_t model, const std::string& target);

// The feature a write of `name` goes to: "Window.Y" and "Window.H" into the model's window
// (-18 "gige fgd Feature name %s not found" on a model without one), else the fixed rename.
std::string WriteTarget(int32_t model, const std::string& name);

// A base-10 integer within 32 bits; -18 "feature %s: value out of range" otherwise.
int64_t ParseInteger(const std::string& target, const std::string& value);

// "Trigger.Source" codes: the camera's source value as the caller's number, and the source a
// number selects (null: trigger off).
const char* TriggerSourceText(int source_value);
const char* TriggerSourceName(int number);

} // namespace orv3d::core::driver
