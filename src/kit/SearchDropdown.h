#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QFrame;
class QKeyEvent;
class QLineEdit;
class QStringListModel;
class QTableView;

struct DropdownRow {
    QString title;
    std::function<void()> pick;
};

// A list of rows under a line edit, shown while the edit keeps the keyboard focus: the arrow keys
// walk it, Return or a click picks a row, Escape or leaving the edit hides it. Its window never
// takes the focus, so typing goes on in the edit.
class SearchDropdown : public QObject {
    Q_OBJECT
public:
    explicit SearchDropdown(QObject* parent = nullptr);
    ~SearchDropdown() override;

    // Shown by the next open(); picking a row hides the list first, then runs its pick.
    void setRows(QList<DropdownRow> rows);
    const QList<DropdownRow>& rows() const { return m_rows; }
    // Off: exactly as wide as the edit; on: widened to the longest row.
    void setWidthToFitContent(bool on) { m_widthToFitContent = on; }

    // Shows the rows under (or, near the screen's bottom, above) the edit, or hides the list when
    // there are none. A selected row stays selected while its index is within the rows.
    void open(QLineEdit* field);
    void close();

    bool isShown() const;
    // -1 when no row is selected.
    int selectedRow() const;
    // The list's own window, for its geometry and for tests.
    QFrame* popup() const { return m_popup.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void position();
    void move(int step);
    void pickRow(int row);
    bool handleKey(QKeyEvent* event);
    bool wantsKey(const QKeyEvent* event) const;
    void watch(bool on);

    QList<DropdownRow> m_rows;
    std::unique_ptr<QFrame> m_popup;
    QTableView* m_table = nullptr;
    QStringListModel* m_model = nullptr;
    QPointer<QLineEdit> m_field;
    QPointer<QWidget> m_host;
    bool m_widthToFitContent = false;
    bool m_watching = false;
};
