/*
 * Puts a layer over Qt's accessibility interfaces of item views and tab bars and changes a few of
 * their answers on the way out. Each wrapper holds the id of Qt's interface rather than a pointer
 * and looks it up for each question, so the answers turn null, empty or zero once Qt's object is
 * gone. Children that a view hands out are swapped for Cells, made on first request and remembered
 * by id, so the same cell is answered by the same object. Children handed in are turned back into
 * Qt's before Qt sees them. The wrappers of views and bars also end Qt's interface when they end.
 */
#include "kit/AccessibleViews.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QTabBar>

namespace AccessibleViews {

namespace {

// Passes every question on to an interface of Qt's, found by its id each time: Qt deletes its own
// interfaces (a table's cells as rows go), and one that is gone is answered as invalid.
class Passing : public QAccessibleInterface {
public:
    // uniqueId registers the interface in Qt's cache if it isn't there yet, so the id can be
    // looked up later.
    explicit Passing(QAccessibleInterface* qts)
        : m_qts(QAccessible::uniqueId(qts)) {}

    // Null once Qt has deleted its interface, so callers check the result and use it only within
    // the same call.
    QAccessibleInterface* qts() const { return QAccessible::accessibleInterface(m_qts); }
    QAccessible::Id qtsId() const { return m_qts; }

    bool isValid() const override {
        QAccessibleInterface* own = qts();
        return own && own->isValid();
    }
    QObject* object() const override {
        QAccessibleInterface* own = qts();
        return own ? own->object() : nullptr;
    }
    QWindow* window() const override {
        QAccessibleInterface* own = qts();
        return own ? own->window() : nullptr;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        QAccessibleInterface* own = qts();
        return own ? own->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    // Goes through ours(), as childAt() and child() do, so a reader meets the same object
    // whichever way it reaches a child.
    QAccessibleInterface* focusChild() const override {
        QAccessibleInterface* own = qts();
        return own ? ours(own->focusChild()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* own = qts();
        return own ? ours(own->childAt(x, y)) : nullptr;
    }
    QAccessibleInterface* parent() const override {
        QAccessibleInterface* own = qts();
        return own ? own->parent() : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        QAccessibleInterface* own = qts();
        return own ? ours(own->child(index)) : nullptr;
    }
    int childCount() const override {
        QAccessibleInterface* own = qts();
        return own ? own->childCount() : 0;
    }
    // The child may be a wrapper that Qt's interface has never seen, so it is unwrapped first. A
    // null child, or one whose interface of Qt's is gone, gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        QAccessibleInterface* own = qts();
        const QAccessibleInterface* theirs = child ? qtsOf(child) : nullptr;
        return own && theirs ? own->indexOfChild(theirs) : -1;
    }
    QString text(QAccessible::Text type) const override {
        QAccessibleInterface* own = qts();
        return own ? own->text(type) : QString();
    }
    void setText(QAccessible::Text type, const QString& text) override {
        if (QAccessibleInterface* own = qts()) {
            own->setText(type, text);
        }
    }
    QRect rect() const override {
        QAccessibleInterface* own = qts();
        return own ? own->rect() : QRect();
    }
    QAccessible::Role role() const override {
        QAccessibleInterface* own = qts();
        return own ? own->role() : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessibleInterface* own = qts();
        return own ? own->state() : QAccessible::State();
    }
    QColor foregroundColor() const override {
        QAccessibleInterface* own = qts();
        return own ? own->foregroundColor() : QColor();
    }
    QColor backgroundColor() const override {
        QAccessibleInterface* own = qts();
        return own ? own->backgroundColor() : QColor();
    }
    // The pointer leads straight into Qt's object, and calls through it bypass this wrapper. A
    // subclass that changes the answers of such an interface has to catch its type before falling
    // back here.
    void* interface_cast(QAccessible::InterfaceType type) override {
        QAccessibleInterface* own = qts();
        return own ? own->interface_cast(type) : nullptr;
    }

protected:
    // What stands for a child of Qt's here; the child itself unless a subclass passes it through too.
    virtual QAccessibleInterface* ours(QAccessibleInterface* theirs) const { return theirs; }
    // Qt's own interfaces take only their own children.
    static const QAccessibleInterface* qtsOf(const QAccessibleInterface* child) {
        // A child that is no wrapper is already Qt's and goes on unchanged; a wrapper whose target
        // is gone gives null.
        const auto* passing = dynamic_cast<const Passing*>(child);
        return passing ? passing->qts() : child;
    }

private:
    QAccessible::Id m_qts;
};

// A cell of a view, or a header of its: focused only while the view has the keys.
class Cell : public Passing, public QAccessibleTableCellInterface {
public:
    Cell(QAccessibleInterface* qts, QAbstractItemView* view)
        : Passing(qts)
        , m_view(view) {}

    // Only takes the focused flag away and never adds it: a current cell that Qt calls focused
    // stays so while the view has the keys, and loses the flag when they are elsewhere or the view
    // is deleted.
    QAccessible::State state() const override {
        QAccessible::State state = Passing::state();
        if (!m_view || !m_view->hasFocus()) {
            state.focused = false;
        }
        return state;
    }
    // Asked by the widget, so it gives the interface registered for the view at this moment, and
    // null after the view is deleted.
    QAccessibleInterface* parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    // Offers the cell interface only while Qt's own object has one, and answers with this object,
    // so that table() and the indexes come from here.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) {
            return cell() ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
        }
        return Passing::interface_cast(type);
    }

    bool isSelected() const override { return cell() && cell()->isSelected(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        return cell() ? cell()->columnHeaderCells() : QList<QAccessibleInterface*>();
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        return cell() ? cell()->rowHeaderCells() : QList<QAccessibleInterface*>();
    }
    // A lost cell gives -1 here, since 0 is a real column or row; the extents below can fall back
    // to 0.
    int columnIndex() const override { return cell() ? cell()->columnIndex() : -1; }
    int rowIndex() const override { return cell() ? cell()->rowIndex() : -1; }
    int columnExtent() const override { return cell() ? cell()->columnExtent() : 0; }
    int rowExtent() const override { return cell() ? cell()->rowExtent() : 0; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QAccessibleTableCellInterface* cell() const {
        QAccessibleInterface* own = qts();
        return own ? own->tableCellInterface() : nullptr;
    }

    // Clears itself when the view is destroyed, which may happen before the Cell is deleted.
    QPointer<QAbstractItemView> m_view;
};

// A list or a table, whose cells it passes through as Cells.
class View : public Passing, public QAccessibleTableInterface {
public:
    View(QAbstractItemView* view, QAccessibleInterface* qts)
        : Passing(qts)
        , m_view(view) {}
    // The Cells were registered by ours() and belong to the cache, so they are deleted by id;
    // their ids are known only from this hash.
    ~View() override {
        for (const QAccessible::Id cell : std::as_const(m_cells)) {
            QAccessible::deleteAccessibleInterface(cell);
        }
        // Qt's interface is kept by Qt's cache under its own id, which only this one still knows.
        QAccessible::deleteAccessibleInterface(qtsId());
    }
    // A copy would hold the same ids and delete the same interfaces a second time.
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Agrees with Cell::state(): a reader that asks from the view downwards must not find a
    // focused cell that denies its focus when asked itself.
    QAccessibleInterface* focusChild() const override {
        return m_view && m_view->hasFocus() ? Passing::focusChild() : nullptr;
    }
    // Returns this object rather than Qt's table, as otherwise cellAt() and selectedCells() would
    // hand out Qt's bare cells, whose state is not corrected.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) {
            return cells() ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
        }
        return Passing::interface_cast(type);
    }

    // When Qt has no cell at this place its null passes through ours() as null.
    QAccessibleInterface* cellAt(int row, int column) const override {
        return cells() ? ours(cells()->cellAt(row, column)) : nullptr;
    }
    QAccessibleInterface* caption() const override { return cells() ? cells()->caption() : nullptr; }
    QAccessibleInterface* summary() const override { return cells() ? cells()->summary() : nullptr; }
    QString columnDescription(int column) const override {
        return cells() ? cells()->columnDescription(column) : QString();
    }
    QString rowDescription(int row) const override {
        return cells() ? cells()->rowDescription(row) : QString();
    }
    int columnCount() const override { return cells() ? cells()->columnCount() : 0; }
    int rowCount() const override { return cells() ? cells()->rowCount() : 0; }
    int selectedCellCount() const override { return cells() ? cells()->selectedCellCount() : 0; }
    int selectedColumnCount() const override { return cells() ? cells()->selectedColumnCount() : 0; }
    int selectedRowCount() const override { return cells() ? cells()->selectedRowCount() : 0; }
    // Each cell is swapped for its Cell in Qt's order; the list is empty when Qt's table is gone.
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> selected;
        if (cells()) {
            for (QAccessibleInterface* cell : cells()->selectedCells()) {
                selected.append(ours(cell));
            }
        }
        return selected;
    }
    QList<int> selectedColumns() const override {
        return cells() ? cells()->selectedColumns() : QList<int>();
    }
    QList<int> selectedRows() const override { return cells() ? cells()->selectedRows() : QList<int>(); }
    bool isColumnSelected(int column) const override { return cells() && cells()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return cells() && cells()->isRowSelected(row); }
    bool selectRow(int row) override { return cells() && cells()->selectRow(row); }
    bool selectColumn(int column) override { return cells() && cells()->selectColumn(column); }
    bool unselectRow(int row) override { return cells() && cells()->unselectRow(row); }
    bool unselectColumn(int column) override { return cells() && cells()->unselectColumn(column); }
    // Qt's table has to handle the change first, because the sweep below finds dropped cells by
    // their ids no longer resolving. Say the hash holds 12 to 40 and 13 to 41 and Qt lets 12 go:
    // Cell 40 is deleted and its entry erased, while 13 stays.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (cells()) {
            cells()->modelChange(event);
        }
        // The cells Qt let go of go here too.
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            if (QAccessible::accessibleInterface(it.key())) {
                ++it;
            } else {
                QAccessible::deleteAccessibleInterface(it.value());
                // erase() gives the next entry, so this branch must not step the iterator again.
                it = m_cells.erase(it);
            }
        }
    }

protected:
    // Finds or makes the Cell over one of Qt's cells. It is const because the questions that need
    // it are, which is why the hash is mutable.
    QAccessibleInterface* ours(QAccessibleInterface* theirs) const override {
        if (!theirs) {
            return nullptr;
        }
        const QAccessible::Id id = QAccessible::uniqueId(theirs);
        // An id not met before gives 0 from value(), which no interface has, so the lookup fails
        // and a new Cell is made.
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(m_cells.value(id))) {
            return made;
        }
        auto* made = new Cell(theirs, m_view);
        // Registering hands the Cell to Qt's cache; only its id is kept, for later lookups and for
        // deleting it.
        m_cells.insert(id, QAccessible::registerAccessibleInterface(made));
        return made;
    }

private:
    // Null when Qt's interface is gone or is no table, so the table methods check it before use.
    QAccessibleTableInterface* cells() const {
        QAccessibleInterface* own = qts();
        return own ? own->tableInterface() : nullptr;
    }

    QPointer<QAbstractItemView> m_view;
    // Qt's cell's id to the id of the Cell over it.
    mutable QHash<QAccessible::Id, QAccessible::Id> m_cells;
};

// A tab bar named by its own accessible name, when it has one, rather than by its current tab.
class TabBar : public Passing {
public:
    TabBar(QTabBar* bar, QAccessibleInterface* qts)
        : Passing(qts)
        , m_bar(bar) {}
    // Ends Qt's interface along with the wrapper, as View does.
    ~TabBar() override { QAccessible::deleteAccessibleInterface(qtsId()); }
    TabBar(const TabBar&) = delete;
    TabBar& operator=(const TabBar&) = delete;

    // Qt's bar knows a tab as its own only when the tab's parent is that bar, and the tab's parent is
    // this one now: the tab is looked for among the bar's few children instead.
    int indexOfChild(const QAccessibleInterface* child) const override {
        QAccessibleInterface* own = qts();
        // Comparing pointers works because this class leaves ours() as it is, so the tabs it hands
        // out are Qt's own objects. A null child or a lost bar ends the loop at once with -1.
        for (int i = 0; own && child && i < own->childCount(); ++i) {
            if (own->child(i) == child) {
                return i;
            }
        }
        return -1;
    }
    // Replaces the name only; descriptions, values and the name of a bar without one of its own
    // still come from Qt. The name is read at each question, so a later change of it counts.
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name && m_bar && !m_bar->accessibleName().isEmpty()) {
            return m_bar->accessibleName();
        }
        return Passing::text(type);
    }

private:
    QPointer<QTabBar> m_bar;
};

} // namespace

// The new object is not registered here; that is left to the caller.
QAccessibleInterface* view(QAbstractItemView* view, QAccessibleInterface* qts) {
    return new View(view, qts);
}

QAccessibleInterface* tabBar(QTabBar* bar, QAccessibleInterface* qts) {
    return new TabBar(bar, qts);
}

} // namespace AccessibleViews
