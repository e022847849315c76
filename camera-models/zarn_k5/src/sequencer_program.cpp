// Sequencer program files: tokens into statements, high-level names into register entries, and
// entries into the program image with its jump targets resolved.
#include "zarn_k5/sequencer_program.h"

#include "zarn_k5/number_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace zarn::sequencer {
namespace {

// The kind decides how build treats a statement: a plain one is looked up in the tree, a raw one
// carries its own address, a label yields no entry, and a jump has its value replaced once the
// label positions are known.
enum Kind : uint8_t { plain = 0, jump = 1, label = 2, raw = 3 };

// For a label the argument starts empty, and build later stores the label's entry number there.
struct Statement {
    std::string name, argument;
    Kind kind;
};

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool has(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

// Works on a view of the text without copying it, so the text must outlive this object.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}
    // The next maximal run of non-space characters; false at the end of the text.
    bool next(std::string* token) {
        while (at_ < text_.size() && space(text_[at_]))
            ++at_;
        if (at_ == text_.size())
            return false;
        const size_t start = at_;
        while (at_ < text_.size() && !space(text_[at_]))
            ++at_;
        token->assign(text_.substr(start, at_ - start));
        return true;
    }
    // Stops at the line feed without consuming it. When the '#' token was the last on its line,
    // the position is already there, and the next line is not lost.
    void skip_line() {
        while (at_ < text_.size() && text_[at_] != '\n')
            ++at_;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// The order of the tests matters: a token with a colon is a label even if it also contains JUMP,
// and the commands without argument are recognised before the general case would take the next
// token as their argument.
StatusCode read_statements(std::string_view text, std::vector<Statement>* out) {
    Tokens tokens(text);
    std::string token, argument;
    while (tokens.next(&token)) {
        Statement s{token, "", plain};
        if (has(token, ":")) {
            s.kind = label;
        } else if (has(token, "JUMP") || token == "SEQ_GOSUB") {
            s.kind = jump;
            // A name at the end of the text without its argument is dropped, and the statements
            // before it still count as a valid file.
            if (!tokens.next(&s.argument))
                break;
        } else if (token == "SEQ_STOP" || token == "SEQ_ENDSUB") {
            // The command takes no token from the file but still needs a value for its entry,
            // which is 0.
            s.argument = "0";
        } else if (has(token, "#")) {
            tokens.skip_line();
            continue;
        } else if (!tokens.next(&s.argument)) {
            break;
        }
        if (s.name.size() > kMaxToken || s.argument.size() > kMaxToken ||
            out->size() == static_cast<size_t>(kMaxStatements))
            return kRefused;
        out->push_back(std::move(s));
    }
    return 0;
}

// A window column or row from any file numbers, kept inside the int range.
int32_t saturated(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// trunc(x + 0.5) of a cycle count, kept inside the int range.
int32_t rounded(double x) {
    const double r = std::trunc(x + 0.5);
    // Written as a negated comparison so that NaN also ends here, since converting NaN to an
    // integer is undefined. Ordinary values round halves upwards: 2.5 gives 3 and -2.5 gives -2.
    if (!(r > -2147483648.0))
        return INT32_MIN;
    return r > 2147483647.0 ? INT32_MAX : static_cast<int32_t>(r);
}

// Translates the high-level names; the window starts as the whole sensor at every load.
class Translator {
public:
    Translator(float clock, int sensor_width) : clock_(clock), width_(sensor_width) {}

    // Statements must arrive in file order, because the window and the last clear value carry over
    // from one to the next. One statement can become several: Window.Y alone produces four.
    StatusCode add(const Statement& s, std::vector<Statement>* out) {
        out_ = out;
        if (has(s.name, "SEQ_") || has(s.name, ":"))
            return put(s.name, s.argument, s.kind);
        if (has(s.name, "0x"))
            return put(s.name, s.argument, raw);
        const std::string& n = s.name;
        if (n == "Window.X")
            return window_x(read_integer(s.argument));
        if (n == "Window.W") {
            // The sum is formed in 64 bits so that a huge width cannot overflow, then limited to
            // the last column. With x0_ = 100, a width of 640 ends at 739, while 1300 on a sensor
            // of 1312 columns ends at 1311.
            x1_ = std::min(saturated(int64_t{x0_} + read_integer(s.argument) - 1), width_ - 1);
            return put_all({{"ROI.X1", x1_}, {"DP_ROI.X1", x1_}});
        }
        if (n == "Window.Y") {
            // The height has to be taken before y0_ changes, as moving the window keeps it. Rows 0
            // to 199 moved to Window.Y 100 become rows 100 to 299.
            const int64_t h = int64_t{y1_} - y0_ + 1;
            y0_ = read_integer(s.argument);
            y1_ = saturated(y0_ + h - 1);
            return put_all(
                {{"ROI.Y0", y0_}, {"ROI.Y1", y1_}, {"DP_ROI.Y0", y0_}, {"DP_ROI.Y1", y1_}});
        }
        if (n == "Window.H") {
            y1_ = saturated(int64_t{y0_} + read_integer(s.argument) - 1);
            return put_all({{"ROI.Y1", y1_}, {"DP_ROI.Y1", y1_}});
        }
        if (n == "ExposureTime")
            return exposure(atof_noloc(s.argument.c_str()));
        if (n == "DigitalGain")
            return put("DigitalGainAux", s.argument, plain);
        if (n == "DigitalOffset")
            return put("DigitalOffsetAux", s.argument, plain);
        if (n == "Trigger.BurstTriggerPeriodTime")
            return put_all({{"Trigger.BurstTriggerPeriodCycles", cycles(s.argument)}});
        if (n == "Trigger.BurstTriggerDelay")
            return put_all({{"Trigger.BurstTriggerDelayCycles", cycles(s.argument)}});
        // EnStatusLine, Counter.Image and every other name go as they are.
        return put(s.name, s.argument, s.kind);
    }

private:
    struct Produced {
        const char* name;
        int32_t value;
    };

    StatusCode put(const std::string& name, const std::string& argument, Kind kind) {
        // The limit applies again here because translation adds statements, so a file that passed
        // read_statements can still be refused.
        if (out_->size() == static_cast<size_t>(kMaxStatements))
            return kRefused;
        out_->push_back({name, argument, kind});
        return 0;
    }

    StatusCode put_all(std::initializer_list<Produced> entries) {
        for (const Produced& p : entries)
            if (const StatusCode s = put(p.name, std::to_string(p.value), plain); s < 0)
                return s;
        return 0;
    }

    StatusCode window_x(int32_t x) {
        // Keeps the width where it fits and otherwise cuts it at the sensor's edge. Columns 0 to
        // 639 moved to 1000 on 1312 columns give min(1640, 1312) = 1312, so x1_ is 1311 and the
        // width 312. Moving back to 0 later keeps the 312.
        const int64_t w = int64_t{x1_} - x0_ + 1;
        const int32_t end = saturated(std::min<int64_t>(x + w, width_));
        x0_ = x;
        x1_ = end - 1;
        return put_all({{"ROI.X0", x0_}, {"ROI.X1", x1_}, {"DP_ROI.X0", x0_}, {"DP_ROI.X1", x1_}});
    }

    // Milliseconds to clock cycles: 0.5 ms at 40 MHz is 20000.
    int32_t cycles(const std::string& ms) const {
        return rounded(static_cast<double>(clock_) * atof_noloc(ms.c_str()) / 1000.0);
    }

    StatusCode exposure(double ms) {
        const double product = static_cast<double>(clock_) * ms / 1000.0;
        // The exposure register counts in units of four cycles: 0.01 ms at 40 MHz is 400 cycles,
        // stored as 100.
        if (const StatusCode s = put_all({{"ExposureCyclesAux", rounded(product / 4.0)}}); s < 0)
            return s;
        int32_t clear = rounded(product);
        // The clear value follows the exposure in single cycles up to 1023, and any longer
        // exposure uses 1024. So 400 cycles give 400, and 40000 give 1024.
        if (clear > 1023)
            clear = 1024;
        // The register is written only when its value changes, which saves program entries when
        // several long exposures follow each other.
        if (clear != last_clear_) {
            last_clear_ = clear;
            return put_all({{"ClearRSCycles", clear}});
        }
        return 0;
    }

    float clock_;
    int32_t width_;
    // Both corners are inclusive, so the starting window is 1312 columns by 1082 rows.
    int32_t x0_ = 0, x1_ = 1311, y0_ = 0, y1_ = 1081;
    int32_t last_clear_ = -1;
    // Set by each call of add, and put relies on it.
    std::vector<Statement>* out_ = nullptr;
};

// A 16-bit hexadecimal number with an optional "0x"; what is no number reads as 0.
uint16_t read_hex(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && space(text[i]))
        ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    uint32_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Only the low 16 bits are kept: "0x12345" reads as 0x2345.
        v = (v << 4 | static_cast<uint32_t>(d)) & 0xFFFF;
    }
    return static_cast<uint16_t>(v);
}

// Keeps the link from an entry to its statement, which compile needs to find the label name a jump
// was written with.
struct Built {
    Entry entry;
    Kind kind;
    size_t source; // index of the translated statement
};

void not_found(Result* r, size_t index, const Statement& s, const std::string& path) {
    // Names and arguments are limited to kMaxToken characters each, so both messages fit the
    // buffer. The number printed is the zero-based index in the translated list, not a line of the
    // file.
    char line[256];
    std::snprintf(line, sizeof line, "LineNr: %d, %s %s\n", static_cast<int>(index), s.name.c_str(),
                  s.argument.c_str());
    r->messages += line;
    std::snprintf(line, sizeof line, "Error: property not found: %s\n", path.c_str());
    r->messages += line;
}

StatusCode build(std::vector<Statement>& list, Resolver& resolver, Result* r,
                 std::vector<Built>* image) {
    for (size_t i = 0; i < list.size(); ++i) {
        Statement& s = list[i];
        // One property can add several entries at once, so the image may pass the limit within a
        // step. This check stops the loop soon after, and the one at the end catches an overshoot
        // by the last statement.
        if (image->size() > static_cast<size_t>(kMaxEntries))
            return kRefused;
        const auto value = static_cast<uint16_t>(read_integer(s.argument));
        if (has(s.name, "SEQ_")) {
            // Command codes are not fixed here but read from the camera's tree: SEQ_STOP is looked
            // up as "Sequencer.SEQ_STOP".
            const std::string path = "Sequencer." + s.name;
            int32_t code = 0;
            const StatusCode st = resolver.read(path, &code);
            if (st == kUnknownProperty)
                not_found(r, i, s, path);
            if (st < 0)
                return st;
            image->push_back({{static_cast<uint16_t>(code), value}, s.kind, i});
        } else if (s.kind == label) {
            // A label takes no entry itself and stands for the one that follows: after three
            // entries it gets "3".
            s.argument = std::to_string(image->size());
        } else if (s.kind == raw) {
            // Both halves are read as hexadecimal even without the prefix, so "0x0081 10" writes
            // 16.
            image->push_back({{read_hex(s.name), read_hex(s.argument)}, raw, i});
        } else {
            Property p;
            const StatusCode st = resolver.find(s.name, &p);
            if (st == kUnknownProperty)
                not_found(r, i, s, s.name);
            if (st < 0)
                return st;
            if (!p.is_register) {
                r->messages += "Error: property has handler: " + s.name + "\n";
                return kUnknownProperty;
            }
            const int32_t v = read_integer(s.argument);
            // A register of several bytes becomes one entry per byte, low byte first at rising
            // addresses. The value 1311 (0x051F) in two bytes gives 0x1F at the address and 0x05
            // at the next.
            for (int b = 0; b < p.length; ++b)
                image->push_back({{static_cast<uint16_t>(p.address + static_cast<uint32_t>(b)),
                                   static_cast<uint16_t>((v >> (8 * b)) & 0xFF)},
                                  s.kind,
                                  i});
        }
    }
    return image->size() > static_cast<size_t>(kMaxEntries) ? kRefused : 0;
}

} // namespace

int32_t read_integer(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t v = 0;
    // Accumulation stops once the value is past the int range, while the loop still consumes the
    // digits. This keeps the 64-bit sum from overflowing however long the number is, and the clamp
    // then gives the nearest end.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v <= 2147483648LL)
            v = v * 10 + (text[i] - '0');
    if (negative)
        v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Runs the passes in order: tokens to statements, high-level names to register names, names to
// entries, then jump targets. The program is filled only after the last pass, so a failure returns
// an empty one along with the messages gathered so far.
Result compile(std::string_view text, Resolver& resolver, float exposure_clock, int sensor_width) {
    Result r;
    std::vector<Statement> source, translated;
    r.status = read_statements(text, &source);
    if (r.status < 0)
        return r;
    Translator translator(exposure_clock, sensor_width);
    for (const Statement& s : source)
        if ((r.status = translator.add(s, &translated)) < 0)
            return r;
    std::vector<Built> image;
    r.status = build(translated, resolver, &r, &image);
    if (r.status < 0)
        return r;
    // Jumps need a pass of their own because a label may stand after the jump that names it. Only
    // by now are all entry numbers known.
    for (Built& b : image) {
        if (b.kind != jump)
            continue;
        const std::string target = translated[b.source].argument + ":";
        for (const Statement& s : translated) {
            // The first label of that name wins. When none matches, the value from build stays,
            // which is how a numeric target such as "SEQ_JUMP 12" keeps its 12.
            if (s.name == target) {
                b.entry.value = static_cast<uint16_t>(read_integer(s.argument));
                break;
            }
        }
    }
    r.program.reserve(image.size());
    for (const Built& b : image)
        r.program.push_back(b.entry);
    return r;
}

std::string format_dump(const uint8_t* memory) {
    std::string out;
    char line[64];
    for (int m = 0; m < kMaxEntries; ++m) {
        const uint8_t* e = memory + 4 * m;
        // The bytes 81 00 02 00 in entry 3 print as "0x3  0x81  0x2".
        std::snprintf(line, sizeof line, "0x%x  0x%x  0x%x\n", static_cast<unsigned>(m),
                      static_cast<unsigned>(e[0] | e[1] << 8),
                      static_cast<unsigned>(e[2] | e[3] << 8));
        out += line;
    }
    return out;
}

} // namespace zarn::sequencer
