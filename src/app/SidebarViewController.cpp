/*
 * Builds the section list and the row buttons, and turns selection changes in the list into calls
 * of the onSelect callback. Rows and sections differ by the divider, so the conversions go through
 * rowFor() and sectionAt(). Selections made by the code itself raise m_isSyncing around the
 * change, which keeps selectionChanged() silent. The first show picks the first section and
 * reports it directly. Keyboard focus coming to the list takes a separate path, through the event
 * filter to the accessibility announcement.
 */
#include "app/SidebarViewController.h"

#include "app/SidebarRowButton.h"
#include "kit/Dialogs.h"
#include "kit/Navigation.h"
#include "assistant/ui/AISheetController.h"
#include "bank/ui/BankImportWindowController.h"
#include "bank/ui/ScreenParts.h"
#include "settings/ui/BackupSheetController.h"
#include "settings/ui/HelpWindowController.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 30;
constexpr int kDividerHeight = 9;
constexpr QSize kIconSize(20, 18);

// The divider row shows only a thin line across the table.
class DividerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class is not called for the divider, so none of the usual item background, text
        // or selection is drawn there.
        if (index.row() != SidebarViewController::kDividerRow) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QColor line = option.palette.color(QPalette::PlaceholderText);
        line.setAlpha(110);
        // The view paints its rows with one painter, so the pen must not leak into the next row.
        painter->save();
        painter->setPen(QPen(line, 1));
        const int y = option.rect.center().y();
        painter->drawLine(option.rect.left() + 6, y, option.rect.right() - 6, y);
        painter->restore();
    }
};

// A missing icon keeps its place, so the titles stay in line.
QIcon sectionIcon(SidebarSection section) {
    QIcon icon = QIcon::fromTheme(iconName(section));
    if (icon.isNull()) {
        QPixmap blank(kIconSize);
        blank.fill(Qt::transparent);
        icon = QIcon(blank);
    }
    return icon;
}

QListWidgetItem* sectionItem(SidebarSection section) {
    auto* item = new QListWidgetItem(sectionIcon(section), title(section));
    item->setSizeHint(QSize(0, kRowHeight));
    return item;
}

QListWidgetItem* dividerItem() {
    auto* item = new QListWidgetItem;
    // With no flags the row is neither enabled nor selectable, so clicks and arrow keys do not
    // select it.
    item->setFlags(Qt::NoItemFlags);
    item->setSizeHint(QSize(0, kDividerHeight));
    return item;
}

} // namespace

// Sections from the divider's row on move down by one: BankDays, 6, stays in row 6, and Payments,
// 7, goes to row 8.
int SidebarViewController::rowFor(SidebarSection section) {
    const int raw = static_cast<int>(section);
    return raw >= kDividerRow ? raw + 1 : raw;
}

// The inverse of rowFor(): row 8 gives raw value 7, while row 7, the divider, gives none.
std::optional<SidebarSection> SidebarViewController::sectionAt(int row) {
    if (row == kDividerRow || row < 0 || row >= kRowCount) {
        return std::nullopt;
    }
    return sidebarSectionFromRaw(row > kDividerRow ? row - 1 : row);
}

QUrl SidebarViewController::websiteUrl() {
    return QUrl(QStringLiteral("https://zarnik.ru"));
}

SidebarViewController::SidebarViewController(OnSelect onSelect, Navigation& navigation, QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_navigation(navigation) {
    // Both builders run before the layout is filled, as it takes the table and the buttons they
    // create. Adding them to the layout also makes them children of this widget, which then owns
    // them.
    buildTable();
    buildButtons();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    column->setContentsMargins(6, 6, 6, 10);
    // The stretch gives the spare height to the table and keeps the buttons at the bottom.
    column->addWidget(m_table, 1);
    for (SidebarRowButton* button : std::as_const(m_buttons)) {
        column->addWidget(button);
    }
}

void SidebarViewController::buildTable() {
    m_table = new QListWidget;
    m_table->setAccessibleName(QStringLiteral("Разделы"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setIconSize(kIconSize);
    m_table->setMinimumHeight(100);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // setItemDelegate() does not take ownership, so the table is made the delegate's parent.
    m_table->setItemDelegate(new DividerDelegate(m_table));
    // A source list: the table shows the sidebar's own background.
    m_table->viewport()->setAutoFillBackground(false);
    m_table->setAutoFillBackground(false);
    // A row without a section becomes the divider, so the table's order comes from sectionAt()
    // alone. The items are owned by the table once added.
    for (int row = 0; row < kRowCount; ++row) {
        const std::optional<SidebarSection> section = sectionAt(row);
        m_table->addItem(section ? sectionItem(*section) : dividerItem());
    }
    // Connected after the rows are in, so filling the table reports nothing to onSelect.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    m_table->installEventFilter(this);
}

// Qt tells the list alone when the keys come to it (its window back after a dialog or the settings,
// F6 or Tab from another pane, a menu closed): a reader hears where it stands once the section is told
// after it. A click tells the section it makes current.
bool SidebarViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::FocusIn) {
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
            // A zero timer runs after the focus event has been handled, which puts the section
            // after Qt's own word about the list. With this widget as its context, the call is
            // dropped if the widget is destroyed first.
            QTimer::singleShot(0, this, [this] { announceCurrentSection(); });
        }
    }
    // The event is watched, not consumed: the list still has to handle its focus.
    return QWidget::eventFilter(watched, event);
}

void SidebarViewController::announceCurrentSection() {
    const QModelIndex current = m_table->currentIndex();
    // The focus is checked again because it may have moved on between the event and the timer.
    if (!QAccessible::isActive() || !m_table->hasFocus() || !current.isValid()) {
        return;
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_table);
    QAccessibleTableInterface* rows = list ? list->tableInterface() : nullptr;
    // The list is read as a table of one column, so the current section is the cell in column 0 of
    // its row. Either interface may be null, and then nothing is announced.
    if (QAccessibleInterface* item = rows ? rows->cellAt(current.row(), 0) : nullptr) {
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void SidebarViewController::buildButtons() {
    using Style = SidebarRowButton::Style;
    using Placement = SidebarRowButton::Placement;
    // The actions ask for window() when they run, not here: during construction the sidebar may
    // not yet stand in its final window.
    const auto settings = [this] { m_navigation.openSettings(); };
    const auto website = [] { Dialogs::current().openUrl(websiteUrl()); };
    const auto backup = [this] { BackupSheetController::present(window(), m_navigation); };
    const auto help = [this] { HelpWindowController::showShared(window()); };
    const auto importPayments = [this] {
        const QStringList paths = ScreenParts::chooseStatements(
            window(), QStringLiteral("Выберите один или несколько файлов банковской выписки "
                                     "(1CClientBankExchange, экспорт Сбербанк Бизнес Онлайн). "
                                     "Можно выделить несколько удержанием Ctrl"));
        // An empty choice ends the action without opening the import window.
        if (!paths.isEmpty()) {
            BankImportWindowController::present(paths, window());
        }
    };
    auto* assistant = new SidebarRowButton(
        QStringLiteral("starred"), QStringLiteral("ИИ"), [this] { showAI(); }, Style::Plain,
        Placement::Centred);
    assistant->setToolTip(QStringLiteral(
        "Создать счёт, накладную, акт сверки или выгрузить документы в XLS — голосом или текстом"));
    // This order is the order on screen, as the constructor adds the buttons to the column from
    // first to last.
    m_buttons = {
        assistant,
        new SidebarRowButton(QStringLiteral("document-save"), QStringLiteral("Архивация БД"), backup,
                             Style::Plain, Placement::Leading),
        new SidebarRowButton(QStringLiteral("document-open"), QStringLiteral("Импорт оплат"), importPayments,
                             Style::Plain, Placement::Leading),
        new SidebarRowButton(QStringLiteral("preferences-system"), QStringLiteral("Настройки"), settings,
                             Style::Plain, Placement::Leading),
        new SidebarRowButton(QStringLiteral("help-browser"), QStringLiteral("Помощь"), help, Style::Plain,
                             Placement::Leading),
        new SidebarRowButton(QStringLiteral("applications-internet"), websiteUrl().host(), website,
                             Style::Link, Placement::Leading),
    };
}

void SidebarViewController::showAI() {
    AISheetController::present(window(), m_navigation);
}

void SidebarViewController::selectionChanged() {
    if (m_isSyncing) {
        return;
    }
    const QList<QListWidgetItem*> selected = m_table->selectedItems();
    // A change may also leave nothing selected; there is no section to report then, and first()
    // needs a non-empty list.
    if (selected.isEmpty()) {
        return;
    }
    if (const std::optional<SidebarSection> section = sectionAt(m_table->row(selected.first()))) {
        m_onSelect(*section);
    }
}

void SidebarViewController::highlight(SidebarSection section) {
    const int row = rowFor(section);
    // Both are checked, as a row can be current without being selected. When both hold, there is
    // nothing to change.
    if (m_table->currentRow() == row && m_table->item(row)->isSelected()) {
        return;
    }
    // setCurrentRow() emits selectionChanged before it returns, so the flag has to be up around
    // the call; otherwise the highlight would be reported as the user's pick.
    m_isSyncing = true;
    m_table->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    m_isSyncing = false;
}

void SidebarViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A selection made before the first show, such as by highlight(), is kept and not reported
    // here. Later shows find a row selected and leave the section alone.
    if (m_table->selectedItems().isEmpty()) {
        m_isSyncing = true;
        m_table->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        m_isSyncing = false;
        // Row 0 is Invoices. The flag muted the signal, so the section is reported here by hand,
        // once, after the list already shows it.
        m_onSelect(SidebarSection::Invoices);
    }
}
