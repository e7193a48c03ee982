#pragma once

#include <QList>
#include <QPointer>
#include <QTableView>

class QAccessibleInterface;

// A table worked from the keyboard as the desktop's other controls are: Tab and Shift+Tab move the
// focus out of it (from a cell being edited too, after its text is committed), the arrows move between
// cells, Shift+F10 opens the context menu as the Menu key does. In a table of whole rows Home, End,
// PgUp and PgDn (with Ctrl too) move the current row and select it. Focus that arrives from the
// keyboard makes a cell current, and a reader is told of that cell after the table itself, so a
// table says where it stands at once. A reader is told the new name, description and check of each
// changed cell in sight, of a cell whose editor wrote it, and of a cell as it becomes current, so a
// cell it read before is not heard by its old texts. The current cell is told as focused only while
// the table has the focus.
class KeyboardTableView : public QTableView {
    Q_OBJECT
public:
    explicit KeyboardTableView(QWidget* parent = nullptr);

    // As a list: Return on the current row does what a double click on the row's first cell does, and
    // focus that arrives by Tab or Shift+Tab selects the current row (the first when none is current),
    // so the context menu has a row to act on; when the selected rows are removed, the row after them
    // (the one before at the end) becomes current and selected. Off by default.
    void setActsAsList(bool on);

    void setModel(QAbstractItemModel* model) override;

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget* editor) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool moveRowSelecting(const QKeyEvent* event);
    void announceCurrentCell();
    // The windows shown (no pop-ups), in the application's order.
    static QList<QPointer<QWidget>> shownWindows();
    QAccessibleInterface* cellAt(int row, int column);
    // What a change tells of a cell.
    struct Told {
        bool name = false;
        bool description = false;
        bool checked = false;
    };
    static constexpr Told kAllTold{true, true, true};
    static Told toldFor(const QList<int>& roles);
    void announceCell(int row, int column, Told told);
    void announceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, Told told);

    void selectAfterRemoval();

    bool m_list = false;
    // The selected rows are being removed: a row is selected in their place.
    bool m_reselect = false;
};
