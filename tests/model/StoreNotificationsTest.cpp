/*
 * Checks which notifications a Store posts for a change, and in which order: dataChanged first,
 * then paymentsChanged for the invoices whose payments differ by value from before. A Recorder
 * listens to the process-wide Notifications object and turns the signals into a list of strings,
 * which the tests compare with the expected list. It can name an invoice only after learn() has
 * seen its id, so the tests call learn() before the change they examine. Further tests cover
 * loading, replacing the whole data, and changes made while no Recorder exists.
 */
#include "model/Store.h"

#include "TestSupport.h"
#include "model/Notifications.h"
#include "model/RecordCoding.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The date is fixed, so payments built from the same arguments carry the same values on every run.
Payment paymentOf(double amount, const QString& orderNumber) {
    Payment payment;
    payment.amount = amount;
    payment.orderNumber = orderNumber;
    payment.date = QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);
    return payment;
}

using TestData::invoiceNumbered;
using TestData::storedInvoice;

// Every notification in the order posted: "data", or the number of the invoice named by
// paymentsChanged ("?" for an id no invoice of the recorded store has or had).
class Recorder {
public:
    // Both lambdas capture this, so the connections are tied to m_context and end when it is
    // destroyed. A Recorder hears the signals of every Store in the process, not of one in
    // particular.
    Recorder() {
        Notifications& notifications = Notifications::instance();
        QObject::connect(&notifications, &Notifications::dataChanged, &m_context,
                         [this] { events.append(QStringLiteral("data")); });
        QObject::connect(&notifications, &Notifications::paymentsChanged, &m_context,
                         [this](const QUuid& id) { events.append(numbers.value(id, QStringLiteral("?"))); });
    }

    // Names the invoices of the store as they are now, so that removed ones stay named.
    void learn(const AppData& data) {
        // Entries are added or overwritten but not dropped: after invoice 1 is removed from the
        // store, its id still yields "1".
        for (const Invoice& invoice : data.invoices) {
            numbers.insert(invoice.id, invoice.number);
        }
    }

    QHash<QUuid, QString> numbers;
    QStringList events;

private:
    // Declared last and therefore destroyed first: the connections are gone before events and
    // numbers are, so no signal can reach a lambda whose data has been destroyed.
    QObject m_context;
};

class StoreNotificationsTest : public TempDataDirTest {
protected:
    // Invoices 1 (one payment), 2 (no payments), 3 (two payments), 4 (payments absent).
    void SetUp() override {
        TempDataDirTest::SetUp();
        m_store = std::make_unique<Store>(dataDir());
        m_store->change([](AppData& data) {
            data.invoices = {
                invoiceNumbered(QStringLiteral("1"), QList<Payment>{paymentOf(500, QStringLiteral("11"))}),
                invoiceNumbered(QStringLiteral("2"), QList<Payment>{}),
                invoiceNumbered(QStringLiteral("3"), QList<Payment>{paymentOf(100, QStringLiteral("31")),
                                                                    paymentOf(200, QStringLiteral("32"))}),
                invoiceNumbered(QStringLiteral("4")),
            };
        });
        // The recorder is a fixture member and already listens while the store is created and
        // filled. Learning the ids and then dropping those events gives each test known names and
        // an empty list.
        m_recorder.learn(m_store->data());
        m_recorder.events.clear();
    }

    Store& store() { return *m_store; }
    std::unique_ptr<Store> m_store;
    Recorder m_recorder;
};

TEST_F(StoreNotificationsTest, ChangesOfPaymentsAreNamedAfterTheDataChangeInStoredOrder) {
    // Each case lists the complete sequence of events, so an extra notification fails as well as a
    // missing one. An empty payment list and an absent one count as equal: removing every invoice
    // names 1 and 3 but not 2 and 4.
    struct Case {
        const char* what;
        std::function<void(AppData&)> change;
        QStringList expected;
    };
    // The lambdas below hold this by reference, so it has to outlive the calls in the loop.
    const Payment extra = paymentOf(50, QStringLiteral("99"));
    const Case cases[] = {
        {"a payment added",
         [&](AppData& d) { storedInvoice(d, "1")->payments->append(extra); },
         {"data", "1"}},
        {"an amount corrected in place",
         [](AppData& d) { (*storedInvoice(d, "3")->payments)[1].amount = 250; },
         {"data", "3"}},
        {"an order number repaired in place",
         [](AppData& d) { (*storedInvoice(d, "3")->payments)[0].orderNumber = QStringLiteral("310"); },
         {"data", "3"}},
        {"one payment removed",
         [](AppData& d) { storedInvoice(d, "3")->payments->removeFirst(); },
         {"data", "3"}},
        {"payments made absent", [](AppData& d) { storedInvoice(d, "1")->payments.reset(); }, {"data", "1"}},
        {"payments emptied",
         [](AppData& d) { storedInvoice(d, "3")->payments = QList<Payment>{}; },
         {"data", "3"}},
        {"first payments of empty and absent lists",
         [&](AppData& d) {
             // Invoice 4 is written before 2, yet 2 is expected first: the position in the stored
             // list decides, not the order of the writes.
             storedInvoice(d, "4")->payments = QList<Payment>{extra};
             storedInvoice(d, "2")->payments->append(extra);
         },
         {"data", "2", "4"}},
        {"changed in reverse order, named in stored order",
         [&](AppData& d) {
             storedInvoice(d, "3")->payments->append(extra);
             storedInvoice(d, "1")->payments->append(extra);
         },
         {"data", "1", "3"}},
        {"an invoice with payments removed",
         [](AppData& d) { d.invoices.removeIf([](const Invoice& i) { return i.number == "1"; }); },
         {"data", "1"}},
        {"every invoice removed", [](AppData& d) { d.invoices.clear(); }, {"data", "1", "3"}},
        {"an invoice without payments removed",
         [](AppData& d) { d.invoices.removeIf([](const Invoice& i) { return i.number == "2"; }); },
         {"data"}},
        {"invoices reordered, one of them paid on",
         [&](AppData& d) {
             // The order becomes 4, 3, 2, 1. Payments have to be matched by invoice id; a
             // comparison by position would also name invoices that only moved.
             std::reverse(d.invoices.begin(), d.invoices.end());
             storedInvoice(d, "1")->payments->append(extra);
         },
         {"data", "1"}},
        {"payments cleared on an invoice moved to the front",
         [](AppData& d) {
             // Turns 1, 2, 3, 4 into 3, 1, 2, 4, so the changed invoice is no longer at its old
             // index.
             d.invoices.move(2, 0);
             storedInvoice(d, "3")->payments.reset();
         },
         {"data", "3"}},
        {"a new invoice that carries payments",
         [&](AppData& d) { d.invoices.prepend(invoiceNumbered(QStringLiteral("5"), QList<Payment>{extra})); },
         {"data", "?"}},
        // Changes that leave every payment as it was.
        {"nothing", [](AppData&) {}, {"data"}},
        {"an invoice renamed",
         [](AppData& d) { storedInvoice(d, "1")->note = QStringLiteral("Договор"); },
         {"data"}},
        {"payments walked for writing but left as they were",
         [](AppData& d) {
             for (Invoice& invoice : d.invoices) {
                 // value_or returns a copy, so these writes do not reach the stored payments.
                 for (Payment& payment : invoice.payments.value_or(QList<Payment>{})) {
                     payment.note = payment.note;
                 }
                 if (invoice.payments) {
                     // Iterating a non-const QList detaches it if it is shared, so the list may
                     // get new storage while its values stay equal. Only a comparison of values,
                     // not of storage, yields no names here.
                     for (Payment& payment : *invoice.payments) {
                         payment.amount = payment.amount + 0;
                     }
                 }
             }
         },
         {"data"}},
        {"an equal copy of the payments stored",
         [](AppData& d) { d.invoices[2] = Invoice(d.invoices[2]); },
         {"data"}},
        {"an empty list made absent", [](AppData& d) { storedInvoice(d, "2")->payments.reset(); }, {"data"}},
        {"invoices reordered",
         [](AppData& d) { std::reverse(d.invoices.begin(), d.invoices.end()); },
         {"data"}},
        {"an invoice without payments appended",
         [](AppData& d) { d.invoices.append(invoiceNumbered(QStringLiteral("6"))); },
         {"data"}},
    };
    // Ids are learned once, in SetUp, and this copy brings back the same ids for every case.
    // Invoice 5, created inside its case, is unknown to the recorder and therefore appears as "?".
    const AppData initial = store().data();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case so that the cases do not depend on each other. The reset posts
        // notifications of its own, which are cleared before the change under test.
        store().replaceData(initial);
        m_recorder.events.clear();
        store().change(c.change);
        EXPECT_EQ(m_recorder.events, c.expected);
    }
}

TEST_F(StoreNotificationsTest, EachChangeIsComparedWithWhatThePreviousOneLeft) {
    struct Step {
        const char* what;
        std::function<void(AppData&)> change;
        QStringList expected;
    };
    const Payment extra = paymentOf(50, QStringLiteral("99"));
    // The steps build on one another and must stay in this order. The list goes from 1, 2, 3, 4 to
    // 1, 3, 4, then 1, 3, 4, 9, and finally 9, 1, 3, 4. NaN differs even from itself, so keeping
    // it would make the invoice look changed each time; stored as 0, it equals the 0 written in
    // the next step.
    const Step steps[] = {
        {"invoice 2 removed", [](AppData& d) { d.invoices.removeAt(1); }, {"data"}},
        {"invoice 3 paid on",
         [&](AppData& d) { storedInvoice(d, "3")->payments->append(extra); },
         {"data", "3"}},
        {"nothing", [](AppData&) {}, {"data"}},
        {"invoice 9 appended unpaid",
         [](AppData& d) { d.invoices.append(invoiceNumbered(QStringLiteral("9"))); },
         {"data"}},
        {"invoice 9 paid",
         [&](AppData& d) { storedInvoice(d, "9")->payments = QList<Payment>{extra}; },
         {"data", "9"}},
        {"invoice 9 moved to the front",
         [](AppData& d) { d.invoices.move(d.invoices.size() - 1, 0); },
         {"data"}},
        {"an amount that is no number, stored as 0",
         [](AppData& d) {
             (*storedInvoice(d, "1")->payments)[0].amount = std::numeric_limits<double>::quiet_NaN();
         },
         {"data", "1"}},
        {"the same amount again",
         [](AppData& d) { (*storedInvoice(d, "1")->payments)[0].amount = 0; },
         {"data"}},
        {"invoice 3 without payments",
         [](AppData& d) { storedInvoice(d, "3")->payments.reset(); },
         {"data", "3"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Learning again before each step lets invoice 9, appended in one step, be named when it
        // is paid in the next.
        m_recorder.learn(store().data());
        m_recorder.events.clear();
        store().change(step.change);
        EXPECT_EQ(m_recorder.events, step.expected);
    }
    // Index 1 is invoice 1, because invoice 9 has moved to the front.
    EXPECT_EQ(store().data().invoices[1].payments->at(0).amount, 0);
}

TEST_F(StoreNotificationsTest, ObserversOfPaymentsSeeTheStoredChange) {
    const QUuid id = store().data().invoices[0].id;
    std::optional<Invoice> seen;
    QObject context;
    // The slot reads the store while the signal is being delivered, so the new data must be in
    // place before paymentsChanged is posted. context is declared after seen and is destroyed
    // first, which ends the connection while seen still exists.
    QObject::connect(&Notifications::instance(), &Notifications::paymentsChanged, &context,
                     [&](const QUuid& changed) { seen = store().invoice(changed); });
    Invoice edited = *store().invoice(id);
    edited.payments->append(paymentOf(1000, QStringLiteral("12")));
    edited.status = InvoiceStatus::Paid;
    store().updateInvoice(edited);
    EXPECT_EQ(m_recorder.events, (QStringList{"data", "1"}));
    // Stays empty if the signal did not arrive or the store did not find the id.
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, edited);

    // The same invoice written back unchanged names nothing.
    m_recorder.events.clear();
    store().updateInvoice(edited);
    EXPECT_EQ(m_recorder.events, QStringList{"data"});
}

TEST_F(StoreNotificationsTest, ReplacingTheDatabaseNamesTheInvoicesWhosePaymentsDiffer) {
    // Decoded afresh, as a restore does: no list is shared with the stored ones.
    AppData restored = decodeAppData(encodeAppData(store().data()));
    (*storedInvoice(restored, "3")->payments)[0].amount = 150;
    storedInvoice(restored, "4")->payments = QList<Payment>{paymentOf(10, QStringLiteral("41"))};
    restored.invoices.removeIf([](const Invoice& i) { return i.number == "1"; });
    store().replaceData(restored);
    // Invoices still present come first, in their new stored order; the removed invoice 1 follows
    // them although it used to be first.
    EXPECT_EQ(m_recorder.events, (QStringList{"data", "3", "4", "1"}));

    m_recorder.events.clear();
    // Another decoded copy has equal values in separate lists, so nothing is named.
    store().replaceData(decodeAppData(encodeAppData(restored)));
    EXPECT_EQ(m_recorder.events, QStringList{"data"});
}

TEST_F(StoreNotificationsTest, DuplicateNamesNoPayments) {
    // Invoice 3 has two payments, so the duplicate is made from a paid invoice. The number of data
    // events is left open; a name or a "?" would fail.
    const QUuid paid = store().data().invoices[2].id;
    ASSERT_TRUE(store().duplicateInvoice(paid));
    for (const QString& event : m_recorder.events) {
        EXPECT_EQ(event, QStringLiteral("data"));
    }
}

TEST_F(StoreNotificationsTest, PaymentFixUpOfALoadedFileNamesTheInvoicesItPaid) {
    AppData old;
    old.invoices = {invoiceNumbered(QStringLiteral("7")), invoiceNumbered(QStringLiteral("8"))};
    // Invoice 8 is marked as paid by an order number but has no payment list; loading has to
    // create one. Invoice 7 is the control that must not be named.
    old.invoices[1].paidOrderNumber = QStringLiteral("123");
    old.invoices[1].status = InvoiceStatus::Paid;
    writeFile(QStringLiteral("data.json"), encodeAppData(old));
    // Created before the store, because the fix-ups post their notifications during construction.
    // Learning from old works since the ids survive encoding and decoding.
    Recorder recorder;
    recorder.learn(old);
    const Store loaded(dataDir());
    ASSERT_TRUE(loaded.invoice(old.invoices[1].id)->payments);
    // The payment fix-up, then the VAT and partly-paid ones, which touch no payment.
    EXPECT_EQ(recorder.events, (QStringList{"data", "8", "data", "data"}));
}

// A fixture of its own, without a Recorder member, so that a test decides when somebody is
// listening.
class StoreWithoutObserversTest : public TempDataDirTest {};

TEST_F(StoreWithoutObserversTest, ChangesNobodyHeardOfAreNotNamedLater) {
    Store store(dataDir());
    {
        // Listens only for the first change; the end of the block disconnects it.
        const Recorder gone;
        store.change([](AppData& data) {
            data.invoices = {invoiceNumbered(QStringLiteral("1")), invoiceNumbered(QStringLiteral("2"))};
        });
    }
    const Payment payment = paymentOf(100, QStringLiteral("1"));
    // Invoice 1 gets its payment while no Recorder is connected. If the store kept comparing with
    // the state before this change, the next one would name invoice 1 too.
    store.change([&](AppData& data) { data.invoices[0].payments = QList<Payment>{payment}; });

    Recorder recorder;
    recorder.learn(store.data());
    store.change([&](AppData& data) { data.invoices[1].payments = QList<Payment>{payment}; });
    EXPECT_EQ(recorder.events, (QStringList{"data", "2"}));
}

// The snapshots are taken ahead on a thread of their own once the event loop turns after loading;
// the first change is compared with the records as loaded, whether it comes before they are taken
// or after.
TEST_F(StoreWithoutObserversTest, TheFirstChangeAfterTheStartIsComparedWithTheRecordsAsLoaded) {
    {
        // The block ends the writer's life before another Store opens the same directory; writeNow
        // puts the records on disk first.
        Store writer(dataDir());
        writer.change([](AppData& data) {
            data.invoices = {invoiceNumbered(QStringLiteral("1")), invoiceNumbered(QStringLiteral("2")),
                             invoiceNumbered(QStringLiteral("3"))};
        });
        ASSERT_TRUE(writer.writeNow());
    }
    const Payment payment = paymentOf(100, QStringLiteral("1"));
    // Both passes load the same file and expect invoice 2 to start without payments.
    for (const bool eventLoopTurned : {false, true}) {
        SCOPED_TRACE(eventLoopTurned ? "after the event loop turned" : "at once");
        Recorder recorder;
        // Holds the latest storeChanged only, since each one overwrites it.
        StoreChange touched;
        QObject context;
        QObject::connect(&Notifications::instance(), &Notifications::storeChanged, &context,
                         [&](const StoreChange& change) { touched = change; });
        Store store(dataDir());
        recorder.learn(store.data());
        if (eventLoopTurned) {
            // Handles the events already pending and returns.
            QCoreApplication::processEvents();
        }
        const QUuid second = store.data().invoices[1].id;
        const QUuid third = store.data().invoices[2].id;
        store.change([&](AppData& data) {
            data.invoices[1].payments = QList<Payment>{payment};
            data.invoices[2].note = QStringLiteral("позвонить");
        });
        // The events were not cleared after loading, so this also requires that loading these
        // records posts nothing.
        EXPECT_EQ(recorder.events, (QStringList{"data", "2"}));
        // storeChanged covers whole records: invoice 3 is listed for its new note, while
        // paymentsChanged above names invoice 2 alone.
        EXPECT_EQ(touched.invoices.changed, (QList<QUuid>{second, third}));
        EXPECT_TRUE(touched.invoices.added.isEmpty());
        EXPECT_FALSE(touched.invoices.replaced);
        EXPECT_TRUE(touched.counterparties.isEmpty());
        EXPECT_FALSE(touched.settings);
    }
}

} // namespace
