// Typed port-0 parameter reads and writes for the pages, and the pages' prompt, replaceable by
// tests.
#include "page_support.h"

#include "../board_state.h"
#include "../fg_exports.h"
#include "prompt.h"

#include <QMessageBox>
#include <QWidget>

namespace usb2grabber::dialog {

QFont arial(int points, bool bold) {
    QFont f(QStringLiteral("Arial"), points, bold ? QFont::Bold : QFont::Normal);
    return f;
}

QPalette with_text_colour(QPalette p, const QColor& colour) {
    // Enabled texts only: a disabled control keeps the style's disabled text, so that a page
    // that takes no input (the exposure page in free run) looks it.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, colour);
    return p;
}

void set_text_colour(QWidget* w, const QColor& colour) {
    w->setPalette(with_text_colour(w->palette(), colour));
}

void style_group(QWidget* group, const QFont& childFont) {
    group->setFont(arial(9, true));
    set_text_colour(group, Qt::blue);
    for (QWidget* child : group->findChildren<QWidget*>()) {
        child->setFont(childFont);
        set_text_colour(child, Qt::black);
    }
}

int32_t read_int(FgBoardState* s, int32_t id) {
    int32_t v = 0;
    if (s)
        Fg_getParameter(s->owner, id, &v, 0);
    return v;
}

double read_double(FgBoardState* s, int32_t id) {
    double v = 0;
    if (s)
        Fg_getParameter(s->owner, id, &v, 0);
    return v;
}

void write_int(FgBoardState* s, int32_t id, int32_t value) {
    if (s)
        Fg_setParameter(s->owner, id, &value, 0);
}

void write_double(FgBoardState* s, int32_t id, double value) {
    if (s)
        Fg_setParameter(s->owner, id, &value, 0);
}

namespace {

class MessageBoxPrompt : public Prompt {
public:
    void information(QWidget* parent, const QString& caption, const QString& text) override {
        QMessageBox::information(parent, caption, text);
    }
};

Prompt* g_prompt = nullptr;

} // namespace

Prompt& prompt() {
    static MessageBoxPrompt boxes;
    return g_prompt ? *g_prompt : boxes;
}

void set_prompt(Prompt* replacement) {
    g_prompt = replacement;
}

} // namespace usb2grabber::dialog
