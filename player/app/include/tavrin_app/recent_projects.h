// The player's profile (an INI file in the per-user configuration folder) and the list of the
// ten most recent projects kept in it, with its "Open Recent" submenu.
//
// GUI thread only. The submenu belongs to the menu it is inserted into.
#pragma once

#include "tavrin_app/profile.h"

#include <QStringList>

#include <functional>
#include <memory>

class QMenu;

namespace tavrin {

// $XDG_CONFIG_HOME/vz/VZ_Tavrin.ini.
QString ProfilePath();
std::unique_ptr<Profile> OpenProfile();

// The password of an encrypted description archive: profile key "GenICamArchivePassword",
// empty unless the user set one.
QString ArchivePassword(const Profile& profile);

class RecentProjects {
public:
    static constexpr int kMaxEntries = 10;
    static constexpr int kFirstCommand = 32788;

    explicit RecentProjects(Profile& profile) : profile_(profile) {}

    // Reads group "MRU" entries "0", "1", ... up to the first missing one.
    void Load();
    // Writes every entry under its index; entries beyond the list stay as they are. Empty, or
    // why the profile could not be written.
    QString Save();
    // Puts the path (made absolute) in front, once; the eleventh entry drops out.
    void Add(const QString& path);
    const QStringList& Paths() const { return paths_; }
    // The path of entry `index`, empty past the end.
    QString PathAt(int index) const { return paths_.value(index); }

    // "%d - %s" with index + 1 and the path, the path elided in its middle so that the text
    // fits 259 characters (254 for the tenth entry).
    static QString MenuText(int index, const QString& path);

    // Inserts "Open Recent" at position 1 of `file_menu` on the first call, then gives it one
    // entry per path (command kFirstCommand + index as the action's data); choosing one calls
    // `open` with its index.
    void BuildMenu(QMenu& file_menu, const std::function<void(int index)>& open);
    QMenu* Menu() const { return menu_; }

private:
    Profile& profile_;
    QStringList paths_;
    QMenu* menu_ = nullptr;
};

} // namespace tavrin
