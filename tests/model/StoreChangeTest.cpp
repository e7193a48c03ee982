/*
 * Checks what Store reports to its observers when its data changes, and that lookups by id keep up
 * with those changes. The fixture fills a store with a small data set, and a Recorder listening to
 * the shared Notifications object turns three of its signals into text, so a test runs a change
 * and compares the resulting list with the one expected. The lists are read straight after the
 * change, so the signals must arrive before it returns. Events of the setup or of a reset have to
 * be cleared first.
 */
#include "model/Store.h"

#include "TestSupport.h"
#include "model/Notifications.h"
#include "model/RecordCoding.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using TestData::invoiceNumbered;
using TestData::storedInvoice;

// Sets nothing but the name and so relies on a new Record coming with an id of its own: Recorder
// maps ids to names, and two records with one id would be reported under one name.
template <typename Record> Record named(const QString& name) {
    Record record;
    record.name = name;
    return record;
}

Expense expensePaidTo(const QString& payee) {
    Expense expense;
    expense.payeeName = payee;
    expense.amount = 100;
    return expense;
}

// Midnight is given in UTC because Recorder prints the day in UTC: dayOf(5, 300) reads "05.03"
// whatever the time zone of the machine.
BankDay dayOf(int day, double end) {
    BankDay bankDay;
    bankDay.date = QDateTime(QDate(2025, 3, day), QTime(0, 0), Qt::UTC);
    bankDay.end = end;
    return bankDay;
}

// Points into the list itself, at the first record of that name, so a write through it changes the
// data. The callers dereference the result unchecked, so the name must be in the list.
template <typename Record> Record* byName(QList<Record>& records, const QString& name) {
    for (Record& record : records) {
        if (record.name == name) {
            return &record;
        }
    }
    return nullptr;
}

// Every notification in the order posted: "data", the records a storeChanged names (as
// "invoice ~1": + added, ~ changed, - removed, * the whole collection replaced; "settings"), and "payments
// 1".
class Recorder {
public:
    Recorder() {
        Notifications& notifications = Notifications::instance();
        // The connections are tied to m_context, so they end with this object; without that the
        // lambdas would go on appending to a destroyed Recorder, as Notifications outlives it.
        QObject::connect(&notifications, &Notifications::dataChanged, &m_context,
                         [this] { events.append(QStringLiteral("data")); });
        QObject::connect(&notifications, &Notifications::storeChanged, &m_context,
                         [this](const StoreChange& change) {
                             events.append(QStringLiteral("store"));
                             events += describe(change);
                             changes.append(change);
                         });
        QObject::connect(&notifications, &Notifications::paymentsChanged, &m_context,
                         [this](const QUuid& id) { events.append(QStringLiteral("payments ") + name(id)); });
    }

    // Names the records of the store as they are now, so that removed ones stay named.
    void learn(const AppData& data) {
        for (const Invoice& invoice : data.invoices) {
            m_names.insert(invoice.id, invoice.number);
        }
        for (const QList<Counterparty>& list : {data.counterparties}) {
            for (const Counterparty& cp : list) {
                m_names.insert(cp.id, cp.name);
            }
        }
        for (const Item& item : data.items) {
            m_names.insert(item.id, item.name);
        }
        for (const Expense& expense : data.expenses.value_or(QList<Expense>{})) {
            m_names.insert(expense.id, expense.payeeName);
        }
        for (const Organization& org : data.organizations) {
            m_names.insert(org.id, org.name);
        }
        m_names.insert(data.organization.id, data.organization.name);
    }

    QStringList describe(const StoreChange& change) const {
        QStringList lines;
        describe(lines, QStringLiteral("invoice"), change.invoices);
        describe(lines, QStringLiteral("counterparty"), change.counterparties);
        describe(lines, QStringLiteral("item"), change.items);
        describe(lines, QStringLiteral("expense"), change.expenses);
        describe(lines, QStringLiteral("bank day"), change.bankDays);
        describe(lines, QStringLiteral("organization"), change.organizations);
        if (change.settings) {
            lines.append(QStringLiteral("settings"));
        }
        return lines;
    }

    QStringList events;
    QList<StoreChange> changes;

private:
    // An id that learn() has not seen reads "?", which is how newly created records appear, as in
    // "invoice +?".
    QString name(const QUuid& id) const { return m_names.value(id, QStringLiteral("?")); }
    static QString name(const QDateTime& date) { return date.toUTC().toString(QStringLiteral("dd.MM")); }

    // The key type picks the name() to call: an id is looked up, a date printed. Added keys come
    // before changed and removed ones, so a new 05.03 and an edited 04.03 read "+05.03", "~04.03".
    template <typename Key>
    void describe(QStringList& lines, const QString& kind, const KeyedChanges<Key>& changes) const {
        if (changes.replaced) {
            lines.append(kind + QStringLiteral(" *"));
        }
        for (const Key& key : changes.added) {
            lines.append(kind + QStringLiteral(" +") + name(key));
        }
        for (const Key& key : changes.changed) {
            lines.append(kind + QStringLiteral(" ~") + name(key));
        }
        for (const Key& key : changes.removed) {
            lines.append(kind + QStringLiteral(" -") + name(key));
        }
    }

    QHash<QUuid, QString> m_names;
    // Declared last and so destroyed first: the connections are cut before the members their
    // lambdas use go away.
    QObject m_context;
};

class StoreChangeTest : public TempDataDirTest {
protected:
    // Invoices 1, 2, 3 (3 with a payment); counterparties А and Б; items X and Y; one expense;
    // bank days 03.03 and 04.03; organisations Север (default) and Юг.
    void SetUp() override {
        TempDataDirTest::SetUp();
        m_store = std::make_unique<Store>(dataDir());
        m_recorder = std::make_unique<Recorder>();
        m_store->change([](AppData& data) {
            data.invoices = {invoiceNumbered(QStringLiteral("1")), invoiceNumbered(QStringLiteral("2")),
                             invoiceNumbered(QStringLiteral("3"))};
            data.invoices[2].payments = QList<Payment>{Payment{}};
            data.counterparties = {named<Counterparty>(QStringLiteral("А")),
                                   named<Counterparty>(QStringLiteral("Б"))};
            data.items = {named<Item>(QStringLiteral("X")), named<Item>(QStringLiteral("Y"))};
            data.expenses = QList<Expense>{expensePaidTo(QStringLiteral("Почта"))};
            data.bankDays = QList<BankDay>{dayOf(3, 100), dayOf(4, 200)};
            data.organizations = {named<Organization>(QStringLiteral("Север")),
                                  named<Organization>(QStringLiteral("Юг"))};
            // One of the two is the default, so the case that switches it can expect both to be
            // named although neither record's own fields are written.
            data.defaultOrganizationId = data.organizations[0].id;
        });
        // The snapshot is taken after the change so that it holds the ids the names are learned
        // from; clearing then drops the events of the setup itself.
        initial = m_store->data();
        m_recorder->learn(initial);
        m_recorder->events.clear();
        m_recorder->changes.clear();
    }

    Store& store() { return *m_store; }
    Recorder& recorder() { return *m_recorder; }
    // Cuts the recorder's connections for the rest of the test; recorder() must not be called
    // afterwards, as it dereferences the emptied pointer.
    void stopRecording() { m_recorder.reset(); }

    // Tests restore this copy, ids included, so the names learned in SetUp stay right from case to
    // case.
    AppData initial;

private:
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Recorder> m_recorder;
};

TEST_F(StoreChangeTest, EachChangeNamesTheRecordsItTouchedRightAfterTheDataChange) {
    struct Case {
        const char* what;
        std::function<void(AppData&)> change;
        QStringList expected;
    };
    // An id changed in place reads as one record added and another removed, since records are
    // matched by id. Moving an invoice leaves 2, 3, 1 with no record altered, which lists of keys
    // cannot express, so the whole collection is named.
    const Case cases[] = {
        {"nothing", [](AppData&) {}, {"data", "store"}},
        {"a note",
         [](AppData& d) { storedInvoice(d, "2")->note = QStringLiteral("Договор"); },
         {"data", "store", "invoice ~2"}},
        {"two invoices written in reverse order, named in stored order",
         [](AppData& d) {
             storedInvoice(d, "3")->status = InvoiceStatus::Sent;
             storedInvoice(d, "1")->comment = QStringLiteral("срочно");
         },
         {"data", "store", "invoice ~1", "invoice ~3"}},
        {"a payment: the store's report comes before the payments'",
         [](AppData& d) { storedInvoice(d, "3")->payments->append(Payment{}); },
         {"data", "store", "invoice ~3", "payments 3"}},
        {"an invoice appended",
         [](AppData& d) { d.invoices.append(invoiceNumbered(QStringLiteral("4"))); },
         {"data", "store", "invoice +?"}},
        {"an invoice removed and a later one edited",
         [](AppData& d) {
             // Removal shifts 2 and 3 to positions 0 and 1; a comparison by position would name
             // invoice 2 as changed too.
             d.invoices.removeAt(0);
             storedInvoice(d, "3")->note = QStringLiteral("Счёт");
         },
         {"data", "store", "invoice ~3", "invoice -1"}},
        {"the id of an invoice changed in place",
         [](AppData& d) { storedInvoice(d, "2")->id = QUuid::createUuid(); },
         {"data", "store", "invoice +?", "invoice -2"}},
        {"invoices reordered", [](AppData& d) { d.invoices.move(0, 2); }, {"data", "store", "invoice *"}},
        {"every record walked for writing, nothing changed",
         [](AppData& d) {
             // Walking through non-const references detaches the shared lists, and the writes put
             // back equal values: a report based on access or copying rather than on content would
             // name these records.
             for (Invoice& invoice : d.invoices) {
                 for (InvoiceLine& line : invoice.lines) {
                     line.qty = line.qty + 0;
                 }
             }
             for (Counterparty& cp : d.counterparties) {
                 cp.name = QString(cp.name);
             }
         },
         {"data", "store"}},
        {"an equal copy stored",
         [](AppData& d) { d.invoices[1] = Invoice(d.invoices[1]); },
         {"data", "store"}},
        {"a counterparty renamed, an item added",
         [](AppData& d) {
             byName(d.counterparties, "Б")->name = QStringLiteral("Бета");
             d.items.append(named<Item>(QStringLiteral("Z")));
         },
         {"data", "store", "counterparty ~Б", "item +?"}},
        {"an expense removed", [](AppData& d) { d.expenses->clear(); }, {"data", "store", "expense -Почта"}},
        {"expenses made absent", [](AppData& d) { d.expenses.reset(); }, {"data", "store", "expense -Почта"}},
        {"bank days by their date",
         [](AppData& d) {
             (*d.bankDays)[1].end = 250;
             d.bankDays->append(dayOf(5, 300));
         },
         {"data", "store", "bank day +05.03", "bank day ~04.03"}},
        {"the default organisation switched: both are named",
         [](AppData& d) { d.defaultOrganizationId = d.organizations[1].id; },
         {"data", "store", "organization ~Север", "organization ~Юг"}},
        {"an organisation renamed",
         [](AppData& d) { byName(d.organizations, "Юг")->inn = QStringLiteral("7701"); },
         {"data", "store", "organization ~Юг"}},
        {"a setting",
         [](AppData& d) { d.settings.numberPrefix = QStringLiteral("А-"); },
         {"data", "store", "settings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case; the events this causes are cleared before the change under
        // test runs.
        store().replaceData(initial);
        recorder().events.clear();
        store().change(c.change);
        EXPECT_EQ(recorder().events, c.expected);
    }
}

TEST_F(StoreChangeTest, EachChangeIsComparedWithWhatThePreviousOneLeft) {
    struct Step {
        const char* what;
        std::function<void(Store&)> change;
        QStringList expected;
    };
    // The steps build on one another, so their order matters. Were the initial data still the
    // baseline, every later step would name "invoice -2" again. Updating an invoice that is not
    // stored still sends both signals but names nothing, so it is not added.
    const Step steps[] = {
        {"invoice 2 removed",
         [](Store& s) { s.change([](AppData& d) { d.invoices.removeAt(1); }); },
         {"data", "store", "invoice -2"}},
        {"invoice 3 written back through its own path",
         [](Store& s) {
             // With invoice 2 gone, position 1 holds invoice 3. The edit is made on a copy; the
             // store sees nothing of it until updateInvoice().
             Invoice edited = *s.invoice(s.data().invoices[1].id);
             edited.note = QStringLiteral("Поставка");
             s.updateInvoice(edited);
         },
         {"data", "store", "invoice ~3"}},
        {"the same invoice written back unchanged",
         [](Store& s) { s.updateInvoice(s.data().invoices[1]); },
         {"data", "store"}},
        {"a payment through that path",
         [](Store& s) {
             Invoice edited = s.data().invoices[1];
             edited.payments->append(Payment{});
             s.updateInvoice(edited);
         },
         {"data", "store", "invoice ~3", "payments 3"}},
        {"an invoice no longer stored",
         [](Store& s) { s.updateInvoice(invoiceNumbered("7")); },
         {"data", "store"}},
        {"the note of invoice 3 changed back by a whole change",
         [](Store& s) { s.change([](AppData& d) { storedInvoice(d, "3")->note.clear(); }); },
         {"data", "store", "invoice ~3"}},
        {"nothing", [](Store& s) { s.change([](AppData&) {}); }, {"data", "store"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        recorder().events.clear();
        step.change(store());
        EXPECT_EQ(recorder().events, step.expected);
    }
}

TEST_F(StoreChangeTest, WholeNewCollectionsAreReportedAsReplaced) {
    // A restored archive: every collection, whether or not it differs.
    store().replaceData(decodeAppData(encodeAppData(initial)));
    ASSERT_EQ(recorder().changes.size(), 1);
    EXPECT_EQ(recorder().changes[0], StoreChange::everything());

    // A file taken in: the collections it touched, and only those.
    recorder().events.clear();
    // With the default scope the same additions would read "invoice +?" and "counterparty +?";
    // here the scope turns each touched collection into a replacement.
    store().change(
        [](AppData& d) {
            d.invoices.append(invoiceNumbered(QStringLiteral("4")));
            d.counterparties.append(named<Counterparty>(QStringLiteral("В")));
        },
        Store::Scope::WholeCollections);
    EXPECT_EQ(recorder().events, (QStringList{"data", "store", "invoice *", "counterparty *"}));

    recorder().events.clear();
    // The scope alone marks nothing: unlike replaceData(), a change that touches no collection
    // reports none.
    store().change([](AppData&) {}, Store::Scope::WholeCollections);
    EXPECT_EQ(recorder().events, (QStringList{"data", "store"}));
}

TEST(StoreChange, MergingKeepsEveryKeyAndAReplacementWins) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    StoreChange first;
    first.invoices.changed = {a};
    first.items.added = {a};
    StoreChange later;
    later.invoices.removed = {b};
    later.items.replaced = true;
    later.settings = true;
    first.merge(later);
    EXPECT_EQ(first.invoices.changed, QList<QUuid>{a});
    EXPECT_EQ(first.invoices.removed, QList<QUuid>{b});
    EXPECT_TRUE(first.invoices.touches(b));
    EXPECT_FALSE(first.counterparties.touches(a));
    EXPECT_TRUE(first.items.replaced);
    // The added key is dropped, as a replacement already covers it.
    EXPECT_TRUE(first.items.added.isEmpty());
    // No item change ever listed b: a replaced collection also touches keys it does not name.
    EXPECT_TRUE(first.items.touches(b));
    EXPECT_TRUE(first.settings);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(StoreChange{}.isEmpty());
}

// The id index answers as a scan in stored order would, after every kind of change, whether or
// not anything observes the changes.
TEST_F(StoreChangeTest, LookupsByIdFollowEveryChange) {
    // Compares by address, so the lookups must return the records inside store().data(), not
    // copies. An ASSERT failing in here leaves only this lambda, and the calling test goes on.
    const auto expectLookupsMatch = [this] {
        const AppData& data = store().data();
        for (qsizetype at = 0; at < data.invoices.size(); ++at) {
            const Invoice& invoice = data.invoices[at];
            // Finds the first invoice with this id; the scan stops at the invoice itself at the
            // latest, so it needs no bound.
            qsizetype first = 0;
            while (data.invoices[first].id != invoice.id) {
                ++first;
            }
            if (first == at) {
                ASSERT_EQ(store().findInvoice(invoice.id), &invoice);
                EXPECT_EQ(store().invoicePosition(invoice.id), at);
            } else {
                EXPECT_EQ(store().findInvoice(invoice.id), &data.invoices[first]);
            }
        }
        for (const Counterparty& cp : data.counterparties) {
            EXPECT_EQ(store().findCounterparty(cp.id), &cp);
        }
        for (const Item& item : data.items) {
            EXPECT_EQ(store().findItem(item.id), &item);
        }
        if (data.expenses) {
            for (const Expense& expense : *data.expenses) {
                EXPECT_EQ(store().findExpense(expense.id), &expense);
            }
        }
        for (const Organization& org : data.organizations) {
            EXPECT_EQ(store().findOrganization(org.id), &org);
        }
    };
    const QUuid first = initial.invoices[0].id;
    struct Step {
        const char* what;
        std::function<void(AppData&)> change;
    };
    // Each step works on what the last one left. The invoices go 0, 1, 2, 3; then 1, 2, 3; then 3,
    // 2, 1; then the middle one gets a new id.
    const Step steps[] = {
        {"an invoice prepended", [](AppData& d) { d.invoices.prepend(invoiceNumbered("0")); }},
        {"the first removed", [](AppData& d) { d.invoices.removeFirst(); }},
        {"reordered", [](AppData& d) { std::reverse(d.invoices.begin(), d.invoices.end()); }},
        {"an id changed in place", [](AppData& d) { d.invoices[1].id = QUuid::createUuid(); }},
        {"a duplicate id stored after",
         [first](AppData& d) {
             // Invoice 1 stands at position 2 by now and the copy with its id goes to position 3;
             // lookups must still give the one at position 2.
             Invoice copy = invoiceNumbered("9");
             copy.id = first;
             d.invoices.append(copy);
         }},
        {"an item, an expense and an organisation removed",
         [](AppData& d) {
             // Removing the first moves the rest forward: item Y goes from position 1 to 0, so an
             // index left as it was would point past it.
             d.items.removeFirst();
             d.expenses->clear();
             d.organizations.removeFirst();
         }},
        {"a counterparty inserted in front",
         [](AppData& d) { d.counterparties.prepend(named<Counterparty>("Я")); }},
    };
    // The observed pass has to come first, since a stopped recorder is not started again.
    for (const bool observed : {true, false}) {
        SCOPED_TRACE(observed ? "observed" : "not observed");
        if (!observed) {
            stopRecording();
            // Fails if anything else still listens, which would make this pass a repeat of the
            // first.
            ASSERT_FALSE(Notifications::instance().hasChangeObservers());
        }
        store().replaceData(initial);
        expectLookupsMatch();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            store().change(step.change);
            expectLookupsMatch();
        }
        EXPECT_EQ(store().findInvoice(QUuid::createUuid()), nullptr);
        store().replaceData(initial);
        expectLookupsMatch();
    }
}

} // namespace
