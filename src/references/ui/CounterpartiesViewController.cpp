/*
 * Builds the counterparties screen and keeps its table in step with the store. Typing a search or
 * picking a filter leads to refresh, which recomputes the whole list, while changes in the store
 * come to follow, which places only the touched rows. The commands work on copies of the selected
 * rows, change the data through the store or the editor, and then refresh. CounterpartyList
 * decides what matches, how titles read and how records change, so this class mainly links it to
 * the widgets.
 */
#include "references/ui/CounterpartiesViewController.h"

#include "kit/ChangeFollower.h"
#include "kit/Dialogs.h"
#include "kit/ListTable.h"
#include "kit/RightClickSelectingTableView.h"
#include "kit/UI.h"
#include "model/Notifications.h"
#include "model/Store.h"
#include "model/UserDefaults.h"
#include "references/ui/CounterpartiesModel.h"
#include "references/ui/CounterpartyEditorController.h"
#include "references/ui/CounterpartyList.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

const QString kFilterKey = QStringLiteral("cpListFilter");
const QString kWidthPrefix = QStringLiteral("cpListColWidth.");

// The selected rows are copies, so the records to change in the store are named by their ids.
QSet<QUuid> idsOf(const QList<Counterparty>& list) {
    QSet<QUuid> ids;
    for (const Counterparty& c : list) {
        ids.insert(c.id);
    }
    return ids;
}

void copyToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

// The URL names no recipient, only the body, so the user fills in the address in the mail program.
void mailText(const QString& text) {
    QUrl url(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("body"), text);
    url.setQuery(query);
    Dialogs::current().openUrl(url);
}

} // namespace

CounterpartiesViewController::CounterpartiesViewController(QWidget* parent)
    : QWidget(parent) {
    // Must run before the follower is made, as both of its callbacks use the widgets created here.
    build();
    m_follower = new ChangeFollower(
        this, [this](const StoreChange& change) { follow(change); }, [this] { refresh(); });
}

void CounterpartiesViewController::build() {
    m_searchField = UI::field(QStringLiteral("Поиск: название, ИНН, счёт, адрес…"), QString());
    m_searchField->setMinimumWidth(240);
    // textEdited reports only the user's typing, so text set by code would not start a refresh.
    connect(m_searchField, &QLineEdit::textEdited, this, [this] { refresh(); });

    auto* add = new QPushButton(QStringLiteral("Добавить контрагента"));
    auto* edit = new QPushButton(QStringLiteral("Изменить"));
    auto* remove = new QPushButton(QStringLiteral("Удалить"));
    connect(add, &QPushButton::clicked, this, [this] { addNew(); });
    connect(edit, &QPushButton::clicked, this, [this] { editSelected(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteSelected(); });

    m_filterPopup = new QComboBox;
    // The order has to agree with CounterpartyList::Filter, whose values are used as indexes here.
    // updateFilterTitles also relies on it when it renames the first and the third item.
    m_filterPopup->addItems(
        {QStringLiteral("Клиенты"), QStringLiteral("Все"), QStringLiteral("Только «не клиенты»")});
    m_filterPopup->setAccessibleName(QStringLiteral("Показывать"));
    m_filterPopup->setToolTip(QStringLiteral(
        "Записи, заведённые из банковской выписки (пометка «не клиент»), по умолчанию скрыты"));
    const int stored = UserDefaults::open()->value(kFilterKey, 0).toInt();
    // The stored number goes through filterFromIndex first, so the box starts at the position of a
    // real filter.
    m_filterPopup->setCurrentIndex(int(CounterpartyList::filterFromIndex(stored)));
    // activated is sent for the user's choice only, so refresh can set the index itself without
    // calling itself again.
    connect(m_filterPopup, &QComboBox::activated, this, [this] { refresh(); });

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(add);
    top->addWidget(edit);
    top->addWidget(remove);
    top->addWidget(m_filterPopup);
    top->addStretch(1);
    top->addWidget(m_searchField);

    m_table = new RightClickSelectingTableView;
    m_model = new CounterpartiesModel(this);
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Контрагенты"));
    ListTable::setUp(m_table);
    ListTable::installWidths(m_table, kWidthPrefix, CounterpartiesModel::columnList());
    connect(m_table, &QTableView::doubleClicked, this, [this] { editSelected(); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeContextMenu();
        // The position comes in the viewport's coordinates, below the header, so the viewport has
        // to convert it. popup returns at once, and the menu deletes itself when closed.
        menu->popup(m_table->viewport()->mapToGlobal(at));
    });

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(8);
    root->addLayout(top);
    root->addWidget(m_table, 1);
}

QString CounterpartiesViewController::searchText() const {
    return m_searchField->text();
}

void CounterpartiesViewController::refresh() {
    const CounterpartyList::Filter filter = CounterpartyList::filterFromIndex(m_filterPopup->currentIndex());
    // When the index does not stand for the filter that was chosen for it, the box is moved, so
    // that it shows what the table really applies.
    if (m_filterPopup->currentIndex() != int(filter)) {
        m_filterPopup->setCurrentIndex(int(filter));
    }
    UserDefaults::open()->setValue(kFilterKey, int(filter));
    updateFilterTitles();
    m_model->refill(m_table,
                    CounterpartyList::rows(Store::shared()->data().counterparties, filter, searchText()));
    // Comes last, when the rows and titles already show the store's present state.
    m_follower->caughtUp();
}

void CounterpartiesViewController::updateFilterTitles() {
    // Counted over the whole stored list, regardless of the search text and the filter in use.
    const int hidden = CounterpartyList::notClientCount(Store::shared()->data().counterparties);
    m_filterPopup->setItemText(0, CounterpartyList::clientsTitle(hidden));
    m_filterPopup->setItemText(2, CounterpartyList::notClientsTitle(hidden));
}

void CounterpartiesViewController::follow(const StoreChange& change) {
    // A change that touches no counterparty leaves the table and the titles as they are.
    if (change.counterparties.isEmpty()) {
        return;
    }
    if (change.counterparties.replaced) {
        refresh();
        return;
    }
    // Needed even if no visible row changes: marking a client can remove it from view and still
    // raises the count in the titles.
    updateFilterTitles();
    const Store* store = Store::shared();
    const QList<Counterparty>& all = store->data().counterparties;
    const CounterpartyList::Filter filter = CounterpartyList::filterFromIndex(m_filterPopup->currentIndex());
    const QString search = searchText();
    m_model->placeRows(
        change.counterparties.touched(),
        [&](const QUuid& id) -> std::optional<Counterparty> {
            const Counterparty* found = store->findCounterparty(id);
            // No value means the record has no row: it was deleted, or it no longer fits the
            // filter or the search. Running the list function on this single record applies the
            // same test as refresh does.
            if (!found || CounterpartyList::rows({*found}, filter, search).isEmpty()) {
                return std::nullopt;
            }
            return *found;
        },
        [&](const Counterparty& a, const Counterparty& b) {
            // Both pointers lead into the stored list, so subtracting its start gives each
            // record's position: one at 3 goes before one at 7. Both records must be present in
            // the store, since a null pointer has no position.
            return store->findCounterparty(a.id) - all.constData() <
                   store->findCounterparty(b.id) - all.constData();
        });
}

QList<Counterparty> CounterpartiesViewController::selectedCounterparties() const {
    QList<Counterparty> selected;
    for (int row : ListTable::selectedRows(m_table)) {
        // A selected row past the end of the model's list has no record and is passed over.
        if (row < m_model->rows().size()) {
            selected.append(m_model->rows().at(row));
        }
    }
    return selected;
}

void CounterpartiesViewController::addNew() {
    // The editor may outlive this screen. The guarded pointer turns null when the screen is
    // destroyed, and the callback then does nothing.
    QPointer<CounterpartiesViewController> self(this);
    CounterpartyEditorController::present(this, std::nullopt, [self](const Counterparty&) {
        if (self) {
            self->refresh();
        }
    });
}

void CounterpartiesViewController::editSelected() {
    const int row = m_table->currentIndex().row();
    // The current cell can stay on a row that is no longer selected, so being current is not
    // enough. With several rows selected, the current one is edited.
    if (row < 0 || row >= m_model->rows().size() || !m_table->selectionModel()->isRowSelected(row, {})) {
        return;
    }
    QPointer<CounterpartiesViewController> self(this);
    CounterpartyEditorController::present(this, m_model->rows().at(row), [self](const Counterparty&) {
        if (self) {
            self->refresh();
        }
    });
}

void CounterpartiesViewController::deleteSelected() {
    const QList<Counterparty> doomed = selectedCounterparties();
    if (doomed.isEmpty()) {
        return;
    }
    // The records are fixed before the question is asked, so exactly those it describes are
    // deleted, even if the selection changes in the meantime.
    const CounterpartyList::DeleteQuestion question = CounterpartyList::deleteQuestion(doomed);
    const int answer = Dialogs::current().ask(this, {QMessageBox::Warning,
                                                     QString(),
                                                     question.text,
                                                     question.informativeText,
                                                     {QStringLiteral("Удалить"), QStringLiteral("Отмена")},
                                                     1,
                                                     1});
    // The answer is the index of the button pressed; only 0, "Удалить", goes on.
    if (answer != 0) {
        return;
    }
    const QSet<QUuid> ids = idsOf(doomed);
    Store::shared()->change([&ids](AppData& data) { CounterpartyList::remove(data, ids); });
    refresh();
}

void CounterpartiesViewController::toggleNotClient() {
    const QList<Counterparty> selected = selectedCounterparties();
    if (selected.isEmpty()) {
        return;
    }
    // One mark is worked out from the whole selection before anything changes, then handed over
    // together with all the ids.
    const std::optional<bool> mark = CounterpartyList::toggledMark(selected);
    const QSet<QUuid> ids = idsOf(selected);
    Store::shared()->change([&ids, mark](AppData& data) { CounterpartyList::setMark(data, ids, mark); });
    refresh();
}

// The caller shows the menu but need not delete it, as it goes away on closing. Editing is offered
// for exactly one selected row; with none, sharing and deleting stay visible but disabled.
QMenu* CounterpartiesViewController::makeContextMenu() {
    const QList<Counterparty> selected = selectedCounterparties();
    const int n = int(selected.size());
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (n == 1) {
        menu->addAction(QStringLiteral("Изменить"), this, [this] { editSelected(); });
    }
    QMenu* share = menu->addMenu(QStringLiteral("Поделиться"));
    share->setEnabled(n > 0);
    // Made as the menu opens and copied into both actions, so they share what was selected then.
    // Editing, marking and deleting read the selection again when chosen.
    const QString text = CounterpartyList::shareText(selected);
    share->addAction(QStringLiteral("Скопировать"), this, [text] { copyToClipboard(text); });
    share->addAction(QStringLiteral("Электронная почта"), this, [text] { mailText(text); });
    // The title for the mark depends on the selected records, so the action is left out when there
    // are none.
    if (n > 0) {
        menu->addAction(CounterpartyList::markTitle(selected), this, [this] { toggleNotClient(); });
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(CounterpartyList::deleteTitle(n), this, [this] { deleteSelected(); });
    remove->setEnabled(n > 0);
    return menu;
}
