/*
 * Shows a borderless tool-tip window holding a one-column table under a line edit, and drives it
 * from the edit's own events. setRows() only stores the rows; open() copies their titles into the
 * model, places the window and starts watching the edit and its host window. While the list is
 * visible, eventFilter() turns the edit's keys into moves, picks or a close, and the host's moves
 * into a new position. Everything that hides the list goes through close(), except the destructor,
 * which takes the same two steps itself.
 */
#include "kit/SearchDropdown.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QStringListModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// position() multiplies this by the row count, so the vertical header is fixed to exactly this
// height.
constexpr int kRowHeight = 19;
// Frame and layout margin together on each side; position() adds it twice to the height.
constexpr int kInset = 3;
// Thirteen rows need 13 * 19 + 2 * 3 = 253 and fit; fourteen need 272, so the list stops at 260
// and scrolls.
constexpr int kMaxHeight = 260;
constexpr int kContentPadding = 26; // added to the longest row when the list fits its content

// The standard font scaled as 12 pt is to the 13 pt system font.
QFont rowFont() {
    QFont font;
    font.setPointSizeF(font.pointSizeF() * 12.0 / 13.0);
    return font;
}

bool isReturn(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The list's window is never active, so its selection would be drawn in the inactive colours.
void drawSelectionAsActive(QWidget* view) {
    QPalette palette = view->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    view->setPalette(palette);
}

} // namespace

SearchDropdown::SearchDropdown(QObject* parent)
    : QObject(parent)
    , m_popup(std::make_unique<QFrame>(nullptr,
                                       Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus))
    , m_table(new QTableView)
    , m_model(new QStringListModel(this)) {
    m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_popup->setFrameShape(QFrame::Box);
    m_popup->setFrameShadow(QFrame::Plain);
    m_popup->setForegroundRole(QPalette::Mid);
    m_popup->setBackgroundRole(QPalette::Window);
    m_popup->setAutoFillBackground(true);
    m_popup->resize(240, 120);
    auto* layout = new QVBoxLayout(m_popup.get());
    // The frame takes part of the inset: with a frame 1 wide the margin is 2, which keeps the sum
    // that position() counts on.
    const int margin = kInset - m_popup->frameWidth();
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(m_table);

    m_table->setModel(m_model);
    m_table->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored); // the list sizes its window
    m_table->setAccessibleName(QStringLiteral("Варианты"));
    // A click on the list must leave the focus in the edit, since a FocusOut there closes the
    // list.
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setFont(rowFont());
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->horizontalHeader()->hide();
    // The single column fills the view, so a title too long for it is elided rather than scrolled
    // sideways.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum may exceed kRowHeight and would then make the rows taller than
    // position() reckons.
    m_table->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    drawSelectionAsActive(m_table);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) { pickRow(index.row()); });
}

SearchDropdown::~SearchDropdown() {
    watch(false);
    // A click's pick may delete the dropdown while its list is still handling that click.
    m_popup->hide();
    m_popup.release()->deleteLater();
}

void SearchDropdown::setRows(QList<DropdownRow> rows) {
    m_rows = std::move(rows);
}

bool SearchDropdown::isShown() const {
    return m_popup->isVisible();
}

// The index refers to the titles last given to the model, so after setRows() it may lie beyond
// m_rows until open() runs; callers check the range.
int SearchDropdown::selectedRow() const {
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void SearchDropdown::open(QLineEdit* field) {
    if (field != m_field) {
        close(); // stops watching the former edit
    }
    // Set only after the close() above, because watch(false) removes the filters from whatever
    // these two pointers hold.
    m_field = field;
    m_host = field ? field->window() : nullptr;
    if (m_rows.isEmpty() || !field) {
        close();
        return;
    }
    // Read before setStringList(), which resets the model and with it the selection.
    const int kept = selectedRow();
    QStringList titles;
    titles.reserve(m_rows.size());
    for (const DropdownRow& row : m_rows) {
        titles.append(row.title);
    }
    m_model->setStringList(titles);
    if (kept >= 0 && kept < m_rows.size()) {
        m_table->selectRow(kept);
    }
    position();
    // Opening again while shown, as when the rows change during typing, only refreshes titles and
    // geometry; the filters are in place already.
    if (!isShown()) {
        m_popup->show();
        watch(true);
    }
}

void SearchDropdown::close() {
    watch(false);
    m_popup->hide();
}

void SearchDropdown::position() {
    if (!m_field || !m_host) {
        return;
    }
    QScreen* screen = m_field->screen();
    if (!screen) {
        return;
    }
    // Global coordinates, as the list is a top-level window and not a child of the edit.
    const QRect field(m_field->mapToGlobal(QPoint(0, 0)), m_field->size());
    int width = field.width();
    if (m_widthToFitContent) {
        const QFontMetricsF metrics(m_table->font());
        qreal widest = 0;
        for (const DropdownRow& row : m_rows) {
            widest = std::max(widest, metrics.horizontalAdvance(row.title));
        }
        // With a widest title of 210.3 the list needs 26 + 211 = 237, so an edit 200 wide gets a
        // list of 237 and one 300 wide keeps 300.
        width = std::max(width, kContentPadding + static_cast<int>(std::ceil(widest)));
    }
    const int height = std::min(kRowHeight * static_cast<int>(m_rows.size()) + 2 * kInset, kMaxHeight);
    const QRect visible = screen->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1. On a screen spanning 0 to 1919, a
    // list 300 wide under an edit at 1800 shifts left to 1620.
    const int x = std::min(std::max(field.left(), visible.left()), visible.right() + 1 - width);
    int y = field.bottom() + 1;
    // If the list would pass the bottom of the available area it goes above the edit, its lower
    // side touching the edit's top.
    if (y + height > visible.bottom() + 1) {
        y = field.top() - height;
    }
    m_popup->setGeometry(x, y, width, height);
}

void SearchDropdown::move(int step) {
    if (m_rows.isEmpty()) {
        return;
    }
    // With nothing selected selectedRow() is -1, so Down gives row 0, and Up gives -2, clamped to
    // row 0 as well. At either end the selection stays put instead of wrapping.
    const int row = std::clamp(selectedRow() + step, 0, static_cast<int>(m_rows.size()) - 1);
    m_table->selectRow(row);
    m_table->scrollTo(m_model->index(row));
}

void SearchDropdown::pickRow(int row) {
    if (row < 0 || row >= m_rows.size()) {
        return;
    }
    // A copy, because the callback may replace the rows or delete this object while it runs. No
    // member may be touched after the call.
    const std::function<void()> pick = m_rows.at(row).pick;
    close();
    if (pick) {
        pick(); // may delete this dropdown
    }
}

// Watches the edit's keys and focus, and the host window's moves, while the list is shown.
void SearchDropdown::watch(bool on) {
    if (on == m_watching) {
        return;
    }
    m_watching = on;
    // Both are QPointers, so an edit or window destroyed in the meantime reads as null and is
    // skipped.
    for (QObject* object : {static_cast<QObject*>(m_field.data()), static_cast<QObject*>(m_host.data())}) {
        if (!object) {
            continue;
        }
        if (on) {
            object->installEventFilter(this);
        } else {
            object->removeEventFilter(this);
        }
    }
}

// Return counts only with a row selected; otherwise it stays with the edit and the window's
// shortcuts. Keep this in step with handleKey(), which acts on the same keys.
bool SearchDropdown::wantsKey(const QKeyEvent* event) const {
    const int key = event->key();
    return key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down ||
           (isReturn(key) && selectedRow() >= 0);
}

// True means the key is used up and the edit never sees it. After pickRow() this object may be
// gone, so nothing but the return may follow.
bool SearchDropdown::handleKey(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        close();
    } else if (key == Qt::Key_Down) {
        move(+1);
    } else if (key == Qt::Key_Up) {
        move(-1);
    } else if (isReturn(key) && selectedRow() >= 0) {
        pickRow(selectedRow()); // nothing when the row is beyond the rows, yet the key is used up
    } else {
        return false;
    }
    return true;
}

bool SearchDropdown::eventFilter(QObject* watched, QEvent* event) {
    if (!isShown()) {
        return false;
    }
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: // the list's keys win over window shortcuts
            if (wantsKey(static_cast<QKeyEvent*>(event))) {
                // An accepted ShortcutOverride makes Qt send the key on as an ordinary KeyPress,
                // which then reaches handleKey().
                event->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress:
            return handleKey(static_cast<QKeyEvent*>(event));
        case QEvent::FocusOut:
            // A popup such as the edit's context menu takes the focus only for a while, so the
            // list stays open for it.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                close();
            }
            return false;
        case QEvent::Hide:
            close();
            return false;
        default:
            break;
        }
    }
    if (watched == m_host || watched == m_field) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            position();
        }
    }
    return false;
}
