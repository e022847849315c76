// The recent projects: kept newest first in the profile, and the "Open Recent" submenu built
// from them, long paths shortened in the middle.
#include "tavrin_app/recent_projects.h"

#include "platform/settings.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace tavrin {

// Keeps the recent projects in the user's profile file and shows them as a submenu. Load and Save
// exchange the list with numbered MRU keys, Add moves a path to the front, and BuildMenu turns the
// list into actions whose index goes to the caller's function.
QString ProfilePath() {
    return QString::fromStdString(
        (platform::SettingsStore::user_folder() / "VZ_Tavrin.ini").string());
}

std::unique_ptr<Profile> OpenProfile() {
    return std::make_unique<Profile>(ProfilePath().toStdString());
}

QString ArchivePassword(const Profile& profile) {
    return profile.Value("GenICamArchivePassword", QString());
}

void RecentProjects::Load() {
    paths_.clear();
    for (int n = 0;; ++n) {
        // The first missing number ends the list, so the keys must run on from 0 without a gap.
        const QString value = profile_.Value("MRU/" + QString::number(n), "default");
        if (value == "default")
            break;
        paths_ << value;
    }
}

QString RecentProjects::Save() {
    std::vector<std::pair<QString, QString>> entries;
    for (int n = 0; n < paths_.size(); ++n)
        entries.emplace_back("MRU/" + QString::number(n), paths_[n]);
    return profile_.SetValues(entries);
}

void RecentProjects::Add(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing the path first keeps it from appearing twice.
    paths_.removeAll(absolute);
    paths_.prepend(absolute);
    while (paths_.size() > kMaxEntries)
        paths_.removeLast();
}

QString RecentProjects::MenuText(int index, const QString& path) {
    const QString number = QString::number(index + 1) + " - ";
    // For index 0 the prefix "1 - " leaves 255 characters. A longer path keeps 126 at each end
    // round the three dots, 259 in all.
    const int limit = (index + 1 >= 10 ? 254 : 259) - static_cast<int>(number.size());
    if (path.size() <= limit)
        return number + path;
    const int keep = limit - 3;
    const int tail = keep / 2;
    return number + path.left(keep - tail) + "..." + path.right(tail);
}

void RecentProjects::BuildMenu(QMenu& file_menu, const std::function<void(int)>& open) {
    if (menu_ == nullptr) {
        menu_ = new QMenu("Open Recent", &file_menu);
        const QList<QAction*> actions = file_menu.actions();
        file_menu.insertMenu(actions.value(1, nullptr), menu_);
    }
    for (int i = 0; i < paths_.size(); ++i) {
        for (QAction* a : menu_->actions())
            if (a->data().toInt() == kFirstCommand + i) {
                // A rebuild replaces the action with the same command; deleteLater lets a signal
                // it is still sending finish.
                menu_->removeAction(a);
                a->deleteLater();
            }
        QAction* entry = menu_->addAction(MenuText(i, paths_[i]));
        entry->setData(kFirstCommand + i);
        QObject::connect(entry, &QAction::triggered, menu_, [open, i] { open(i); });
    }
}

} // namespace tavrin
