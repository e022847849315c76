// The profile file: read once with its groups, values that earlier releases escaped taken in, and
// every change written whole through the atomic writer.
#include "tavrin_app/profile.h"

#include "platform/atomic_file.h"
#include "platform/settings_text.h"

#include <QSettings>
#include <QStringList>

#include <cstring>
#include <string_view>
#include <system_error>

namespace tavrin {

namespace {

// Keys outside any group, as the files of the Qt settings have them.
constexpr const char* kGeneral = "General";

std::pair<std::string, std::string> GroupAndName(const QString& key) {
    const int slash = key.lastIndexOf('/');
    if (slash < 0)
        return {kGeneral, key.toStdString()};
    return {key.left(slash).toStdString(), key.mid(slash + 1).toStdString()};
}

// Line `line` (from 1) of `text`, without its line end.
std::string_view LineOf(std::string_view text, int line) {
    for (int n = 1; n < line; ++n) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return {};
        text.remove_prefix(end + 1);
    }
    std::string_view l = text.substr(0, text.find('\n'));
    if (!l.empty() && l.back() == '\r')
        l.remove_suffix(1);
    return l;
}

// The group that line `line` of `text` lies in.
std::string GroupOf(std::string_view text, int line) {
    std::string group;
    for (int n = 1; n < line; ++n) {
        std::string_view l = LineOf(text, n);
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
            l.remove_prefix(1);
        if (!l.empty() && l.front() == '[' && l.find(']') != std::string_view::npos)
            group = std::string(l.substr(1, l.find(']') - 1));
    }
    return group;
}

constexpr int kProblemsShown = 5;

} // namespace

Profile::Profile(std::filesystem::path file) : file_(std::move(file)) {
    Read();
}

void Profile::Read() {
    std::string problem;
    const std::optional<std::string> text = platform::read_settings_text(file_, kMaxBytes, problem);
    if (!text) {
        problem_ = QString::fromStdString(problem);
        return;
    }
    std::vector<platform::IniParseError> skipped;
    document_ = platform::IniDocument::parse(*text, skipped);
    QStringList problems;
    int unused = 0;
    for (const platform::IniParseError& e : skipped) {
        if (TakeQtEscapedLine(*text, e.line()))
            continue;
        if (problems.size() < kProblemsShown)
            problems << QString::fromStdString(file_.string() + " " + e.what());
        else
            ++unused;
    }
    if (unused > 0)
        problems << QString("(and %1 more lines that cannot be used)").arg(unused);
    problem_ = problems.join("\n");
}

// The Qt settings wrote texts with escapes of their own (\x for what is not ASCII, quotes round a
// text with a comma): a line of a file they wrote is read their way.
bool Profile::TakeQtEscapedLine(const std::string& text, int line) {
    const std::string_view l = LineOf(text, line);
    const size_t eq = l.find('=');
    if (eq == std::string_view::npos)
        return false;
    const QString name = QString::fromStdString(std::string(l.substr(0, eq))).trimmed();
    const std::string group = GroupOf(text, line);
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.contains('%'))
        return false;
    QSettings qt(QString::fromStdString(file_.string()), QSettings::IniFormat);
    const QVariant value =
        qt.value(group == kGeneral ? name : QString::fromStdString(group) + "/" + name);
    if (qt.status() != QSettings::NoError || value.type() != QVariant::String)
        return false;
    document_.set(group, name.toStdString(), value.toString().toStdString());
    return true;
}

std::optional<QString> Profile::Value(const QString& key) const {
    const auto [group, name] = GroupAndName(key);
    std::optional<std::string> value = document_.get(group, name);
    if (!value && group == kGeneral)
        value = document_.get("", name);
    if (!value)
        return std::nullopt;
    // A text the Qt settings quoted (it held a comma, or a blank at an end).
    if (value->size() >= 2 && value->front() == '"' && value->back() == '"')
        *value = value->substr(1, value->size() - 2);
    return QString::fromStdString(*value);
}

QString Profile::Value(const QString& key, const QString& fallback) const {
    return Value(key).value_or(fallback);
}

QString Profile::SetValues(const std::vector<std::pair<QString, QString>>& values) {
    for (const auto& [key, value] : values) {
        const auto [group, name] = GroupAndName(key);
        if (group == kGeneral)
            document_.remove("", name); // a key outside any group moves into it
        document_.set(group, name, value.toStdString());
    }
    try {
        platform::create_folders_for(file_);
        // It may hold the description archive's password: the user's own to read.
        platform::write_file_atomically(file_, document_.serialize(), kFileMode);
    } catch (const std::system_error& e) {
        return QString::fromStdString(e.what());
    }
    problem_.clear();
    return {};
}

} // namespace tavrin
