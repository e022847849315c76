// Camera synchronisation: parses the condition text, derives every camera's divisor and offset
// against camera 0, checks that the conditions agree, and groups the timestamps.
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "acquire/camera_sync.h"
#include "acquire/error.h"
#include "text_scan.h"

namespace orv3d {

namespace {

// Gives each camera's timestamp a group number, so that timestamps tied by a condition and within
// its tolerance can share one. The C entry point calls Synchronise, which works on local lists and
// writes the caller's groups only after everything else has succeeded, so a failure leaves them
// untouched. Syntax errors, contradictory conditions and arithmetic overflow go through Fail,
// whose exception the entry point turns into an error record. The checks of camera numbers and
// divisors must stay ahead of the later steps, which index and divide without checking again.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Fail(const char* format, ...) {
    Error e;
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(e.error.message, sizeof e.error.message, format, args) < 0)
        e.error.message[0] = 0;
    va_end(args);
    throw e;
}

// The character a read found: NUL at the end of the text (which ends the message there).
char Found(bool got, char c) {
    return got ? c : '\0';
}

// Reads one more character after a failed number, only to name it in the message; it does not
// return in that case.
void NeedNumber(bool ok, TextScan& scan) {
    if (!ok) {
        char c = 0;
        const bool got = scan.readChar(c);
        Fail("Failed to parse Condition. Expected a number, received %c", Found(got, c));
    }
}

// A condition is a letter, a camera, an optional /divisor, =, the same letter, a camera, an
// optional /divisor, :tolerance and an optional signed offset. "t0=t1/1000:5+100" ties cameras 0
// and 1 with divisors 1 and 1000, tolerance 5 and offset 100.
std::vector<SyncCondition> ParseConditions(std::string_view text) {
    std::vector<SyncCondition> list;
    TextScan scan(text);
    for (;;) {
        SyncCondition term{0, 1, 0, 1, 0, 0};
        char c = 0;
        bool got = scan.readChar(c);
        if (!got || (c != 't' && c != 'c' && c != 'h'))
            Fail("Failed to parse Condition. Expected tch, received %c", Found(got, c));
        // Kept only to demand the same letter on the right-hand side; it is not stored in the
        // condition.
        const char letter = c;
        NeedNumber(scan.readInt32(term.camera_a), scan);
        // One character of lookahead: a slash starts the optional divisor, anything else must
        // already be the equals sign.
        got = scan.readChar(c);
        if (got && c == '/') {
            NeedNumber(scan.readInt32(term.divisor_a), scan);
            got = scan.readChar(c);
        }
        if (!got || c != '=')
            Fail("Failed to parse Condition. Expected =, received %c", Found(got, c));
        got = scan.readChar(c);
        if (!got || c != letter)
            Fail("Failed to parse Condition. Expected %c, received %c", letter, Found(got, c));
        NeedNumber(scan.readInt32(term.camera_b), scan);
        got = scan.readChar(c);
        if (got && c == '/') {
            NeedNumber(scan.readInt32(term.divisor_b), scan);
            got = scan.readChar(c);
        }
        if (!got || c != ':')
            Fail("Failed to parse Condition. Expected :, received %c", Found(got, c));
        NeedNumber(scan.readInt64(term.tolerance), scan);
        got = scan.readChar(c);
        if (got && (c == '+' || c == '-')) {
            int64_t s = 0;
            NeedNumber(scan.readInt64(s), scan);
            // Negating the most negative value does not fit in 64 bits, so it is refused; the
            // message counts conditions from 1.
            if (c == '-' && __builtin_sub_overflow(int64_t{0}, s, &s))
                Fail("Offset out of range in the condition %zu", list.size() + 1);
            term.offset = s;
            got = scan.readChar(c);
        }
        list.push_back(term);
        // The text may end only after a complete condition; a trailing separator starts another
        // round, which fails for want of a letter.
        if (!got)
            return list;
        if (c != ',' && c != ';')
            Fail("Failed to parse Condition. Expected \",:\", received %c", c);
    }
}

struct Camera {
    int64_t divisor = 1;
    int64_t offset = 0;
    bool known = false;
    int32_t group = -1;
};

// a / b truncating toward zero; the one overflowing case (most negative / -1) is refused.
int64_t Divide(int64_t a, int64_t b, int camera) {
    // A zero divisor is not tested here because Synchronise has already refused it.
    if (b == -1 && a == INT64_MIN)
        Fail("Timestamp of camera %d out of range", camera);
    return a / b;
}

int64_t Add(int64_t a, int64_t b, int camera) {
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        Fail("Timestamp of camera %d out of range", camera);
    return r;
}

int64_t Sub(int64_t a, int64_t b, int camera) {
    int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        Fail("Timestamp of camera %d out of range", camera);
    return r;
}

void Synchronise(const int64_t* stamps, int32_t n, const char* text, int32_t* groups) {
    if (n < 1)
        Fail("Invalid number of cameras %d", n);
    if (text == nullptr)
        Fail("Failed to parse Condition. Expected tch, received %c", '\0');
    const std::vector<int64_t> ts(stamps, stamps + n);
    const std::vector<SyncCondition> conditions = ParseConditions(text);
    for (const SyncCondition& c : conditions) {
        for (int32_t camera : {c.camera_a, c.camera_b})
            if (camera < 0 || camera >= n)
                Fail("Camera %d out of range (0, %d)", camera, n - 1);
        if (c.divisor_a == 0)
            Fail("Invalid divisor 0 for camera %d", c.camera_a);
        if (c.divisor_b == 0)
            Fail("Invalid divisor 0 for camera %d", c.camera_b);
    }
    std::vector<Camera> cams(static_cast<size_t>(n));
    // Camera 0 is the reference: its offset 0 is known without any condition.
    cams[0].known = true;
    for (const SyncCondition& c : conditions) {
        // The last condition naming a camera sets the divisor for its key, while the differences
        // below use each condition's own divisors.
        cams[c.camera_a].divisor = c.divisor_a;
        cams[c.camera_b].divisor = c.divisor_b;
    }
    for (const SyncCondition& c : conditions) {
        // A condition says a minus b is about the offset, so adding the offset to b brings it onto
        // a's scale. With camera 0 on the right the sign flips: "t1=t0:5+100" gives camera 1 the
        // offset -100.
        if (c.camera_a == 0) {
            cams[c.camera_b].offset = c.offset;
            cams[c.camera_b].known = true;
        } else if (c.camera_b == 0) {
            cams[c.camera_a].offset = Sub(0, c.offset, c.camera_a);
            cams[c.camera_a].known = true;
        }
    }
    for (const SyncCondition& c : conditions) {
        // Offsets are not chained: in "t0=t1:5,t1=t2:5" camera 2 has no condition with camera 0,
        // so the call fails.
        if (!cams[c.camera_a].known)
            Fail("Failed to compute offset for %d", c.camera_a);
        if (!cams[c.camera_b].known)
            Fail("Failed to compute offset for %d", c.camera_b);
        const int64_t diff = Sub(cams[c.camera_b].offset, cams[c.camera_a].offset, c.camera_b);
        // Offsets of 100 for camera 1 and 250 for camera 2 require exactly 150 in a condition from
        // 1 to 2. This also catches two different offsets given for the same pair.
        if (diff != c.offset)
            Fail("Unexpected offset %lli at t%d vs t%d, %lli expected",
                 static_cast<long long>(c.offset), c.camera_a, c.camera_b,
                 static_cast<long long>(diff));
    }
    // Every key and every condition difference is computed before the grouping, so that an
    // overflow is reported before anything is decided.
    std::vector<int64_t> keys(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
        keys[k] = Add(Divide(ts[k], cams[k].divisor, k), cams[k].offset, k);
    std::vector<bool> within(conditions.size());
    for (size_t i = 0; i < conditions.size(); ++i) {
        const SyncCondition& c = conditions[i];
        // For "t0=t1:5+100" with timestamps 1100 and 997, d is 1100 - 997 - 100 = 3, which is
        // within 5.
        const int64_t d = Sub(Sub(Divide(ts[c.camera_a], c.divisor_a, c.camera_a),
                                  Divide(ts[c.camera_b], c.divisor_b, c.camera_b), c.camera_a),
                              c.offset, c.camera_a);
        // |d| <= N without negating the most negative value.
        within[i] = d >= 0 ? d <= c.tolerance : (c.tolerance >= 0 && d >= -c.tolerance);
    }
    int32_t remaining = n;
    // Each round opens a group with the smallest key left, so group numbers follow ascending keys;
    // on equal keys the lower camera number wins. A camera without conditions ends up alone.
    for (int32_t group = 0; remaining > 0; ++group) {
        int32_t first = -1;
        for (int32_t k = 0; k < n; ++k)
            if (cams[k].group < 0 && (first < 0 || keys[k] < keys[first]))
                first = k;
        if (first < 0)
            break;
        cams[first].group = group;
        --remaining;
        for (int32_t k = 0; k < n; ++k) {
            if (cams[k].group >= 0)
                continue;
            for (size_t i = 0; i < conditions.size(); ++i) {
                const SyncCondition& c = conditions[i];
                const int32_t other = c.camera_a == k   ? c.camera_b
                                      : c.camera_b == k ? c.camera_a
                                                        : -1;
                // Camera k joins through the group's first camera or a lower-numbered one that
                // joined earlier in this pass.
                if (other >= 0 && other != k && cams[other].group == group && within[i]) {
                    cams[k].group = group;
                    --remaining;
                    // Stops at the first match so that remaining drops only once per camera.
                    break;
                }
            }
        }
    }
    for (int32_t k = 0; k < n; ++k)
        groups[k] = cams[k].group;
}

} // namespace

} // namespace orv3d

extern "C" {

int orv3d_camera_sync(const int64_t* timestamps, int32_t count, const char* condition,
                      int32_t* groups, orv3d_error* err) {
    try {
        orv3d::Synchronise(timestamps, count, condition, groups);
        return orv3d::ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        // Must come before the std::exception handler, which would otherwise take bad_alloc and
        // report -1 instead of -2.
        return orv3d::SetErrorRecord(err, -2, "Cannot allocate enough memory: %s", e.what());
    } catch (const std::exception& e) {
        return orv3d::SetErrorRecord(err, -1, "%s", e.what());
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

} // extern "C"
