/*
 * Builds the viewer's About box and the context menu of its message pane, and supplies the version
 * text. In the box, two buttons each unfold or fold a notice through one shared helper, which also
 * keeps the arrows on the button in step. The dialog's size is fixed while both notices still
 * count in the layout, and only then are they hidden, so that order has to stay.
 */
#include "about_dialog.h"

#include "preference_dialogs.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vzviewer {

QString versionText() {
    return QString::asprintf("%s.%s.%s", "0", "4", "6");
}

namespace {
// The button text is chosen after the label has changed, so "<<" goes with a shown notice and ">>"
// with a hidden one. isVisible also depends on the parents, so this works as meant only while the
// dialog is on screen.
void toggle(QLabel* label, QPushButton* button, const QString& text) {
    label->setVisible(!label->isVisible());
    button->setText(text + (label->isVisible() ? " <<" : " >>"));
}
} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent, toolDialogFlags()) {
    auto* left = new QVBoxLayout;
    auto* logo = new QLabel;
    logo->setPixmap(QPixmap(":/images/logo.png").scaled(250, 100, Qt::IgnoreAspectRatio));
    left->addWidget(logo);
    left->addStretch();

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    auto* title = new QLabel("VZViewer v." + versionText());
    QFont font = title->font();
    font.setPointSize(10);
    font.setWeight(75);
    title->setFont(font);
    right->addWidget(title);
    right->addWidget(new QLabel("Image Viewer For 2D Mono and Color Cameras"));
    auto* link = new QLabel("<a href=\"https://www.velzora.example\">www.velzora.example</a>");
    link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                  Qt::LinksAccessibleByKeyboard);
    // Qt opens the address itself on a click; without this the label would only emit
    // linkActivated.
    link->setOpenExternalLinks(true);
    right->addWidget(link);
    licenseButton_ = new QPushButton("License >>");
    licenseButton_->setFixedWidth(200);
    licenseLabel_ = new QLabel("Copyright (C) 2014-2026 Velzora. All rights reserved.");
    developersButton_ = new QPushButton("Developers >>");
    developersButton_->setFixedWidth(200);
    developersLabel_ = new QLabel("Velzora");
    right->addWidget(licenseButton_);
    right->addWidget(licenseLabel_);
    right->addWidget(developersButton_);
    right->addWidget(developersLabel_);
    right->addStretch();
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    auto* ok = new QPushButton("OK");
    okRow->addWidget(ok, 0, Qt::AlignRight);
    right->addLayout(okRow);

    // Installing the grid on the dialog makes it the parent of the widgets in the nested layouts,
    // which were created without one, so they are deleted with it.
    auto* grid = new QGridLayout(this);
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->setHorizontalSpacing(25);

    connect(developersButton_, &QPushButton::clicked, this, &AboutDialog::onBtnDevClick);
    connect(licenseButton_, &QPushButton::clicked, this, &AboutDialog::onBtnLicenseClick);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    setWindowTitle("About VZViewer");
    // Sized with both notices shown, so that neither is cut when the user opens it; hidden
    // until then.
    setFixedSize(QSize(600, 280).expandedTo(sizeHint()));
    // The size fixed above takes the larger value for each side: a hint of 640 x 250 would give
    // 640 x 280. Unfolding a notice later therefore does not resize the dialog.
    licenseLabel_->hide();
    developersLabel_->hide();
}

void AboutDialog::onBtnDevClick() {
    toggle(developersLabel_, developersButton_, "Developers");
}

void AboutDialog::onBtnLicenseClick() {
    toggle(licenseLabel_, licenseButton_, "License");
}

StatusTextWidget::StatusTextWidget(QWidget* parent) : QPlainTextEdit(parent) {}

QMenu* StatusTextWidget::buildContextMenu() {
    QMenu* menu = createStandardContextMenu();
    QAction* clear = menu->addAction("Clear");
    connect(clear, &QAction::triggered, this, &StatusTextWidget::onClearText);
    return menu;
}

void StatusTextWidget::contextMenuEvent(QContextMenuEvent* event) {
    // exec blocks until the menu closes, so a chosen "Clear" has already run when the pointer
    // deletes the menu.
    std::unique_ptr<QMenu> menu(buildContextMenu());
    menu->exec(event->globalPos());
}

} // namespace vzviewer
