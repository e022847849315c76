// The player's modal prompts: message boxes, the error box for an SDK result, and file choosers.
// Every dialog of the application asks through this interface, so tests answer without a window.
//
// Called on the GUI thread only. The standard prompts live as long as the program.
#pragma once

#include <QString>

class PvResult;
class QWidget;

namespace tavrin {

enum class MessageIcon { Information, Warning, Error };

class AppPrompts {
public:
    virtual ~AppPrompts() = default;
    virtual void message(QWidget* parent, const QString& title, const QString& text,
                         MessageIcon icon) = 0;
    // The chosen path, empty when cancelled. `filter` is in the Qt form (see QtFileFilter);
    // a save dialog asks before overwriting.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& proposed,
                             const QString& filter, const QString& default_suffix) = 0;
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
    // The one error box for an SDK result: title "Error", text from ErrorBoxText.
    void errorBox(QWidget* parent, const PvResult& result);
};

// Message boxes and file dialogs of Qt.
AppPrompts& standardPrompts();

// The error box's text: the code text, a blank line, the description (without a source position
// in front of it) and a line end.
QString ErrorBoxText(const PvResult& result);

// A filter of the "Name|pattern|Name|pattern||" form as a Qt file dialog's filter; "*.*" matches
// every file.
QString QtFileFilter(const QString& pipe_filter);

} // namespace tavrin
