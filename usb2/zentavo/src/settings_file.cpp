// Whether the settings and configuration files can be used (regular files with known keys), and
// their atomic saves.
#include "settings_file.h"

#include "viewer_state.h"

#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { Text, Integer, Double };

// Chooses the check for a key's value. Any key not listed as text or double counts as an integer,
// so a new text setting must be added here too, or its values are refused as not whole numbers.
Kind kindOf(const QString& key) {
    static const std::set<QString> kText = {"zTavoLanguage",
                                            "zTavoKameraDllPfad",
                                            "zTavoMCFPfad",
                                            "zTavoAVIPfad",
                                            "zTavoPICPfad",
                                            "zTavoSequencPfad",
                                            "zTavoAVIDateiFormat",
                                            "zTavoToolBarGrabControlDock",
                                            "zTavoToolBarHardwareControlDock",
                                            "zTavoKameraHersteller",
                                            "zTavoKameraTyp"};
    if (kText.count(key))
        return Kind::Text;
    return key == "zTavoAVIStartSchwellwert" ? Kind::Double : Kind::Integer;
}

// Has to be asked before kindOf, which would give an unknown key the kind Integer.
bool known(const QString& key) {
    return std::any_of(kSettingKeys.begin(), kSettingKeys.end(),
                       [&](const SettingKey& k) { return key == k.key; });
}

} // namespace

// Follows symbolic links, so a link to a regular file passes; any failure of stat gives false.
bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<QString> settingsFileProblem(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return std::nullopt; // a missing file means the defaults, as always
    // Tested before the open, since opening a FIFO for reading would wait for a writer.
    if (!S_ISREG(st.st_mode))
        return path + ": not a regular file";
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return path + ": " + f.errorString();
    const QByteArray bytes = f.readAll();
    if (bytes.contains('\0'))
        return path + ": not a text file";
    const QList<QByteArray> lines = bytes.split('\n');
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the '\r' of CRLF line ends; the empty piece after a final newline
        // is skipped below.
        const QString line = QString::fromLocal8Bit(lines[i]).trimmed();
        const QString where = path + ":" + QString::number(i + 1) + ": ";
        if (line.isEmpty())
            continue;
        // Only blank lines may precede the section line. Once inside, a further section line is
        // refused as not key=value;.
        if (!inSection) {
            if (line == "[Zentavosektion]") {
                inSection = true;
                continue;
            }
            return where + "\"" + line.left(40) + "\" before the [Zentavosektion] line";
        }
        // The first '=' and the last ';' bound the value, so it may contain both:
        // "zTavoPICPfad=/a;b=c;" has eq 12 and semi 19, giving the 6 characters "/a;b=c". An eq of
        // 0 is an empty key, -1 no '=' at all.
        const int eq = line.indexOf('='), semi = line.lastIndexOf(';');
        if (eq <= 0 || !line.endsWith(';') || semi < eq)
            return where + "not key=value;";
        // Neither part is trimmed, so a space before '=' makes the key unknown.
        const QString key = line.left(eq), value = line.mid(eq + 1, semi - eq - 1);
        if (!known(key))
            return where + "unknown key " + key;
        const std::string v = value.toStdString();
        switch (kindOf(key)) {
        case Kind::Integer:
            // A number that parses must also fit an int: 2147483648 is refused.
            if (const auto n = platform::parse_integer(v); !n || *n < INT_MIN || *n > INT_MAX)
                return where + key + " value '" + value + "' is not a whole number";
            break;
        case Kind::Double:
            if (!platform::parse_double(v))
                return where + key + " value '" + value + "' is not a number";
            break;
        case Kind::Text:
            break;
        }
    }
    return std::nullopt;
}

std::optional<QString> configurationFileProblem(const QString& path) {
    // A configuration holds a few hundred short lines.
    constexpr size_t kMaxBytes = 1u << 20;
    const auto bytes =
        platform::read_regular_file(QFile::encodeName(path).toStdString(), kMaxBytes);
    if (!bytes) {
        // errno still comes from the failed read; no call that could change it may be put in
        // between.
        switch (errno) {
        case EISDIR:
            return path + ": a folder, not a configuration file";
        case EINVAL:
            return path + ": not a regular file";
        case EFBIG:
            return path + ": larger than a configuration file can be (1 MiB)";
        default:
            return path + ": " + QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    // Needs its own test, because any_of finds nothing in an empty range and the file would pass
    // as text.
    if (bytes->empty())
        return path + ": the file is empty";
    // Text in the local 8-bit encoding: no control characters but the line ends and tabs.
    if (std::any_of(bytes->begin(), bytes->end(), [](char c) {
            // Where char is signed, a byte such as 0xE4 would be -28 and count as a control
            // character; the cast makes it 228.
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 && c != '\n' && c != '\r' && c != '\t';
        }))
        return path + ": not a text file";
    return std::nullopt;
}

// Asks about the folder and not the file, since a rename needs write and search permission there:
// a write-protected file in a writable folder passes.
std::optional<QString> fileWriteProblem(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return path + ": " + QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

// Only AtomicWriteError is turned into a reason; another exception reaches the caller.
std::optional<QString> saveFileAtomically(const QString& path, const QByteArray& bytes) {
    try {
        platform::write_file_atomically(QFile::encodeName(path).toStdString(),
                                        std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const platform::AtomicWriteError& e) {
        // The caller sees the same result as after a successful save, so an empty result does not
        // prove that the bytes were written.
        if (e.refused_at_exit())
            return std::nullopt;
        return path + ": " + QString::fromStdString(e.code().message());
    }
    return std::nullopt;
}
