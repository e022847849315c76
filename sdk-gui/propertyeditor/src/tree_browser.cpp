// The tree property editor: a row per property, its editor, rows that follow their managers.
#include "propertyeditor/tree_browser.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QValidator>

namespace {

const QColor kSelectorColour(179, 218, 255);
const QColor kSelectedColour(204, 230, 255);
const QColor kReadOnlyText(105, 105, 105);

} // namespace

class PropertyTreeView;

class QtTreePropertyBrowserPrivate {
public:
    explicit QtTreePropertyBrowserPrivate(QtTreePropertyBrowser* q) : q_(q) {}

    QtBrowserItem* itemOf(const QTreeWidgetItem* item) const { return browserItems_.value(item); }
    QtBrowserItem* add(QtProperty* property, QtBrowserItem* parent, QtBrowserItem* after);
    void remove(QtBrowserItem* item);
    void refresh(QtBrowserItem* item);
    void connectManager(QtAbstractPropertyManager* manager);
    void currentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void inserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void removedFrom(QtProperty* property, QtProperty* parent);
    void destroyed(QtProperty* property);
    QWidget* createEditor(QtProperty* property, QWidget* parent);
    // The open editor's widget that takes typed text (a spin box or line edit), else null.
    QWidget* textTarget() const;
    // Gives the open editor the keyboard with its text selected; false when there is none.
    bool focusEditor(Qt::FocusReason reason);

    QtTreePropertyBrowser* q_;
    PropertyTreeView* view_ = nullptr;
    QList<QtBrowserItem*> topLevel_;
    QHash<QtProperty*, QList<QtBrowserItem*>> propertyItems_;
    QHash<const QTreeWidgetItem*, QtBrowserItem*> browserItems_;
    QHash<QtBrowserItem*, QTreeWidgetItem*> treeItems_;
    QHash<QtAbstractPropertyManager*, QtAbstractEditorFactoryBase*> factories_;
    QSet<QtAbstractPropertyManager*> managers_;
    QPointer<QWidget> editor_;
    QTreeWidgetItem* editedItem_ = nullptr;
};

// The view paints the row colours and hands editing to the factories.
class PropertyTreeView : public QTreeWidget {
public:
    PropertyTreeView(QtTreePropertyBrowserPrivate* d, QWidget* parent)
        : QTreeWidget(parent), d_(d) {}
    QTreeWidgetItem* item(const QModelIndex& index) const { return itemFromIndex(index); }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        const QtBrowserItem* row = d_->itemOf(itemFromIndex(index));
        if (row != nullptr) {
            QtProperty* property = row->property();
            if (property->selector() != -1) {
                const QColor colour = property->selector() == 0 ? kSelectorColour : kSelectedColour;
                painter->fillRect(option.rect, colour);
                opt.palette.setColor(QPalette::AlternateBase, colour);
                opt.palette.setColor(QPalette::Base, colour);
                opt.features &= ~QStyleOptionViewItem::Alternate;
                if (property->selector() == 0)
                    opt.font.setWeight(75);
            }
            if (property->isReadOnly()) {
                opt.palette.setColor(QPalette::Text, kReadOnlyText);
                opt.palette.setColor(QPalette::WindowText, kReadOnlyText);
            }
        }
        QTreeWidget::drawRow(painter, opt, index);
    }

    // Typing on a row goes into its editor, every key of it: the first printable key gives the
    // editor the keyboard with its text selected and is then typed there. Return and the edit
    // key (F2) give it the keyboard; other keys move through the tree.
    void keyPressEvent(QKeyEvent* event) override {
        const bool plain =
            (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
        const bool printable = plain && !event->text().isEmpty() && event->text().at(0).isPrint();
        const bool editKey = event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return ||
                             event->key() == Qt::Key_Enter;
        if (printable && d_->textTarget() != nullptr && d_->focusEditor(Qt::OtherFocusReason)) {
            QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->text(),
                            event->isAutoRepeat(), ushort(event->count()));
            QCoreApplication::sendEvent(d_->textTarget(), &typed);
            return;
        }
        if (editKey && d_->focusEditor(Qt::OtherFocusReason))
            return;
        QTreeWidget::keyPressEvent(event);
    }
    // A click on a row's value opens its editor with the keyboard and its text selected.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QTreeWidget::mouseReleaseEvent(event);
        const QModelIndex index = indexAt(event->pos());
        if (event->button() == Qt::LeftButton && index.isValid() && index.column() == 1 &&
            d_->itemOf(itemFromIndex(index)) != nullptr && itemFromIndex(index) == currentItem())
            d_->focusEditor(Qt::MouseFocusReason);
    }

private:
    QtTreePropertyBrowserPrivate* d_;
};

namespace {

// Selects an editor's whole text when a click gives it the keyboard, so that what is typed
// replaces the value: at the click's release, after the press has placed the caret and before
// any key that follows. (Focus from the tree selects at once, see focusEditor.)
class SelectOnClick : public QObject {
public:
    explicit SelectOnClick(QWidget* target) : QObject(target), target_(target) {}
    static void selectAll(QWidget* target) {
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(target))
            spin->selectAll();
        else if (auto* edit = qobject_cast<QLineEdit*>(target))
            edit->selectAll();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            clicked_ = true;
        else if (event->type() == QEvent::MouseButtonRelease && clicked_) {
            clicked_ = false;
            selectAll(target_);
        }
        return false;
    }

private:
    QWidget* target_;
    bool clicked_ = false;
};

// The widget of an editor that takes the keyboard: the end of its focus proxies.
QWidget* focusTarget(QWidget* editor) {
    QWidget* target = editor;
    while (target != nullptr && target->focusProxy() != nullptr)
        target = target->focusProxy();
    return target;
}

bool takesText(const QWidget* w) {
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QLineEdit*>(w) != nullptr;
}

class PropertyDelegate : public QStyledItemDelegate {
public:
    PropertyDelegate(QtTreePropertyBrowserPrivate* d, QObject* parent)
        : QStyledItemDelegate(parent), d_(d) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        if (index.column() != 1)
            return nullptr;
        const QtBrowserItem* row = d_->itemOf(d_->view_->item(index));
        return row == nullptr ? nullptr : d_->createEditor(row->property(), parent);
    }
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        // Bold and grey from the row painting reach the cells through the option.
        opt.palette = option.palette;
        QStyledItemDelegate::paint(painter, opt, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 24));
    }

protected:
    // An editor that loses the keyboard is left alone: the editors commit by themselves, and the
    // base's posted close of a row's editor, which stays open, would give the keyboard back to
    // the tree when it comes through, taking it from the editor that has it again by then (the
    // keys typed right after a click on the edited row's name went partly to the tree).
    //
    // Return closes the row's editor while the key is handled, after the editor (and the tree,
    // which the editor passes it on to) has taken it. The base posts that close, and on a busy
    // desktop a click on the row's name and the next value's first key come in the same batch as
    // the Return: the late close took the keyboard from the editor the first key had reached,
    // the focus loss wrote that key as the value, and the keys after it went to the tree.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::FocusOut || event == passing_)
            return false;
        auto* editor = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::KeyPress && editor != nullptr) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (!fixedUp(editor))
                    return true;
                QPointer<QWidget> alive(editor);
                passing_ = event;
                QCoreApplication::sendEvent(editor, event);
                passing_ = nullptr;
                if (alive) {
                    emit commitData(editor);
                    emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
                }
                event->accept(); // taken: it is not passed on a second time
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // A line edit's text its validator does not accept is fixed up before Return closes the
    // editor; Return does nothing while it stays unacceptable (as in the base).
    static bool fixedUp(QWidget* editor) {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (edit == nullptr || edit->hasAcceptableInput())
            return true;
        if (const QValidator* validator = edit->validator()) {
            QString text = edit->text();
            validator->fixup(text);
            edit->setText(text);
        }
        return edit->hasAcceptableInput();
    }

    QtTreePropertyBrowserPrivate* d_;
    QEvent* passing_ = nullptr; // the Return on its way to the editor
};

} // namespace

QWidget* QtTreePropertyBrowserPrivate::createEditor(QtProperty* property, QWidget* parent) {
    QtAbstractEditorFactoryBase* factory = factories_.value(property->propertyManager());
    if (factory == nullptr)
        return nullptr;
    QWidget* editor = factory->createEditor(property, parent);
    editor_ = editor;
    if (QWidget* target = focusTarget(editor); target != nullptr && takesText(target)) {
        // The click lands on the spin box's own line edit.
        auto* filter = new SelectOnClick(target);
        target->installEventFilter(filter);
        for (QLineEdit* inner : target->findChildren<QLineEdit*>())
            inner->installEventFilter(filter);
    }
    return editor;
}

QWidget* QtTreePropertyBrowserPrivate::textTarget() const {
    if (editedItem_ == nullptr || editor_ == nullptr)
        return nullptr;
    QWidget* target = focusTarget(editor_);
    return target != nullptr && takesText(target) && target->isEnabled() ? target : nullptr;
}

bool QtTreePropertyBrowserPrivate::focusEditor(Qt::FocusReason reason) {
    if (editedItem_ == nullptr || editor_ == nullptr)
        return false;
    // A compound editor (slider and spin box) takes the keyboard through its focus proxy.
    QWidget* focus = focusTarget(editor_);
    if (focus == nullptr || focus->focusPolicy() == Qt::NoFocus)
        return false;
    QWidget* target = textTarget();
    const bool typing = target != nullptr && target->hasFocus();
    focus->setFocus(reason);
    if (target != nullptr && !typing)
        SelectOnClick::selectAll(target);
    return true;
}

void QtTreePropertyBrowserPrivate::connectManager(QtAbstractPropertyManager* manager) {
    if (managers_.contains(manager))
        return;
    managers_.insert(manager);
    QObject::connect(manager, &QtAbstractPropertyManager::propertyInserted, q_,
                     [this](QtProperty* p, QtProperty* parent, QtProperty* after) {
                         inserted(p, parent, after);
                     });
    QObject::connect(manager, &QtAbstractPropertyManager::propertyRemoved, q_,
                     [this](QtProperty* p, QtProperty* parent) { removedFrom(p, parent); });
    QObject::connect(manager, &QtAbstractPropertyManager::propertyDestroyed, q_,
                     [this](QtProperty* p) { destroyed(p); });
    QObject::connect(manager, &QtAbstractPropertyManager::propertyChanged, q_,
                     [this](QtProperty* p) {
                         for (QtBrowserItem* item : propertyItems_.value(p))
                             refresh(item);
                     });
    QObject::connect(manager, &QObject::destroyed, q_, [this, manager] {
        managers_.remove(manager);
        factories_.remove(manager);
    });
}

QtBrowserItem* QtTreePropertyBrowserPrivate::add(QtProperty* property, QtBrowserItem* parent,
                                                 QtBrowserItem* after) {
    auto* item = new QtBrowserItem(q_, property, parent);
    QTreeWidgetItem* afterTree = after == nullptr ? nullptr : treeItems_.value(after);
    QTreeWidgetItem* tree = nullptr;
    if (parent == nullptr) {
        tree = new QTreeWidgetItem(view_, afterTree);
        topLevel_.insert(after == nullptr ? 0 : topLevel_.indexOf(after) + 1, item);
    } else {
        tree = new QTreeWidgetItem(treeItems_.value(parent), afterTree);
        parent->children_.insert(after == nullptr ? 0 : parent->children_.indexOf(after) + 1, item);
    }
    tree->setFlags(tree->flags() | Qt::ItemIsEditable);
    treeItems_.insert(item, tree);
    browserItems_.insert(tree, item);
    propertyItems_[property].append(item);
    connectManager(property->propertyManager());
    refresh(item);
    QtBrowserItem* last = nullptr;
    for (QtProperty* sub : property->subProperties())
        last = add(sub, item, last);
    return item;
}

void QtTreePropertyBrowserPrivate::remove(QtBrowserItem* item) {
    while (!item->children_.isEmpty())
        remove(item->children_.last());
    if (item->parent_ != nullptr)
        item->parent_->children_.removeAll(item);
    else
        topLevel_.removeAll(item);
    QList<QtBrowserItem*>& list = propertyItems_[item->property_];
    list.removeAll(item);
    if (list.isEmpty())
        propertyItems_.remove(item->property_);
    QTreeWidgetItem* tree = treeItems_.take(item);
    browserItems_.remove(tree);
    if (tree == editedItem_)
        editedItem_ = nullptr;
    delete tree;
    delete item;
}

void QtTreePropertyBrowserPrivate::refresh(QtBrowserItem* item) {
    QTreeWidgetItem* tree = treeItems_.value(item);
    QtProperty* property = item->property();
    const QString name = property->propertyName();
    const QString value = property->valueText();
    tree->setText(0, name);
    tree->setText(1, value);
    tree->setToolTip(0, property->toolTip().isEmpty() ? name : property->toolTip());
    tree->setToolTip(1, value);
    tree->setStatusTip(0, property->statusTip());
    tree->setWhatsThis(0, property->whatsThis());
    tree->setDisabled(!property->isEnabled());
}

void QtTreePropertyBrowserPrivate::inserted(QtProperty* property, QtProperty* parent,
                                            QtProperty* after) {
    for (QtBrowserItem* parentItem : propertyItems_.value(parent)) {
        QtBrowserItem* afterItem = nullptr;
        for (QtBrowserItem* child : parentItem->children_)
            if (child->property() == after)
                afterItem = child;
        add(property, parentItem, afterItem);
    }
}

void QtTreePropertyBrowserPrivate::removedFrom(QtProperty* property, QtProperty* parent) {
    for (QtBrowserItem* parentItem : propertyItems_.value(parent))
        for (QtBrowserItem* child : parentItem->children_)
            if (child->property() == property) {
                remove(child);
                break;
            }
}

void QtTreePropertyBrowserPrivate::destroyed(QtProperty* property) {
    while (propertyItems_.contains(property))
        remove(propertyItems_.value(property).first());
}

void QtTreePropertyBrowserPrivate::currentChanged(QTreeWidgetItem* current,
                                                  QTreeWidgetItem* previous) {
    // The view moves its current cell to an editor that takes the keyboard: the same row keeps
    // its editor, and with it what is being typed there.
    if (current == previous)
        return;
    if (previous != nullptr && previous == editedItem_)
        view_->closePersistentEditor(previous, 1);
    editedItem_ = nullptr;
    QtBrowserItem* item = itemOf(current);
    if (current != nullptr && item != nullptr && item->property()->isEnabled() &&
        factories_.contains(item->property()->propertyManager())) {
        editedItem_ = current;
        view_->openPersistentEditor(current, 1);
    }
    emit q_->currentItemChanged(item);
}

QtTreePropertyBrowser::QtTreePropertyBrowser(QWidget* parent)
    : QWidget(parent), d_(std::make_unique<QtTreePropertyBrowserPrivate>(this)) {
    auto* view = new PropertyTreeView(d_.get(), this);
    d_->view_ = view;
    view->setColumnCount(2);
    view->setHeaderLabels({QCoreApplication::translate("QtTreePropertyBrowser", "Features"),
                           QCoreApplication::translate("QtTreePropertyBrowser", "Value")});
    view->setAlternatingRowColors(true);
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->setItemDelegate(new PropertyDelegate(d_.get(), view));
    view->header()->setSectionsMovable(false);
    view->header()->setSectionResizeMode(QHeaderView::Stretch);
    view->setRootIsDecorated(true);
    // Every row as high as the rows' text needs: a row whose editor is open keeps its height
    // (otherwise it grows to the editor's when its value changes, and the rows below move).
    view->setUniformRowHeights(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    connect(view, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                d_->currentChanged(current, previous);
            });
}

QtTreePropertyBrowser::~QtTreePropertyBrowser() {
    // Managers may outlive the browser: leave them without a view to update.
    for (QtAbstractPropertyManager* manager : d_->managers_)
        disconnect(manager, nullptr, this, nullptr);
    d_->editedItem_ = nullptr;
    while (!d_->topLevel_.isEmpty())
        d_->remove(d_->topLevel_.last());
}

void QtTreePropertyBrowser::bindFactory(QtAbstractPropertyManager* manager,
                                        QtAbstractEditorFactoryBase* factory) {
    d_->factories_.insert(manager, factory);
    d_->connectManager(manager);
}

QtBrowserItem* QtTreePropertyBrowser::addProperty(QtProperty* property) {
    if (property == nullptr)
        return nullptr;
    for (QtBrowserItem* item : d_->topLevel_)
        if (item->property() == property)
            return nullptr;
    return d_->add(property, nullptr, d_->topLevel_.isEmpty() ? nullptr : d_->topLevel_.last());
}

void QtTreePropertyBrowser::removeProperty(QtProperty* property) {
    for (QtBrowserItem* item : d_->topLevel_)
        if (item->property() == property) {
            d_->remove(item);
            return;
        }
}

QList<QtProperty*> QtTreePropertyBrowser::properties() const {
    QList<QtProperty*> list;
    for (QtBrowserItem* item : d_->topLevel_)
        list.append(item->property());
    return list;
}

QList<QtBrowserItem*> QtTreePropertyBrowser::topLevelItems() const {
    return d_->topLevel_;
}

QList<QtBrowserItem*> QtTreePropertyBrowser::items(QtProperty* property) const {
    return d_->propertyItems_.value(property);
}

void QtTreePropertyBrowser::clear() {
    while (!d_->topLevel_.isEmpty())
        d_->remove(d_->topLevel_.last());
}

QtBrowserItem* QtTreePropertyBrowser::currentItem() const {
    return d_->itemOf(d_->view_->currentItem());
}

void QtTreePropertyBrowser::setCurrentItem(QtBrowserItem* item) {
    d_->view_->setCurrentItem(item == nullptr ? nullptr : d_->treeItems_.value(item), 1);
}

void QtTreePropertyBrowser::setExpanded(QtBrowserItem* item, bool expanded) {
    if (QTreeWidgetItem* tree = d_->treeItems_.value(item))
        tree->setExpanded(expanded);
}

bool QtTreePropertyBrowser::isExpanded(QtBrowserItem* item) const {
    QTreeWidgetItem* tree = d_->treeItems_.value(item);
    return tree != nullptr && tree->isExpanded();
}

void QtTreePropertyBrowser::expandAllItems() {
    d_->view_->expandAll();
}

void QtTreePropertyBrowser::collapseAllItems() {
    d_->view_->collapseAll();
}

QTreeWidget* QtTreePropertyBrowser::treeWidget() const {
    return d_->view_;
}

QWidget* QtTreePropertyBrowser::currentEditor() const {
    return d_->editedItem_ != nullptr ? d_->editor_.data() : nullptr;
}
