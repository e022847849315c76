// The user's pictures and desktop folders (made when missing), and paths joined from a folder and
// a name.
#include "tavrin/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace tavrin {

namespace {

std::string folder(QStandardPaths::StandardLocation location) {
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        path = QDir::homePath();
    QDir().mkpath(path);
    return path.toStdString();
}

} // namespace

std::string PicturesFolder() {
    return folder(QStandardPaths::PicturesLocation);
}

std::string DesktopFolder() {
    return folder(QStandardPaths::DesktopLocation);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

} // namespace tavrin
