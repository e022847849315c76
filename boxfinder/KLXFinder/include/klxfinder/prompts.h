#pragma once
// Every modal prompt of the finder goes through this interface, so that tests answer them.
// Called on the GUI thread only.
#include <QString>

#include <optional>

class QWidget;

namespace klxfinder {

enum class PromptIcon { none, information, warning };

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void Message(QWidget* parent, const QString& text, PromptIcon icon) = 0;
    // Yes/No with the warning icon; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    // OK/Cancel with the information icon; true for OK.
    virtual bool AskOkCancel(QWidget* parent, const QString& text) = 0;
    // One existing file, or nullopt when cancelled. `filter` in Qt's form.
    virtual std::optional<QString> OpenFile(QWidget* parent, const QString& filter,
                                            const QString& default_suffix) = 0;
    virtual std::optional<QString> SaveFile(QWidget* parent, const QString& filter,
                                            const QString& default_suffix) = 0;
};

// Message boxes and file dialogs of Qt, captioned "KLXFinder".
class QtPrompts final : public Prompts {
public:
    void Message(QWidget* parent, const QString& text, PromptIcon icon) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    bool AskOkCancel(QWidget* parent, const QString& text) override;
    std::optional<QString> OpenFile(QWidget* parent, const QString& filter,
                                    const QString& default_suffix) override;
    std::optional<QString> SaveFile(QWidget* parent, const QString& filter,
                                    const QString& default_suffix) override;
};

} // namespace klxfinder
