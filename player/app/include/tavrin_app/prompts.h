// The prompts of the application's dialogs: the player's prompt interface (message boxes, save
// file and folder choosers) with what these dialogs need besides: titled file choosers for
// opening and saving. Tests answer them without a window.
//
// Called on the GUI thread only. The standard prompts live as long as the program.
#pragma once

#include "tavrin_ui/prompt.h"

#include <QString>

class PvResult;
class QWidget;

namespace tavrin {

enum class MessageIcon { Information, Warning, Error };

class AppPrompts : public IPrompt {
public:
    // The chosen path, empty when cancelled. `filter` is in the Qt form (see QtFileFilter);
    // a save dialog asks before overwriting.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& proposed,
                             const QString& filter, const QString& default_suffix) = 0;
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;

    // A message box with OK only.
    void message(QWidget* parent, const QString& title, const QString& text, MessageIcon icon);
    // The player's error box for a result.
    void errorBox(QWidget* parent, const PvResult& result) { ShowErrorBox(*this, parent, result); }
};

// Message boxes and file dialogs of Qt.
AppPrompts& standardPrompts();

// A filter of the "Name|pattern|Name|pattern||" form as a Qt file dialog's filter; "*.*" matches
// every file.
QString QtFileFilter(const QString& pipe_filter);

} // namespace tavrin
