// The tree property editor: one row per property (name and value text), sub-properties below
// their parent, the current row's editor made by the factory set for its manager. Rows follow
// their managers: inserted, changed, removed and destroyed properties show at once.
//
// Row colours: a selector row (selector 0) is filled RGB(179,218,255) in bold, a selected row
// (any selector but 0 and -1) RGB(204,230,255); a read-only row's text is RGB(105,105,105).
//
// Threads: GUI thread only. The browser owns its items, not the properties.
#pragma once

#include "propertyeditor/property.h"

#include <QWidget>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class QtTreePropertyBrowser;

// One place of a property in the tree; a property shown under two parents has two.
class VZ_EXPORT QtBrowserItem {
public:
    QtProperty* property() const { return property_; }
    QtBrowserItem* parent() const { return parent_; }
    QList<QtBrowserItem*> children() const { return children_; }
    QtTreePropertyBrowser* browser() const { return browser_; }

private:
    friend class QtTreePropertyBrowserPrivate;
    QtBrowserItem(QtTreePropertyBrowser* browser, QtProperty* property, QtBrowserItem* parent)
        : browser_(browser), property_(property), parent_(parent) {}
    QtTreePropertyBrowser* browser_;
    QtProperty* property_;
    QtBrowserItem* parent_;
    QList<QtBrowserItem*> children_;
};

class QtTreePropertyBrowserPrivate;

class VZ_EXPORT QtTreePropertyBrowser : public QWidget {
    Q_OBJECT
public:
    explicit QtTreePropertyBrowser(QWidget* parent = nullptr);
    ~QtTreePropertyBrowser() override;

    template <class PropertyManager>
    void setFactoryForManager(PropertyManager* manager,
                              QtAbstractEditorFactory<PropertyManager>* factory) {
        factory->addPropertyManager(manager);
        bindFactory(manager, factory);
    }

    QtBrowserItem* addProperty(QtProperty* property);
    void removeProperty(QtProperty* property);
    QList<QtProperty*> properties() const;
    QList<QtBrowserItem*> topLevelItems() const;
    QList<QtBrowserItem*> items(QtProperty* property) const;
    void clear();

    QtBrowserItem* currentItem() const;
    void setCurrentItem(QtBrowserItem* item);
    void setExpanded(QtBrowserItem* item, bool expanded);
    bool isExpanded(QtBrowserItem* item) const;
    void expandAllItems();
    void collapseAllItems();

    // The view, for tests and painting checks.
    QTreeWidget* treeWidget() const;
    // The open editor of the current row, null when none.
    QWidget* currentEditor() const;

Q_SIGNALS:
    void currentItemChanged(QtBrowserItem* item);

private:
    void bindFactory(QtAbstractPropertyManager* manager, QtAbstractEditorFactoryBase* factory);
    std::unique_ptr<QtTreePropertyBrowserPrivate> d_;
    friend class QtTreePropertyBrowserPrivate;
};
