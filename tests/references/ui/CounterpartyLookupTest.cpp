/*
 * Drives the INN lookup of the counterparty editor through its real widgets, against a local HTTPS
 * peer that plays both the register and the site with the address page. A lookup posts a search,
 * gets a token, polls the result for that token until rows arrive, then reads the address from a
 * page. The fixture's search, polls and page fields are the peer's answers; they are read at each
 * request, so a test can change them between or during lookups. The find button is disabled while
 * a lookup runs, and the tests use that to know when it has ended.
 */
#include "ReferenceScreenTest.h"

#include "HttpPeer.h"
#include "KeyProbes.h"
#include "SmtpPeers.h"
#include "references/ui/CounterpartiesViewController.h"
#include "references/ui/CounterpartyEditorController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The tests show where the keys land: "c" goes to the name, with "n" used when "c" is empty, "p"
// to the КПП and "o" to the ОГРН.
const QByteArray kRow =
    R"({"rows":[{"i":"7701234567","n":"ООО «Ромашка и партнёры»","c":"ООО «Ромашка»","p":"770101001","o":"1027700000001"}]})";
// The address is the text after the label up to the next tag, and the full stop at its end is
// dropped: the form shows "125009, г. Москва, ул. Тверская, д. 1".
const QByteArray kPage = "<b>Юридический адрес:</b> 125009, г. Москва, ул. Тверская, д. 1.<br>";

// The counterparty editor over a register and a site of ours.
class CounterpartyLookupTest : public ReferenceScreenTest {
protected:
    // One set of certificates serves the whole suite and is released after its last test.
    static void SetUpTestSuite() { s_certs = std::make_unique<TestCertificates>(); }
    static void TearDownTestSuite() { s_certs.reset(); }

    // The order matters: the peer must be running before its url() goes into the options, and the
    // options must reach the editor before a test starts a lookup. A fatal assertion here makes
    // GoogleTest skip the test body, so tests can use editor and status without checking them.
    void SetUp() override {
        ReferenceScreenTest::SetUp();
        ASSERT_FALSE(s_certs->ca.isEmpty()) << "openssl made no test CA";
        ASSERT_TRUE(peer.start(s_certs->localhostCert, s_certs->localhostKey, [this](const HttpRequest& r) {
            // The exact target is the request that creates a search; polls have longer targets
            // under the same prefix.
            if (r.target == "/register/") {
                return search;
            }
            // This must stand before the general register branch, or the probe's polls would take
            // answers from the polls queue.
            if (r.target.startsWith("/register/search-result/probe?")) {
                return HttpResponse{200, R"({"status":"wait"})"}; // the test's own lookup polls for ever
            }
            if (r.target.startsWith("/register/")) {
                // Answers are used up in order until one is left, and that one repeats. With
                // {wait, wait, row} the third poll and any later one get the row; with a lone wait
                // the lookup never finishes by itself.
                return polls.size() > 1 ? polls.takeFirst() : polls.value(0);
            }
            return page;
        }));
        screen = new CounterpartiesViewController;
        screen->show();
        buttonTitled(screen, QStringLiteral("Добавить контрагента"))->click();
        editor = qobject_cast<CounterpartyEditorController*>(openSheet(QStringLiteral("Новый контрагент")));
        ASSERT_NE(editor, nullptr);
        lookupOptions.registerBase = peer.url(QStringLiteral("register/"));
        lookupOptions.siteBase = peer.url(QStringLiteral("site/"));
        // A short pause lets a test go through several polls in little time, while the deadline
        // stays far longer than they take.
        lookupOptions.pollPauseMs = 5;
        lookupOptions.pollDeadlineMs = 10000;
        // The peer's localhost certificate is issued under the test CA, which the system does not
        // know, so the TLS handshake would fail without it.
        lookupOptions.extraCaCertificates = s_certs->ca;
        editor->setLookupOptions(lookupOptions);
        findButton = buttonTitled(editor, QStringLiteral("Найти по ИНН (ФНС)"));
        // The label has no name to search by, so this relies on the status line being the first
        // QLabel found under the button's parent.
        status = findButton->parentWidget()->findChild<QLabel*>();
        ASSERT_NE(status, nullptr);
    }

    // The screen goes before the base fixture is torn down. If it is already gone the QPointer is
    // null, and deleting null does nothing.
    void TearDown() override {
        delete screen.data(); // and the editor still open on it
        ReferenceScreenTest::TearDown();
    }

    QLineEdit* field(const char* name) const { return fieldNamed(editor, QString::fromUtf8(name)); }
    // Waits for the lookup to end; false when it did not within ten seconds.
    bool lookupEnded() const {
        // The wait runs the event loop, which the replies need in order to arrive. The button
        // being enabled again is the sign that the lookup ended, whether it succeeded or failed.
        return QTest::qWaitFor([this] { return findButton->isEnabled(); }, 10000);
    }
    QColor statusColour() const { return status->palette().color(status->foregroundRole()); }

    static std::unique_ptr<TestCertificates> s_certs;
    HttpPeer peer;
    InnLookup::Options lookupOptions;
    // These three defaults make a lookup succeed at its first poll; a test overrides just the
    // answers it cares about.
    HttpResponse search{200, R"({"t":"token1"})"};
    QList<HttpResponse> polls{{200, kRow}};
    HttpResponse page{200, kPage};
    // The editor can be destroyed along with the screen, so both are held in QPointer, which turns
    // null instead of dangling.
    QPointer<CounterpartiesViewController> screen;
    QPointer<CounterpartyEditorController> editor;
    QPushButton* findButton = nullptr;
    QLabel* status = nullptr;
};

std::unique_ptr<TestCertificates> CounterpartyLookupTest::s_certs;

TEST_F(CounterpartyLookupTest, ReturnInTheInnFieldFillsTheFormWhileTheWindowKeepsWorking) {
    // Two waiting answers keep the lookup running long enough to check the busy state and to type
    // into another field.
    polls = {{200, R"({"status":"wait"})"}, {200, R"({"status":"wait"})"}, {200, kRow}};
    typeInto(field("Название"), QStringLiteral("Ромашка"));
    typeInto(field("КПП"), QStringLiteral("старый"));
    // The spaces are stripped for the request, whose body carries 7701234567, but the field and
    // the saved record keep the text as typed.
    typeInto(field("ИНН"), QStringLiteral("7701 234 567"));
    QTest::keyClick(field("ИНН"), Qt::Key_Return);

    // Back in the event loop at once, before the register has answered.
    EXPECT_TRUE(editor->isVisible()) << "Return in the INN field does not save";
    EXPECT_FALSE(findButton->isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("Ищем в реестре ФНС…"));
    // Typed while the lookup runs. The phone must still be there in the saved record, so the
    // results may not overwrite or reset fields the register does not supply.
    typeInto(field("Телефон"), QStringLiteral("+7 495 000-00-00"));

    ASSERT_TRUE(lookupEnded());
    EXPECT_EQ(status->text(), QStringLiteral("Найдено"));
    EXPECT_EQ(statusColour(), QColor(0x28, 0xA7, 0x45));
    EXPECT_EQ(field("Название")->text(), QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(field("КПП")->text(), QStringLiteral("770101001"));
    EXPECT_EQ(field("ОГРН")->text(), QStringLiteral("1027700000001"));
    EXPECT_EQ(field("Адрес")->text(), QStringLiteral("125009, г. Москва, ул. Тверская, д. 1"));
    EXPECT_EQ(field("ИНН")->text(), QStringLiteral("7701 234 567"));
    EXPECT_EQ(peer.requests.first().body, "query=7701234567&region=&nameEq=&page=&vyp3CaptchaToken=");
    EXPECT_TRUE(store().data().counterparties.isEmpty()) << "nothing is stored before the save";

    // The lookup fills in the form and nothing else; the store stays empty until this click.
    buttonTitled(editor, QStringLiteral("Сохранить"))->click();
    const QList<Counterparty> stored = saved().counterparties;
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().name, QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(stored.first().inn, QStringLiteral("7701 234 567"));
    EXPECT_EQ(stored.first().ogrn, std::optional<QString>(QStringLiteral("1027700000001")));
    EXPECT_EQ(stored.first().phone, QStringLiteral("+7 495 000-00-00"));
}

TEST_F(CounterpartyLookupTest, AnswerWithoutKppOrAddressLeavesThoseFieldsAsTheyWere) {
    // An empty "c" makes the full name from "n" the one shown, and an empty "p" must not wipe the
    // КПП typed below.
    polls = {{200, R"({"rows":[{"i":"7701234567","n":"ООО «Лютик»","c":"","p":"","o":"1027700000002"}]})"}};
    // A page without the address label does not fail the lookup: the status still says found, with
    // a note that the address is missing.
    page = {200, "<p>нет адреса</p>"};
    typeInto(field("КПП"), QStringLiteral("770201001"));
    typeInto(field("Адрес"), QStringLiteral("г. Тула"));
    typeInto(field("ИНН"), QStringLiteral("7701234567"));
    findButton->click();
    ASSERT_TRUE(lookupEnded());
    EXPECT_EQ(status->text(), QStringLiteral("Найдено (адрес не получен)"));
    EXPECT_EQ(field("Название")->text(), QStringLiteral("ООО «Лютик»"));
    EXPECT_EQ(field("КПП")->text(), QStringLiteral("770201001"));
    EXPECT_EQ(field("Адрес")->text(), QStringLiteral("г. Тула"));
    EXPECT_EQ(field("ОГРН")->text(), QStringLiteral("1027700000002"));
}

TEST_F(CounterpartyLookupTest, FailuresShowTheirTextInRedAndChangeNothing) {
    struct Case {
        const char* name;
        QString inn;
        HttpResponse search;
        QString message;
    };
    const QList<Case> cases{
        {"captcha",
         QStringLiteral("7701234567"),
         {200, R"({"t":"x","captchaRequired":true})"},
         QStringLiteral("ФНС требует капчу — попробуйте позже")},
        {"eleven digits",
         QStringLiteral("77012345678"),
         {200, R"({"t":"x"})"},
         QStringLiteral("ИНН должен содержать 10 цифр (юрлицо) или 12 цифр (ИП)")},
        {"search not created",
         QStringLiteral("7701234567"),
         {500, ""},
         QStringLiteral("ФНС недоступна (поиск не создан)")},
    };
    typeInto(field("Название"), QStringLiteral("Как было"));
    // All cases run in the same open editor, so each also shows that the failure before it left
    // the form usable. The peer reads the new search answer at the next request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search = c.search;
        typeInto(field("ИНН"), c.inn);
        findButton->click();
        ASSERT_TRUE(lookupEnded());
        EXPECT_EQ(status->text(), c.message);
        EXPECT_EQ(statusColour(), QColor(0xFF, 0x3B, 0x30));
        EXPECT_EQ(field("Название")->text(), QStringLiteral("Как было"));
        EXPECT_TRUE(editor->isVisible());
    }
    EXPECT_TRUE(store().data().counterparties.isEmpty());
}

// Pressed from the keyboard, the button keeps the focus while it is disabled for the lookup and after;
// the line beside it is a status line a reader hears change, an alert once the lookup fails.
TEST_F(CounterpartyLookupTest, TheButtonKeepsTheFocusAndTheLineIsAStatusLine) {
    // The single wait makes sure the button is seen disabled before the row arrives.
    polls = {{200, R"({"status":"wait"})"}, {200, kRow}};
    typeInto(field("ИНН"), QStringLiteral("7701234567"));
    editor->activateWindow();
    // hasFocus() is true only in the active window, so the focus checks would fail without this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    findButton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([this] { return findButton->hasFocus(); }));

    QTest::keyClick(findButton, Qt::Key_Space);
    EXPECT_FALSE(findButton->isEnabled());
    EXPECT_TRUE(findButton->hasFocus());
    EXPECT_EQ(accessibleRole(status), QAccessible::StatusBar);
    EXPECT_EQ(accessibleName(status), QStringLiteral("Ищем в реестре ФНС…"));
    // This press falls on the disabled button. The count of "/register/" requests below stays at
    // 1, which proves that it started nothing.
    QTest::keyClick(findButton, Qt::Key_Space);
    ASSERT_TRUE(lookupEnded());
    EXPECT_TRUE(findButton->hasFocus());
    EXPECT_EQ(accessibleRole(status), QAccessible::StatusBar);
    EXPECT_EQ(accessibleName(status), QStringLiteral("Найдено"));
    EXPECT_EQ(std::count_if(peer.requests.cbegin(), peer.requests.cend(),
                            [](const HttpRequest& r) { return r.target == "/register/"; }),
              1)
        << "the disabled button started no second lookup";

    search = {500, ""};
    QTest::keyClick(findButton, Qt::Key_Space);
    ASSERT_TRUE(lookupEnded());
    EXPECT_TRUE(findButton->hasFocus());
    EXPECT_EQ(accessibleRole(status), QAccessible::AlertMessage);
    EXPECT_EQ(accessibleName(status), QStringLiteral("ФНС недоступна (поиск не создан)"));

    // Tab moves on from the button while it waits.
    search = {200, R"({"t":"token1"})"};
    // The lone waiting answer repeats, so the button is sure to be disabled when Tab is pressed.
    // The lookup is still running when the test ends, and TearDown destroys the editor under it.
    polls = {{200, R"({"status":"wait"})"}};
    QTest::keyClick(findButton, Qt::Key_Space);
    ASSERT_FALSE(findButton->isEnabled());
    EXPECT_EQ(accessibleRole(status), QAccessible::StatusBar);
    QTest::keyClick(findButton, Qt::Key_Tab);
    EXPECT_FALSE(findButton->hasFocus());
}

TEST_F(CounterpartyLookupTest, NewerLookupReplacesTheRunningOne) {
    // Counts the polls of one search by its token. The "?" closes the token, so a longer one
    // starting with the same letters is not counted.
    const auto pollsOf = [this](const QByteArray& token) {
        return std::count_if(peer.requests.cbegin(), peer.requests.cend(), [&](const HttpRequest& r) {
            return r.target.startsWith("/register/search-result/" + token + "?");
        });
    };
    polls = {{200, R"({"status":"wait"})"}};
    typeInto(field("ИНН"), QStringLiteral("7701234567"));
    findButton->click();
    // Two polls show that the first lookup is in its polling loop, and not merely waiting for its
    // token, when the second one replaces it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pollsOf("token1") >= 2; }, 10000)) << "the first one polls";
    search = {200, R"({"t":"token2"})"};
    polls = {{200, kRow}};
    page = {200, "<b>Юридический адрес:</b> г. Омск, ул. Ленина, 2<"};
    // The button is disabled by the running lookup, but Enter in the INN field still starts a new
    // one. The address from Омск tells its result from the default page.
    QTest::keyClick(field("ИНН"), Qt::Key_Enter);
    ASSERT_TRUE(lookupEnded());
    EXPECT_EQ(field("Адрес")->text(), QStringLiteral("г. Омск, ул. Ленина, 2"));
    const auto firstPolls = pollsOf("token1");

    // A lookup at the same pace: by its fourth poll the first one, had it gone on, would have
    // polled again and found this row.
    polls = {{200, R"({"rows":[{"i":"7701234567","c":"ООО «Устаревшее»"}]})"}};
    // SetUp answers this token with "wait" every time, so the probe keeps polling and never takes
    // the outdated row meant to expose the first lookup.
    search = {200, R"({"t":"probe"})"};
    QObject* probe = InnLookup::lookup(
        QStringLiteral("7701234567"), editor, [](const InnLookup::Outcome&) {}, lookupOptions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pollsOf("probe") >= 4; }, 10000));
    // The probe would otherwise go on polling, since its answer never changes.
    delete probe;
    // One more poll is allowed, as a request may already have been on its way when the count was
    // taken.
    EXPECT_LE(pollsOf("token1"), firstPolls + 1) << "the first lookup was abandoned";
    EXPECT_EQ(field("Название")->text(), QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(status->text(), QStringLiteral("Найдено"));
}

} // namespace
