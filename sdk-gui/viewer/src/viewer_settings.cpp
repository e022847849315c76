// The preferences file: every field read with its checks, values of the earlier Qt settings form
// taken in, damaged files named, and saves through the atomic writer.
#include "viewer_settings.h"

#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/regular_file.h"
#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vzviewer {

namespace {

// Keys outside any group belong to this one, as the INI files of the Qt settings have them.
constexpr const char* kGroup = "General";
// The file holds one short line per field.
constexpr size_t kMaxFileBytes = 1u << 20;

QString defaultFilePath() {
    const auto folder = platform::SettingsStore::user_folder();
    return QString::fromStdString((folder / "VZViewer.ini").string());
}

std::optional<bool> toBool(const std::string& text) {
    const QString t = QString::fromStdString(text).toLower();
    if (t == "true" || t == "1")
        return true;
    if (t == "false" || t == "0")
        return false;
    return std::nullopt;
}

std::optional<int> toInt(const std::string& text) {
    const auto value = platform::parse_integer(text);
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*value);
}

// "@Point(x y)", as a point is stored.
std::optional<QPoint> toPoint(const std::string& text) {
    const std::string_view prefix = "@Point(";
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
        text.back() != ')')
        return std::nullopt;
    const std::string inner = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    const size_t blank = inner.find(' ');
    if (blank == std::string::npos)
        return std::nullopt;
    const auto x = toInt(inner.substr(0, blank));
    const auto y = toInt(inner.substr(blank + 1));
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

// A stored text: a leading '@' is doubled, and a text may stand in double quotes.
std::optional<QString> toText(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    else if (text.rfind("@@", 0) == 0)
        text.erase(0, 1);
    else if (!text.empty() && text.front() == '@')
        return std::nullopt; // a value of another kind
    return QString::fromStdString(text);
}

std::string fromText(const QString& value) {
    const std::string text = value.toStdString();
    return !text.empty() && text.front() == '@' ? "@" + text : text;
}

// Reads the fields of one document and names what it cannot use.
class Reader {
public:
    Reader(const platform::IniDocument& doc, const QString& file, QStringList& problems)
        : doc_(doc), file_(file), problems_(problems) {}

    template <typename T, typename Convert>
    T get(const char* key, T fallback, Convert convert, const char* kind) {
        const char* group = kGroup;
        std::optional<std::string> text = doc_.get(group, key);
        if (!text) {
            group = "";
            text = doc_.get(group, key);
        }
        if (!text)
            return fallback;
        if (const auto value = convert(*text))
            return *value;
        problems_ << QString("%1 line %2: %3 \"%4\" is not %5")
                         .arg(file_)
                         .arg(doc_.line(group, key).value_or(0))
                         .arg(key, QString::fromStdString(*text), kind);
        return fallback;
    }

private:
    const platform::IniDocument& doc_;
    const QString& file_;
    QStringList& problems_;
};

QString reason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

ViewerSettings::ViewerSettings(QString path)
    : filePath(path.isEmpty() ? defaultFilePath() : std::move(path)) {}

void ViewerSettings::read() {
    QStringList problems;
    stored_ = {};
    const std::filesystem::path file = filePath.toStdString();
    if (const auto text = platform::read_regular_file(file, kMaxFileBytes)) {
        std::vector<platform::IniParseError> skipped;
        stored_ = platform::IniDocument::parse(*text, skipped);
        for (const auto& e : skipped)
            if (!takeQtEscapedText(*text, e.line()))
                problems << QString("%1 %2").arg(filePath, QString::fromStdString(e.what()));
        if (skipped.empty() && stored_.keys(kGroup).empty() && stored_.keys("").empty())
            problems << QString("%1: the file holds no settings").arg(filePath);
    } else if (errno != ENOENT) {
        // A FIFO or a device in the file's place says so, not the system's "Invalid argument".
        problems << QString("%1: %2").arg(
            filePath, QString::fromLocal8Bit(platform::read_failure_reason(errno).c_str()));
    }

    Reader r(stored_, filePath, problems);
    const char* boolean = "true or false";
    const char* number = "a whole number";
    Enable_Saving = r.get("Enable_Saving", false, toBool, boolean);
    Enable_Corrupted_Frames = r.get("Enable_Corrupted_Frames", false, toBool, boolean);
    Image_Directory = r.get("Image_Directory", QDir::currentPath(), toText, "a text");
    File_Type = r.get("File_Type", 1, toInt, number);
    Zoom_WheelDown = r.get("Zoom_WheelDown", true, toBool, boolean);
    Show_AllImages = r.get("Show_AllImages", true, toBool, boolean);
    // Kept in 16 bits: a larger stored rate wraps round.
    FPS = static_cast<std::uint16_t>(r.get("FPS", 25, toInt, number));
    Step_Slider = r.get("Step_Slider", 1000, toInt, number);
    Pos_Features = r.get("Pos_Features", QPoint(0, 0), toPoint, "a point");
    Level_Features = r.get("Level_Features", 1, toInt, number);
    Show_LostFrames = r.get("Show_LostFrames", true, toBool, boolean);
    Show_ImageTimeout = r.get("Show_ImageTimeout", true, toBool, boolean);
    Height_Viewer = r.get("Height_Viewer", 700, toInt, number);
    Height_StatusText = r.get("Height_StatusText", 100, toInt, number);
    problem_ = problems.join("\n");
}

bool ViewerSettings::takeQtEscapedText(const std::string& text, int line) {
    // Earlier viewers stored texts through the Qt settings, which write characters outside
    // ASCII as \x escapes (a folder named in German, say): such a line is read their way.
    size_t start = 0;
    for (int n = 1; n < line; ++n) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
    const std::string_view key = "Image_Directory=";
    if (text.compare(start, key.size(), key) != 0)
        return false;
    QSettings qt(filePath, QSettings::IniFormat);
    const QVariant value = qt.value("Image_Directory");
    if (qt.status() != QSettings::NoError || value.type() != QVariant::String)
        return false;
    stored_.set(kGroup, "Image_Directory", fromText(value.toString()));
    return true;
}

QString ViewerSettings::write() {
    platform::IniDocument doc = stored_;
    const auto set = [&doc](const char* key, const std::string& value) {
        doc.remove("", key); // a key outside any group moves into it
        doc.set(kGroup, key, value);
    };
    const auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
    set("Enable_Saving", boolean(Enable_Saving));
    set("Enable_Corrupted_Frames", boolean(Enable_Corrupted_Frames));
    set("Image_Directory", fromText(Image_Directory));
    set("File_Type", std::to_string(File_Type));
    set("Zoom_WheelDown", boolean(Zoom_WheelDown));
    set("Show_AllImages", boolean(Show_AllImages));
    set("FPS", std::to_string(FPS));
    set("Step_Slider", std::to_string(Step_Slider));
    set("Pos_Features", "@Point(" + std::to_string(Pos_Features.x()) + " " +
                            std::to_string(Pos_Features.y()) + ")");
    set("Level_Features", std::to_string(Level_Features));
    set("Show_LostFrames", boolean(Show_LostFrames));
    set("Show_ImageTimeout", boolean(Show_ImageTimeout));
    set("Height_Viewer", std::to_string(Height_Viewer));
    set("Height_StatusText", std::to_string(Height_StatusText));

    const std::filesystem::path file = filePath.toStdString();
    try {
        platform::create_folders_for(file);
    } catch (const std::system_error& e) {
        // The folder that cannot be made, not the file that then has nowhere to go.
        return QString("%1 could not be saved: %2").arg(filePath, QString::fromStdString(e.what()));
    }
    try {
        platform::write_file_atomically(file, doc.serialize());
    } catch (const std::system_error& e) {
        return QString("%1 could not be saved: %2").arg(filePath, reason(e.code().value()));
    }
    stored_ = std::move(doc);
    problem_.clear();
    return {};
}

QString ViewerSettings::writeAtExit() {
    return problem_.isEmpty() ? write() : QString();
}

} // namespace vzviewer
