// The assistant sheet over the launched main window, against a local model server of ours.

#include "AccessibleEvents.h"
#include "InvoiceEditorFixture.h"
#include "kit/UI.h"
#include "assistant/AudioInput.h"
#include "assistant/Dictation.h"
#include "assistant/PocketSphinxRecognizer.h"
#include "assistant/SpeechRecognizer.h"
#include "SpeechFixtures.h"
#include "OllamaServer.h"
#include "TestSupport.h"
#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "app/SidebarRowButton.h"
#include "app/SidebarViewController.h"
#include "kit/PopoverDatePicker.h"
#include "app/waybills/ActSheetController.h"
#include "app/waybills/Torg12SheetController.h"
#include "app/waybills/WaybillsViewController.h"
#include "assistant/AIHistory.h"
#include "assistant/ui/AISheetController.h"
#include "assistant/ui/StatusLine.h"
#include "documents/XlsxReadBack.h"
#include "model/UserDefaults.h"
#include "settings/ui/EmailSheetController.h"
#include "KeyProbes.h"

#include <QAccessible>
#include <QApplication>
#include <QAudioFormat>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// The setting that holds the name of the chosen model. The tests write it before a sheet opens and
// read it back afterwards.
const QString kModelKey = QStringLiteral("aiModel");

// The answer of Ollama to a request for its models: one name "llama3" gives
// {"models":[{"name":"llama3"}]}.
QByteArray tags(const QStringList& names) {
    QJsonArray models;
    for (const QString& name : names) {
        models.append(QJsonObject{{QStringLiteral("name"), name}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("models"), models}}).toJson(QJsonDocument::Compact);
}

// The answer of Ollama's chat. The content is a JSON string, so a plan given here as JSON text is
// escaped inside it and has to be parsed a second time by the client.
QByteArray chatAnswer(const QString& content) {
    return QJsonDocument(
               QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), content}}}})
        .toJson(QJsonDocument::Compact);
}

QStringList itemTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts.append(box->itemText(i));
    }
    return texts;
}

// Runs the events until `done` holds, for at most 30 s: a busy machine may be slow, never that slow.
// (Qt Test's QTRY macros do not fail a GoogleTest case.)
bool eventually(const std::function<bool()>& done) {
    // Returns as soon as the condition holds and false once the time is up. It fails nothing by
    // itself, so callers wrap it in an assertion.
    return QTest::qWaitFor(done, 30000);
}

// Hidden windows are left out, so a sheet that has closed but is not deleted yet does not count as
// open. The pointers stay owned by whoever made the windows.
template <typename T> QList<T*> topLevels() {
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible()) {
            found.append(typed);
        }
    }
    return found;
}

// Answers each question as the script says, after running what the user does meanwhile.
class MeanwhileDialogs : public ScriptedDialogs {
public:
    int ask(QWidget* parent, const QuestionRequest& request) override {
        // Runs after the caller has put its question and before it gets the answer, which is when
        // a user could change the data behind an open question.
        if (meanwhile) {
            meanwhile();
        }
        return ScriptedDialogs::ask(parent, request);
    }
    std::function<void()> meanwhile;
};

// A recogniser the test speaks through: authorised at once, each recognition's handler kept.
class ScriptedRecognizer : public SpeechRecognizer {
public:
    // The flag belongs to the recogniser and is held by reference, so the task relies on it
    // staying alive. The test keeps a shared pointer to it as well.
    struct Task : SpeechRecognitionTask {
        explicit Task(bool& audioEnded)
            : audioEnded(audioEnded) {}
        void append(const QAudioBuffer&) override {}
        // Only notes that the sound has ended. No last result follows from here, so a test that
        // needs one calls the kept handler itself.
        void endAudio() override { audioEnded = true; }
        void cancel() override {}
        bool& audioEnded;
    };

    void requestAuthorization(std::function<void(SpeechAuthorization)> answer) override {
        // The answer comes from the event loop and not within the call, as a system prompt would.
        // Callers have to wait for it and may stop dictation before it arrives.
        QTimer::singleShot(0, [answer] { answer(SpeechAuthorization::Authorized); });
    }
    bool isAvailable() const override { return true; }
    bool supportsOnDeviceRecognition() const override { return true; }
    std::unique_ptr<SpeechRecognitionTask> recognize(const SpeechRequestOptions&,
                                                     SpeechHandler handler) override {
        // The list grows by one for each recognition begun, so its size counts them and its last
        // element is the current one.
        handlers->append(std::move(handler));
        return std::make_unique<Task>(*audioEnded);
    }

    // Shared, because the recogniser itself is moved into the dictation: a test copies these
    // pointers first and reaches the handlers and the flag through them afterwards.
    std::shared_ptr<QList<SpeechHandler>> handlers = std::make_shared<QList<SpeechHandler>>();
    std::shared_ptr<bool> audioEnded = std::make_shared<bool>(false);
};

class QuietMicrophone : public AudioInput {
public:
    // A valid format, though the tap is dropped and no sound is ever delivered. The words in these
    // tests come from the recogniser's handler alone.
    QAudioFormat format() const override {
        QAudioFormat format;
        format.setSampleRate(16000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        return format;
    }
    void installTap(int, Tap) override {}
    void removeTap() override {}
    std::optional<QString> start() override { return std::nullopt; }
    void stop() override {}
};

// Opens the sheet over a real main window and points it at the local server. The sheet is held by
// a QPointer, which turns null when the sheet is deleted; that is how a test sees that it has
// ended.
class AISheetTest : public InvoiceEditorFixture {
protected:
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        // Settings are kept in the fixture's own folder, so the user's are neither read nor
        // changed. This comes before the address is written, or the address would go to the
        // settings in use until then.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, filePath(QStringLiteral("config")));
        UserDefaults::open()->setValue(QStringLiteral("aiOllamaURL"), server.base());
    }
    void TearDown() override {
        // Deleting is harmless when the sheet has already gone, as the pointer is null then.
        // Sheets and dialogs go before the base class takes down what they stand on.
        delete sheet.data();
        for (QDialog* other : topLevels<QDialog>()) {
            delete other;
        }
        InvoiceEditorFixture::TearDown();
    }

    // The sheet over the main window, once the server has been asked for its models (so that the
    // next answers go to the next requests) and, for a list of several, has listed them. A kept
    // sheet is not deleted when it ends.
    AISheetController* openSheet(const QStringList& models = {QStringLiteral("qwen3.5:2b"),
                                                              QStringLiteral("llama3")},
                                 bool kept = false) {
        // Set before the sheet exists, because the sheet asks for the models as it opens.
        server.answer(200, tags(models));
        // Counted anew for each sheet, as a test may open several against one server whose list of
        // requests keeps growing.
        const qsizetype asked = server.requests().size();
        if (kept) {
            // Made directly instead of through present(), the sheet stays in memory after it ends.
            // The test deletes it, or TearDown does.
            sheet = new AISheetController(*delegate, &window());
            UI::presentSheet(sheet, &window());
        } else {
            sheet = AISheetController::present(&window(), *delegate);
        }
        // The arrival of the request is not enough: the popup is filled only when the answer has
        // been handled. With a single model the popup may already show one entry, the default, so
        // the count proves nothing there.
        EXPECT_TRUE(eventually([&] {
            return server.requests().size() == asked + 1 && sheet->modelPopup()->count() == models.size();
        }));
        return sheet;
    }
    // Types the request and presses "Создать запрос".
    void ask(const QString& request) {
        // The click is handled before this returns, so a refusal that needs no model can be read
        // from the status at once. A request to the model has to be waited for.
        sheet->textView()->setPlainText(request);
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    }
    QString status() const { return sheet->statusLabel()->text(); }
    QStringList historyTexts() const {
        QStringList texts;
        // An entry that led to an invoice ends in its number, as in "сделай накладную для счёта №
        // 032 #32"; one without an invoice is the bare text.
        for (const AIHistory::Entry& entry : AIHistory::load()) {
            texts.append(entry.text +
                         (entry.invoiceNumber ? QStringLiteral(" #") + *entry.invoiceNumber : QString()));
        }
        return texts;
    }
    // Sent stands for an issued invoice here, the opposite of a draft. The id is returned because
    // a copy of the invoice would not show later changes.
    QUuid issued(const QString& number) { return addInvoice(number, InvoiceStatus::Sent); }
    // The sheet has ended: closed and gone once the events ran.
    void expectEnded() {
        // A failed assertion in a helper leaves the helper alone, and the test itself goes on with
        // its next line.
        ASSERT_TRUE(eventually([&] { return sheet.isNull(); }));
    }

    OllamaServer server;
    QPointer<AISheetController> sheet;
};

} // namespace

TEST_F(AISheetTest, SidebarButtonOpensTheSheetOverTheMainWindow) {
    server.answer(200, tags({QStringLiteral("qwen3.5:2b")}));
    SidebarViewController* sidebar = window().split()->sidebar();
    // The assistant is expected to be the first button; the text is asserted next, so a new order
    // of the sidebar fails here and not at the click.
    SidebarRowButton* assistant = sidebar->buttons().first();
    ASSERT_EQ(assistant->text(), QStringLiteral("ИИ"));
    QTest::mouseClick(assistant, Qt::LeftButton);
    const QList<AISheetController*> sheets = topLevels<AISheetController>();
    ASSERT_EQ(sheets.size(), 1);
    // Kept in the member so that expectEnded() and TearDown see a sheet the sidebar made.
    sheet = sheets.first();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("ИИ-ассистент"));
    EXPECT_EQ(sheet->parentWidget(), &window());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->width(), 520);
    // Without a close button in the title bar the sheet is left through its own controls and keys.
    EXPECT_FALSE(sheet->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(sheet->micButton()->text(), QStringLiteral("🎤  Говорить"));
    // With nothing recorded the popup holds its heading alone, without the separator and the
    // command that clears it.
    EXPECT_EQ(itemTexts(sheet->historyPopup()), QStringList{QStringLiteral("История")});
    EXPECT_EQ(sheet->historyPopup()->width(), 150);
    EXPECT_TRUE(sheet->createButton()->isDefault());

    // Escape ends it like "Отмена".
    QTest::keyClick(sheet, Qt::Key_Escape);
    expectEnded();
}

TEST_F(AISheetTest, ModelPopupOffersTheInstalledModels) {
    struct Case {
        const char* name;
        // No value stands for a setting that was never written, which is not the same as a saved
        // name that is no longer installed.
        std::optional<QString> saved;
        QStringList installed;
        QString selected;
    };
    // In the first case the default stands second in the list, so picking the first entry would
    // fail. In the last one neither the saved model nor the default is installed, and the first is
    // left.
    const Case cases[] = {
        {"nothing saved, default installed",
         std::nullopt,
         {QStringLiteral("llama3"), QStringLiteral("qwen3.5:2b")},
         QStringLiteral("qwen3.5:2b")},
        {"saved one installed",
         QStringLiteral("llama3"),
         {QStringLiteral("qwen3.5:2b"), QStringLiteral("llama3")},
         QStringLiteral("llama3")},
        {"saved one missing: the first is taken and saved",
         QStringLiteral("gone:7b"),
         {QStringLiteral("mistral"), QStringLiteral("llama3")},
         QStringLiteral("mistral")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved) {
            UserDefaults::open()->setValue(kModelKey, *c.saved);
        } else {
            UserDefaults::open()->remove(kModelKey);
        }
        openSheet(c.installed);
        EXPECT_EQ(itemTexts(sheet->modelPopup()), c.installed);
        EXPECT_EQ(sheet->modelPopup()->currentText(), c.selected);
        // A reader hears what the list is, and the model chosen as its value.
        QAccessibleInterface* chooser = QAccessible::queryAccessibleInterface(sheet->modelPopup());
        EXPECT_EQ(chooser->text(QAccessible::Name), QStringLiteral("Модель"));
        EXPECT_EQ(chooser->text(QAccessible::Value), c.selected);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->historyPopup())->text(QAccessible::Name),
                  QStringLiteral("Последние запросы"));
        EXPECT_EQ(status(), QString());
        const QVariant saved = UserDefaults::open()->value(kModelKey);
        // With nothing saved, showing the default must not write it: the setting stays absent. A
        // saved "gone:7b" is replaced by "mistral", the model now selected.
        EXPECT_EQ(saved.isValid() ? saved.toString() : QString(), c.saved ? c.selected : QString());
        // Deleted at once, so that the next case opens its sheet with none before it.
        delete sheet.data();
    }

    // Choosing a model saves it.
    openSheet({QStringLiteral("qwen3.5:2b"), QStringLiteral("llama3")});
    sheet->modelPopup()->setCurrentIndex(1);
    // Qt emits activated() for a choice of the user and not for setCurrentIndex(), so the test
    // emits it by hand.
    sheet->modelPopup()->activated(1);
    EXPECT_EQ(UserDefaults::open()->value(kModelKey).toString(), QStringLiteral("llama3"));
}

TEST_F(AISheetTest, StoppedServerKeepsTheSavedModelAndTheRequestFailsWithTheClientsMessage) {
    // Lives to the end of the test, as both the model list and the request go to its port.
    const RefusingPort noServer;
    UserDefaults::open()->setValue(QStringLiteral("aiOllamaURL"),
                                   QStringLiteral("http://127.0.0.1:%1").arg(noServer.number()));
    sheet = AISheetController::present(&window(), *delegate);
    // Read before any event has run: the popup offers the default model at once and does not wait
    // for the server. The same check follows after the failure, which must not empty the list.
    EXPECT_EQ(itemTexts(sheet->modelPopup()), QStringList{QStringLiteral("qwen3.5:2b")});
    ASSERT_TRUE(eventually([&] {
        return status() == QStringLiteral("Ollama не отвечает — выполни: ollama serve");
    })) << status().toStdString();
    EXPECT_EQ(itemTexts(sheet->modelPopup()), QStringList{QStringLiteral("qwen3.5:2b")});

    // The blanks and the line break around the request are dropped in the history but kept in the
    // field, where the user may correct the text and send it again.
    ask(QStringLiteral("  счёт Ромашке на 5 пакетов\n"));
    ASSERT_TRUE(eventually([&] {
        // Only the start is compared, since the rest is the network error's own wording.
        return status().startsWith(QStringLiteral("Не удалось подключиться к Ollama: "));
    })) << status().toStdString();
    EXPECT_EQ(historyTexts(), QStringList{QStringLiteral("счёт Ромашке на 5 пакетов")});
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("  счёт Ромашке на 5 пакетов\n"));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->createButton()->isEnabled());
}

TEST_F(AISheetTest, ModelErrorsAreShownAndRecorded) {
    struct Case {
        int status;
        QByteArray body;
        QString shown;
    };
    // The three answers fail at different stages: the server reports an error, the answer is sound
    // but holds no plan, and the body is no JSON. An empty `shown` marks the last, whose message
    // ends in the parser's wording and is compared by its start.
    const Case cases[] = {
        {503, "сервер занят", QStringLiteral("сервер занят")},
        {200, chatAnswer(QStringLiteral("это не план")),
         QStringLiteral("Модель не распознала позиции — уточни формулировку (например: «сделай "
                        "счёт ООО Ромашка, 50 штук пакета 105х190»)")},
        {200, "<html/>", QString()},
    };
    openSheet();
    // Compared once after all the cases, so an invoice made by any of the failed requests would
    // show.
    const qsizetype invoicesBefore = Store::shared()->data().invoices.size();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // The answer is held until release(), which leaves time to look at the sheet while it
        // waits.
        server.answerOnRelease(c.status, c.body);
        const QString request = QStringLiteral("счёт Ромашке, попытка %1").arg(++n);
        ask(request);
        // One request more than the attempts, because opening the sheet asked for the models: the
        // first attempt is request 2.
        ASSERT_TRUE(eventually([&] { return server.requests().size() == n + 1; }))
            << server.requests().size();
        EXPECT_EQ(server.requests().last().target, "/api/chat");
        EXPECT_EQ(status(), QStringLiteral("Думаю…"));
        EXPECT_TRUE(sheet->isThinking());
        // While the model thinks, a second request, dictation and another model are shut off; the
        // history and the cancel button stay usable.
        EXPECT_FALSE(sheet->createButton()->isEnabled());
        EXPECT_FALSE(sheet->micButton()->isEnabled());
        EXPECT_FALSE(sheet->modelPopup()->isEnabled());
        EXPECT_TRUE(sheet->historyPopup()->isEnabled());
        EXPECT_TRUE(sheet->cancelButton()->isEnabled());
        server.release();
        ASSERT_TRUE(eventually([&] { return !sheet->isThinking(); }));
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(status().startsWith(QStringLiteral("Ответ Ollama не читается: ")))
                << status().toStdString();
        } else {
            EXPECT_EQ(status(), c.shown);
        }
        EXPECT_EQ(historyTexts().first(), request);
        // Item 0 is the heading, so the newest entry is item 1.
        EXPECT_EQ(sheet->historyPopup()->itemText(1), request);
        EXPECT_TRUE(sheet->createButton()->isEnabled());
        EXPECT_TRUE(sheet->micButton()->isEnabled());
        EXPECT_TRUE(sheet->modelPopup()->isEnabled());
        EXPECT_TRUE(sheet->isVisible());
    }
    EXPECT_EQ(Store::shared()->data().invoices.size(), invoicesBefore);
}

// The sheet here outlives its end (it is not deleted on close), so only the end of the request
// keeps its answer from making the invoice.
TEST_F(AISheetTest, EndingTheSheetDuringAModelCallEndsTheRequest) {
    const std::function<void(AISheetController*)> ends[] = {
        [](AISheetController* s) { QTest::mouseClick(s->cancelButton(), Qt::LeftButton); },
        [](AISheetController* s) { QTest::keyClick(s, Qt::Key_Escape); },
    };
    // A copy of all the data, to compare with after each round.
    const AppData before = Store::shared()->data();
    int n = 0;
    for (const auto& end : ends) {
        SCOPED_TRACE(n);
        openSheet({QStringLiteral("qwen3.5:2b"), QStringLiteral("llama3")}, true);
        // A complete plan for a known buyer and product. Were it handled, an invoice would be
        // made, so finding none below proves that the answer was dropped.
        server.answerOnRelease(200,
                               chatAnswer(QStringLiteral(R"({"counterparty":"ООО Ромашка",)"
                                                         R"("items":[{"name":"Пакет 105х190","qty":5}]})")));
        ask(QStringLiteral("счёт Ромашке на 5 пакетов 105х190"));
        // Each round asks for the models and then the chat, and the server counts on across
        // rounds: 2 requests after the first, 4 after the second.
        ASSERT_TRUE(eventually([&] { return server.requests().size() == 2 * (n + 1); }))
            << server.requests().size();
        ASSERT_TRUE(sheet->isThinking());
        end(sheet);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_FALSE(sheet->isThinking());
        // The connection is closed before the answer comes.
        ++n;
        // The count of abandoned connections runs over both rounds too, so it equals the rounds so
        // far.
        ASSERT_TRUE(eventually([&] { return server.abandoned() == n; })) << server.abandoned();
        // The connection is gone, so the released answer cannot reach the sheet.
        server.release();
        // Gives anything still queued the chance to run before the data is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(Store::shared()->data().invoices, before.invoices);
        // A number taken for an invoice that was never made would leave a gap, so the counter is
        // compared as well.
        EXPECT_EQ(Store::shared()->data().settings.nextNumber, before.settings.nextNumber);
        EXPECT_TRUE(topLevels<InvoiceEditorWindowController>().isEmpty());
        EXPECT_TRUE(AIHistory::load().isEmpty());
        delete sheet.data();
    }
}

TEST_F(AISheetTest, EndingTheSheetWhileTheModelsAreListedDropsTheirAnswer) {
    // The list leaves out the default model, so handling it could save llama3 as the choice. The
    // absent setting at the end shows that it was not handled.
    server.answerOnRelease(200, tags({QStringLiteral("llama3")}));
    sheet = AISheetController::present(&window(), *delegate);
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 1; }));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    expectEnded();
    ASSERT_TRUE(eventually([&] { return server.abandoned() == 1; }));
    // The connection is gone, so the released answer cannot reach the sheet.
    server.release();
    QCoreApplication::processEvents();
    EXPECT_FALSE(UserDefaults::open()->contains(kModelKey));
}

TEST_F(AISheetTest, EmptyRequestAsksForOneAndRecordsNothing) {
    openSheet();
    // A request of blanks, a tab and line breaks counts as empty. The sheet answers it itself, so
    // the status is there without waiting.
    ask(QStringLiteral(" \n\t \n"));
    EXPECT_EQ(status(),
              QStringLiteral("Скажи или напиши запрос — счёт, накладную, акт сверки, выгрузку в XLS"));
    EXPECT_TRUE(AIHistory::load().isEmpty());
    EXPECT_EQ(server.requests().size(), 1) << "only the model list";
}

// In the request Return types a new line and Ctrl+Return (or Ctrl+Enter) sends it.
TEST_F(AISheetTest, CtrlReturnSendsTheRequestAndReturnTypesANewLine) {
    openSheet();
    QPlainTextEdit* text = sheet->textView();
    QApplication::setActiveWindow(sheet);
    // A widget gets the focus only in the active window, and activation comes through the event
    // loop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    text->setFocus(Qt::OtherFocusReason);
    const QString before = status();
    // One blank keeps the request empty once trimmed. Sending it brings the sheet's own message at
    // once and needs no answer from the server.
    QTest::keyClicks(text, QStringLiteral(" "));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(text->toPlainText(), QStringLiteral(" \n"));
    EXPECT_EQ(status(), before) << "nothing sent";
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Cleared in each round, or the message of the first key would let the second pass without
        // sending anything.
        sheet->statusLabel()->clear();
        QTest::keyClick(text, key, Qt::ControlModifier);
        EXPECT_EQ(status(),
                  QStringLiteral("Скажи или напиши запрос — счёт, накладную, акт сверки, выгрузку в XLS"));
        EXPECT_EQ(text->toPlainText(), QStringLiteral(" \n")) << "no line typed";
    }
}

TEST_F(AISheetTest, HistoryPopupOffersEntriesAndClearsThem) {
    // Longer than the 48 characters a history entry shows, to see it cut.
    const QString sixty = QString(60, QChar(u'ж'));
    AIHistory::add(QStringLiteral("акт сверки\nс Ромашкой"), std::nullopt);
    AIHistory::add(sixty, std::nullopt);
    AIHistory::add(QStringLiteral("счёт на пакеты"), QStringLiteral("7"));
    openSheet();
    QComboBox* popup = sheet->historyPopup();
    // Entries added last stand first, after the heading. An invoice's number follows an arrow, 60
    // letters become 48 and an ellipsis, and a line break becomes a blank. The empty text at index
    // 4 is the separator, which puts the clearing command at index 5.
    EXPECT_EQ(
        itemTexts(popup),
        (QStringList{QStringLiteral("История"), QStringLiteral("счёт на пакеты → счёт 7"),
                     QString(48, QChar(u'ж')) + QStringLiteral("…"), QStringLiteral("акт сверки с Ромашкой"),
                     QString(), QStringLiteral("Очистить историю")}));
    // The entry is shown on one line, while its tooltip keeps the text as it was written, line
    // break included.
    EXPECT_EQ(popup->itemData(3, Qt::ToolTipRole).toString(), QStringLiteral("акт сверки\nс Ромашкой"));
    // QComboBox marks its separators with this role, so the empty item is told from an entry
    // without text.
    EXPECT_EQ(popup->itemData(4, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("separator"));

    popup->setCurrentIndex(3);
    popup->activated(3);
    // Choosing an entry puts back the whole recorded text and not the shortened one on show; the
    // next choice checks the same for the cut entry.
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("акт сверки\nс Ромашкой"));
    // The popup goes back to its heading, so the same entry can be chosen again.
    EXPECT_EQ(popup->currentIndex(), 0);
    popup->setCurrentIndex(2);
    popup->activated(2);
    EXPECT_EQ(sheet->textView()->toPlainText(), sixty);

    popup->setCurrentIndex(5);
    popup->activated(5);
    EXPECT_EQ(itemTexts(popup), QStringList{QStringLiteral("История")});
    // The setting is removed and not left behind as an empty list.
    EXPECT_FALSE(UserDefaults::open()->contains(QStringLiteral("aiHistory")));
    EXPECT_EQ(popup->currentIndex(), 0);
}

TEST_F(AISheetTest, OneWaybillOpensTheSheetOfAnIssuedInvoiceOnly) {
    addInvoice(QStringLiteral("31"), InvoiceStatus::Draft);
    const QUuid issued32 = issued(QStringLiteral("32"));
    openSheet();
    struct Refusal {
        QString request;
        QString shown;
    };
    // A draft, a number that does not exist, and a count of invoices where a single one has to be
    // named.
    const Refusal refusals[] = {
        {QStringLiteral("накладная для счёта 31"),
         QStringLiteral("Счёт 31 — черновик: сначала выставьте его")},
        {QStringLiteral("накладная для счёта 99"), QStringLiteral("Счёт 99 не найден")},
        {QStringLiteral("накладные для последних 3 счетов"),
         QStringLiteral("Укажи счёт: «для счёта 32», «по всем счетам», «по последнему счёту»")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.request.toStdString());
        ask(r.request);
        EXPECT_EQ(status(), r.shown);
        EXPECT_TRUE(sheet->isVisible());
        // A refused request stays in the field to be corrected, and the check after the loop sees
        // that it is not recorded.
        EXPECT_EQ(sheet->textView()->toPlainText(), r.request);
    }
    EXPECT_TRUE(AIHistory::load().isEmpty());
    EXPECT_TRUE(topLevels<Torg12SheetController>().isEmpty());

    // "032" finds invoice 32, so leading zeros do not matter. The history keeps the words as
    // written and adds the number as the invoice has it.
    ask(QStringLiteral("сделай накладную для счёта № 032"));
    expectEnded();
    const QList<Torg12SheetController*> opened = topLevels<Torg12SheetController>();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0]->windowTitle(), QStringLiteral("Товарная накладная ТОРГ-12 — счёт 32"));
    // Without a parent the new sheet does not go away when the assistant's sheet is deleted.
    EXPECT_EQ(opened[0]->parentWidget(), nullptr);
    EXPECT_EQ(historyTexts(), QStringList{QStringLiteral("сделай накладную для счёта № 032 #32")});
    EXPECT_FALSE(stored(issued32)->torg12) << "the TORG-12 sheet stores only when it closes";
}

TEST_F(AISheetTest, SeveralWaybillsAreConfirmedThenAttachedAndListed) {
    issued(QStringLiteral("5"));
    const QUuid six = issued(QStringLiteral("6"));
    addInvoice(QStringLiteral("7"), InvoiceStatus::Draft);
    const QUuid eight = issued(QStringLiteral("8"));
    // Index 1 is invoice 6, the second one issued above, which now has a waybill of its own.
    Store::shared()->change([&](AppData& data) { data.invoices[1].torg12 = Torg12Data{}; });
    openSheet();

    // Each number stands for another outcome: 5 and 8 can be made, 6 has a waybill, 7 is a draft
    // and 9 does not exist.
    const QString request = QStringLiteral("накладные для счетов 5, 6, 7, 8 и 9");
    // An answer is the index of the button pressed: 1 is the second one, which cancels, and 0 the
    // first, which goes ahead.
    dialogs.answers = {1};
    ask(request);
    ASSERT_EQ(dialogs.questions.size(), 1);
    const QuestionRequest& question = dialogs.questions[0];
    EXPECT_EQ(question.text, QStringLiteral("Создать накладные ТОРГ-12: 2"));
    EXPECT_EQ(question.informativeText, QStringLiteral("Счета: 5, 8.\nНакладная уже есть — не трогаем: 6.\n"
                                                       "Черновики пропускаем: 7.\nНе найдены: 9."));
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Создать 2"), QStringLiteral("Отмена")}));
    // "Отмена" changes nothing and records nothing.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(stored(eight)->torg12);
    EXPECT_TRUE(AIHistory::load().isEmpty());

    dialogs.answers = {0};
    // A second early, so that a date kept without its fraction of a second still passes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ask(request);
    expectEnded();
    for (const QString& number : {QStringLiteral("5"), QStringLiteral("8")}) {
        SCOPED_TRACE(number.toStdString());
        const auto invoice =
            std::find_if(Store::shared()->data().invoices.cbegin(), Store::shared()->data().invoices.cend(),
                         [&](const Invoice& i) { return i.number == number; });
        ASSERT_TRUE(invoice->torg12);
        EXPECT_EQ(invoice->torg12->number, QString());
        EXPECT_GE(*invoice->torg12->date, before);
        EXPECT_TRUE(invoice->torg12->lineExtras.isEmpty());
    }
    // The waybill that was there before is left as it was, without the date a new one gets.
    EXPECT_EQ(stored(six)->torg12, Torg12Data{});
    EXPECT_EQ(historyTexts(), QStringList{request});
    auto* list = qobject_cast<WaybillsViewController*>(window().split()->screen(SidebarSection::Waybills));
    // The sheet leaves the user on the list of waybills, which shows the two new ones and the
    // older one of invoice 6.
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->rows().size(), 3);
}

// The invoices are chosen when the request is read; the user may change them while the question is open.
TEST_F(AISheetTest, ConfirmedWaybillsKeepEditsMadeMeanwhile) {
    MeanwhileDialogs meanwhileDialogs;
    const QUuid one = issued(QStringLiteral("1"));
    const QUuid two = issued(QStringLiteral("2"));
    const QUuid three = issued(QStringLiteral("3"));
    openSheet();
    Torg12Data own;
    own.number = QStringLiteral("Н-5");
    // Each invoice changes in another way while the question is open: the first is edited, the
    // second removed, and the third gets a waybill from elsewhere.
    meanwhileDialogs.meanwhile = [&] {
        Invoice edited = *stored(one);
        edited.note = QStringLiteral("правка в редакторе");
        edited.lines[0].qty = 9;
        Store::shared()->updateInvoice(edited);
        Store::shared()->change([&](AppData& data) {
            data.invoices.removeIf([&](const Invoice& i) { return i.id == two; });
            // Found again by id, since the removal just before has moved the positions.
            for (Invoice& invoice : data.invoices) {
                if (invoice.id == three) {
                    invoice.torg12 = own;
                }
            }
        });
    };
    meanwhileDialogs.answers = {0};
    ask(QStringLiteral("накладные для счетов 1, 2 и 3"));
    ASSERT_EQ(meanwhileDialogs.questions.size(), 1);
    // Three were counted before the changes, though just one of them ends with a new waybill.
    EXPECT_EQ(meanwhileDialogs.questions[0].text, QStringLiteral("Создать накладные ТОРГ-12: 3"));
    expectEnded();

    // The waybill has to be added to the invoice as it is now. Writing back a copy taken when the
    // request was read would lose the note and the quantity of 9.
    const Invoice first = *stored(one);
    EXPECT_EQ(first.note, QStringLiteral("правка в редакторе"));
    EXPECT_EQ(first.lines[0].qty, 9);
    ASSERT_TRUE(first.torg12);
    EXPECT_EQ(first.torg12->number, QString());
    EXPECT_FALSE(stored(two)) << "a removed invoice is not brought back";
    // The waybill numbered Н-5 came while the question was open and must not be replaced by an
    // empty one.
    EXPECT_EQ(stored(three)->torg12, own);
}

TEST_F(AISheetTest, WaybillsRefusedWhenNothingIsLeftToMake) {
    addInvoice(QStringLiteral("1"), InvoiceStatus::Draft);
    addInvoice(QStringLiteral("2"), InvoiceStatus::Draft);
    const QUuid three = issued(QStringLiteral("3"));
    // The last invoice is number 3, so two drafts and one finished waybill leave nothing to make.
    Store::shared()->change([&](AppData& data) { data.invoices.last().torg12 = Torg12Data{}; });
    openSheet();
    struct Case {
        QString request;
        QString shown;
    };
    // The exception leaves drafts only, then a missing number is told before the waybill that
    // exists, and last a draft stands beside an invoice that has its waybill.
    const Case cases[] = {
        {QStringLiteral("накладные по всем счетам кроме 3"),
         QStringLiteral("После «кроме…» не осталось счетов")},
        {QStringLiteral("накладные для счетов 3 и 4"), QStringLiteral("Счета не найдены: 4")},
        {QStringLiteral("накладные для счетов 1 и 3"),
         QStringLiteral("Накладные уже есть по всем найденным счетам")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        ask(c.request);
        EXPECT_EQ(status(), c.shown);
    }
    // With nothing to make the user is not asked at all; the reason goes to the status line.
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_TRUE(AIHistory::load().isEmpty());
    EXPECT_EQ(stored(three)->torg12, Torg12Data{});
}

TEST_F(AISheetTest, ActRequestOpensTheActSheetPreselected) {
    openSheet();
    ask(QStringLiteral("акт сверки с ООО Ромашка за ноябрь 2025"));
    expectEnded();
    const QList<ActSheetController*> acts = topLevels<ActSheetController>();
    ASSERT_EQ(acts.size(), 1);
    EXPECT_EQ(acts[0]->parentWidget(), nullptr);
    ASSERT_TRUE(acts[0]->selectedCP());
    EXPECT_EQ(acts[0]->selectedCP()->id, customerId);
    // The month named becomes its first and last day, here 1 and 30 November.
    EXPECT_EQ(acts[0]->fromPicker()->dateValue().date(), QDate(2025, 11, 1));
    EXPECT_EQ(acts[0]->toPicker()->dateValue().date(), QDate(2025, 11, 30));
    EXPECT_EQ(historyTexts(), QStringList{QStringLiteral("акт сверки с ООО Ромашка за ноябрь 2025")});
}

TEST_F(AISheetTest, ExportIsConfirmedThenSavedAsAWorkbook) {
    issued(QStringLiteral("12"));
    issued(QStringLiteral("14"));
    openSheet();
    struct Refusal {
        QString request;
        QString shown;
    };
    // Neither finds anything to export: both numbers are unknown, and the two invoices that exist
    // have no waybill.
    const Refusal refusals[] = {
        {QStringLiteral("выгрузи счета 40 и 41 в xlsx"), QStringLiteral("Счета не найдены: 40, 41")},
        {QStringLiteral("выгрузи накладные торг-12 за ноябрь"),
         QStringLiteral("Накладных по этому запросу нет — их создают из счетов («накладная для счёта 32»)")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.request.toStdString());
        ask(r.request);
        EXPECT_EQ(status(), r.shown);
    }

    const QString request = QStringLiteral("выгрузи счета 12, 14 и 15 в xlsx");
    dialogs.answers = {1};
    ask(request);
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Выгрузить в XLSX счетов: 2"));
    EXPECT_EQ(
        dialogs.questions[0].informativeText,
        QStringLiteral("Номера: 12, 14.\nНе найдены: 15.\nКаждый документ — отдельным листом файла XLSX."));
    EXPECT_EQ(dialogs.questions[0].buttons,
              (QStringList{QStringLiteral("Выбрать файл…"), QStringLiteral("Отмена")}));
    // Cancelling the question ends the export before a file is asked for, and nothing is recorded.
    EXPECT_TRUE(dialogs.saveRequests.isEmpty());
    EXPECT_TRUE(AIHistory::load().isEmpty());

    // The name is given without an extension; the workbook is read back below with ".xlsx" added
    // to it.
    const QString path = filePath(QStringLiteral("выгрузка"));
    dialogs.answers = {0};
    dialogs.fileAnswers = {path};
    ask(request);
    expectEnded();
    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    const QJsonArray workbook = readWorkbook(path + QStringLiteral(".xlsx"));
    // One sheet for each invoice found, 12 and 14; the missing 15 gets none.
    ASSERT_EQ(workbook.size(), 2);
    EXPECT_EQ(historyTexts(), QStringList{request});
}

TEST_F(AISheetTest, ModelPlanBecomesAStoredDraftOpenedInItsEditor) {
    // This invoice serves two checks: the new one must be numbered 42 after it, and its price of
    // 50 is the last one this buyer paid.
    issued(QStringLiteral("41"));
    // The default model stands second, so the name sent below shows that the selected model is
    // used and not the first of the list.
    openSheet({QStringLiteral("llama3"), QStringLiteral("qwen3.5:2b")});
    const qsizetype before = Store::shared()->data().invoices.size();
    // The plan gives no price, which leaves the sheet to find one, and its note has to arrive as
    // the invoice's comment.
    server.answer(
        200, chatAnswer(QStringLiteral(R"({"counterparty":"ООО Ромашка",)"
                                       R"("items":[{"name":"Пакет 105х190","qty":5}],"note":"срочно"})")));
    const QString request = QStringLiteral("счёт ООО Ромашка на 5 пакетов");
    ask(QStringLiteral("  ") + request + QStringLiteral("\n"));
    expectEnded();
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(sent.value(QStringLiteral("model")).toString(), QStringLiteral("qwen3.5:2b"));

    const QList<Invoice>& invoices = Store::shared()->data().invoices;
    ASSERT_EQ(invoices.size(), before + 1);
    const Invoice made = invoices.last();
    EXPECT_EQ(made.number, QStringLiteral("42"));
    EXPECT_EQ(made.status, InvoiceStatus::Draft);
    EXPECT_EQ(made.counterpartyId, customerId);
    EXPECT_EQ(made.comment, QStringLiteral("срочно"));
    ASSERT_EQ(made.lines.size(), 1);
    EXPECT_EQ(made.lines[0].name, QStringLiteral("Пакет 105х190"));
    EXPECT_EQ(made.lines[0].qty, 5);
    EXPECT_EQ(made.lines[0].price, 50) << "the buyer's last price (invoice 41), not the catalogue's 12.5";
    EXPECT_EQ(historyTexts(), QStringList{request + QStringLiteral(" #42")});

    InvoiceEditorWindowController* editor = delegate->editorWindow(made.id);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(topLevels<EmailSheetController>().isEmpty()) << "the request asks for no e-mail";
    // Closing the editor unchanged keeps the new invoice.
    editor->close();
    // The window is gone only after the events have run, so its end is waited for.
    ASSERT_TRUE(eventually([&] { return !delegate->editorWindow(made.id); }));
    EXPECT_TRUE(stored(made.id));
}

TEST_F(AISheetTest, RequestForEmailOpensTheEmailSheetOnTheEditor) {
    openSheet();
    // The plan says nothing about mail, so the wish to send the invoice can be taken from the
    // words of the request alone.
    server.answer(200,
                  chatAnswer(QStringLiteral(R"({"items":[{"name":"Пакет 105х190","qty":2,"price":15}]})")));
    ask(QStringLiteral("сделай счёт ООО Ромашка на 2 пакета и отправь на почту"));
    expectEnded();
    const Invoice made = Store::shared()->data().invoices.last();
    InvoiceEditorWindowController* editor = delegate->editorWindow(made.id);
    ASSERT_NE(editor, nullptr);
    const QList<EmailSheetController*> mails = topLevels<EmailSheetController>();
    ASSERT_EQ(mails.size(), 1);
    // The mail sheet belongs to the editor of the new invoice and not to the main window or the
    // assistant's sheet.
    EXPECT_EQ(mails[0]->parentWidget(), editor);
    EXPECT_EQ(mails[0]->windowTitle(), QStringLiteral("Отправка счёта по почте — ") + made.number);
}

TEST_F(AISheetTest, InvoiceThatCannotBeBuiltIsShownAndRecorded) {
    openSheet();
    const qsizetype before = Store::shared()->data().invoices.size();
    const qint64 nextNumber = Store::shared()->data().settings.nextNumber;
    // The plan names the product without a size. The 170 in the message can come only from the
    // request, whose "170х250" is checked against the catalogue.
    server.answer(200, chatAnswer(QStringLiteral(R"({"items":[{"name":"Пакет","qty":1}]})")));
    const QString request = QStringLiteral("счёт ООО Ромашка: пакет 170х250 — 300 шт");
    ask(request);
    ASSERT_TRUE(eventually([&] { return !sheet->isThinking(); }));
    EXPECT_EQ(status(), QStringLiteral("В базе нет позиции с размером 170 — уточни название"));
    EXPECT_EQ(historyTexts(), QStringList{request});
    EXPECT_EQ(Store::shared()->data().invoices.size(), before);
    // A request that fails must not use up an invoice number.
    EXPECT_EQ(Store::shared()->data().settings.nextNumber, nextNumber);
    EXPECT_TRUE(sheet->isVisible());
}

// Without a Russian model dictation ends at once with its message.
TEST_F(AISheetTest, DictationWithoutARecogniserEndsWithItsMessage) {
    if (QFileInfo::exists(QStringLiteral("/usr/share/pocketsphinx/model/ru-ru"))) {
        GTEST_SKIP() << "this machine has a Russian speech model";
    }
    openSheet();
    sheet->textView()->setPlainText(QStringLiteral("счёт ООО Ромашка"));
    // The button and the status change with the click itself, before it is known whether speech
    // can be recognised; the failure comes later through the events.
    QTest::mouseClick(sheet->micButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->micButton()->text(), QStringLiteral("⏹  Остановить"));
    EXPECT_EQ(status(), QStringLiteral("Слушаю…"));
    ASSERT_TRUE(eventually([&] {
        return status() ==
               QStringLiteral("Диктовка: Распознавание речи недоступно (нет русского языка в системе)");
    })) << status().toStdString();
    EXPECT_EQ(sheet->micButton()->text(), QStringLiteral("🎤  Говорить"));
    // Failed dictation leaves the typed request as it was.
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("счёт ООО Ромашка"));

    // Stopping before the system answers ends without a message.
    QTest::mouseClick(sheet->micButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->micButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->micButton()->text(), QStringLiteral("🎤  Говорить"));
    EXPECT_EQ(status(), QString());
    // Armed after the system's answer, so it runs once that answer has come.
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 30000));
    EXPECT_EQ(status(), QString());
}

// Each line shown is drawn in its own band of the label, one under the other.
TEST(StatusLineTest, DrawsItsLinesOneUnderTheOther) {
    StatusLine line;
    line.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QFontMetrics metrics(line.font());
    const QString word = QStringLiteral("слово");
    // Wide enough for two words and the blank between them, with two pixels to spare, so six words
    // take three lines whatever the font.
    const int width = metrics.horizontalAdvance(word + QLatin1Char(' ') + word) + 2;
    line.setText(QStringList(6, word).join(QLatin1Char(' ')));
    line.resize(width, line.heightForWidth(width));
    ASSERT_EQ(line.shownLines(width).size(), 3);
    QPalette inked = line.palette();
    // The label is expected to draw in the placeholder colour. Black on white makes its ink
    // countable under any theme.
    inked.setColor(QPalette::PlaceholderText, Qt::black);
    inked.setColor(QPalette::Window, Qt::white);
    line.setPalette(inked);
    const QImage drawn = line.grab().toImage();
    const int spacing = metrics.lineSpacing();
    for (int band = 0; band < 3; ++band) {
        SCOPED_TRACE(band);
        int dark = 0;
        // Band 1 runs from one line spacing to just under two. The height of the image is checked
        // too, as rows outside it cannot be read.
        for (int y = band * spacing; y < (band + 1) * spacing && y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                // Dark means below the middle of the grey scale, so the pale edges of smoothed
                // letters do not count as ink.
                dark += qGray(drawn.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        EXPECT_GT(dark, 0) << "a line drawn in the band";
    }
}

// The sheet's messages are shown whole at its default size: a long one takes more lines, between the
// request and the buttons, and none runs under «Отмена», over the request or off the sheet.
TEST_F(AISheetTest, AMessageIsShownWholeAtTheSheetsDefaultSize) {
    openSheet();
    const QSize size = sheet->size();
    QLabel* line = sheet->statusLabel();
    const QFontMetrics metrics(line->font());
    for (const QString& message :
         {QStringLiteral("Думаю…"),
          QStringLiteral("Диктовка: Распознавание речи недоступно (нет русского языка в системе)"),
          QStringLiteral("Ollama не отвечает — выполни: ollama serve")}) {
        SCOPED_TRACE(message.toStdString());
        // Set on the label directly, because the room for the text is looked at here and not what
        // brings the message up.
        line->setText(message);
        // The new text may need more lines, so the layout is run again and the events handled
        // before anything is measured.
        sheet->layout()->activate();
        QApplication::processEvents();
        EXPECT_EQ(sheet->size(), size) << "the sheet keeps its size";
        const QRect area = line->contentsRect();
        // The height of 1000 is only a generous limit; what counts is the size the wrapped text
        // takes at the label's width.
        const QRect needed = metrics.boundingRect(QRect(0, 0, area.width(), 1000), Qt::TextWordWrap, message);
        EXPECT_LE(needed.width(), area.width());
        EXPECT_LE(needed.height(), area.height()) << "every line of it within the label";
        // All the rectangles are brought into the sheet's coordinates, as positions within
        // different parents cannot be compared.
        const QRect onSheet(line->mapTo(sheet, area.topLeft()), area.size());
        EXPECT_TRUE(sheet->rect().contains(onSheet)) << "on the sheet";
        const QRect cancel(sheet->cancelButton()->mapTo(sheet, QPoint(0, 0)), sheet->cancelButton()->size());
        EXPECT_FALSE(onSheet.intersects(cancel)) << "not under «Отмена»";
        const QRect request(sheet->textView()->mapTo(sheet, QPoint(0, 0)), sheet->textView()->size());
        EXPECT_FALSE(onSheet.intersects(request)) << "not over the request";
        // The extra lines may take room from the request field, but not beyond its minimum height.
        EXPECT_GE(sheet->textView()->height(), sheet->textView()->minimumHeight());
    }
}

// The status line wraps at the blanks and cuts only what its last line cannot hold, at the tail.
TEST(StatusLineTest, WrapsAtTheBlanksAndCutsOnlyPastItsLastLine) {
    StatusLine line;
    // Four different margins, so that mixing up two sides changes a sum: 6 across and 8 down.
    line.setContentsMargins(2, 3, 4, 5);
    const QFontMetrics metrics(line.font());
    const QString word = QStringLiteral("слово");
    const int width = metrics.horizontalAdvance(word + QLatin1Char(' ') + word) + 2;
    const struct {
        const char* name;
        int words;
        QStringList shown;
    } cases[] = {
        {"none", 0, {}},
        {"one line", 2, {QStringLiteral("слово слово")}},
        {"two lines", 3, {QStringLiteral("слово слово"), word}},
        {"three lines, full",
         6,
         {QStringLiteral("слово слово"), QStringLiteral("слово слово"), QStringLiteral("слово слово")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList words;
        for (int i = 0; i < c.words; ++i) {
            words.append(word);
        }
        line.setText(words.join(QLatin1Char(' ')));
        EXPECT_EQ(line.shownLines(width), c.shown);
        // An empty text still takes the height of one line, though it shows none.
        const int lines = std::max<int>(1, int(c.shown.size()));
        const QMargins margins = line.contentsMargins();
        // heightForWidth() gets the outer width, margins included, while shownLines() gets the
        // width of the text. Three lines come to three line spacings and 8.
        EXPECT_EQ(line.heightForWidth(width + margins.left() + margins.right()),
                  lines * metrics.lineSpacing() + margins.top() + margins.bottom());
    }
    EXPECT_EQ(line.minimumSizeHint().height(), metrics.lineSpacing() + 3 + 5) << "room for one line";
    EXPECT_EQ(line.shownLines(0), QStringList()) << "no room, no line";
    // Eight words need four lines and three are the limit, so the last line has to take the four
    // words left over and cut them.
    line.setText(QStringList(8, word).join(QLatin1Char(' ')));
    const QStringList shown = line.shownLines(width);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.mid(0, 2), QStringList(2, QStringLiteral("слово слово")));
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("…"))) << shown.last().toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown.last()), width);
    EXPECT_EQ(line.text(), QStringList(8, word).join(QLatin1Char(' '))) << "the text stays whole";
}

TEST_F(AISheetTest, DictatedWordsFollowTheTypedTextAfterOneBlank) {
    auto recognizer = std::make_unique<ScriptedRecognizer>();
    // Taken before the recogniser is moved into the sheet, as it cannot be reached afterwards.
    const std::shared_ptr<QList<SpeechHandler>> handlers = recognizer->handlers;
    const std::shared_ptr<bool> audioEnded = recognizer->audioEnded;
    server.answer(200, tags({QStringLiteral("qwen3.5:2b")}));
    // Made with a dictation of its own instead of through present(), so the test decides what is
    // heard.
    sheet = new AISheetController(
        *delegate, std::make_unique<Dictation>(std::move(recognizer), std::make_unique<QuietMicrophone>()),
        &window());
    UI::presentSheet(sheet, &window());

    sheet->textView()->setPlainText(QStringLiteral("счёт ООО Ромашка"));
    QTest::mouseClick(sheet->micButton(), Qt::LeftButton);
    // The recognition begins only after the permission has come through the event loop.
    ASSERT_TRUE(eventually([&] { return handlers->size() == 1; })) << handlers->size();
    EXPECT_EQ(status(), QStringLiteral("Слушаю…"));
    // False marks a result that is not final: the next one replaces it, so "пакеты" followed by
    // "пакеты 105х190" does not repeat the word.
    handlers->last()(SpeechResult{QStringLiteral("пакеты"), false}, std::nullopt);
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("счёт ООО Ромашка пакеты"));
    handlers->last()(SpeechResult{QStringLiteral("пакеты 105х190"), true}, std::nullopt);
    ASSERT_EQ(handlers->size(), 2) << "a final stretch is kept and listening goes on";
    handlers->last()(SpeechResult{QStringLiteral("500 штук"), false}, std::nullopt);
    // The final stretch stays, and the words of the new recognition are added after it.
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("счёт ООО Ромашка пакеты 105х190 500 штук"));

    // Stopping: the recogniser's last word ends the dictation and the text stays as recognised.
    QTest::mouseClick(sheet->micButton(), Qt::LeftButton);
    EXPECT_TRUE(*audioEnded);
    EXPECT_EQ(sheet->micButton()->text(), QStringLiteral("🎤  Говорить"));
    EXPECT_EQ(status(), QString());
    // The last word arrives after the stop and repeats what is shown; the text must neither double
    // nor lose it.
    handlers->last()(SpeechResult{QStringLiteral("500 штук"), true}, std::nullopt);
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("счёт ООО Ромашка пакеты 105х190 500 штук"));
    EXPECT_EQ(status(), QString());

    // A text that ends in a blank gets no second one.
    sheet->textView()->setPlainText(QStringLiteral("накладная "));
    QTest::mouseClick(sheet->micButton(), Qt::LeftButton);
    // The third recognition of this test, after the first one and the one that followed its final
    // result.
    ASSERT_TRUE(eventually([&] { return handlers->size() == 3; })) << handlers->size();
    handlers->last()(SpeechResult{QStringLiteral("для счёта 32"), false}, std::nullopt);
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("накладная для счёта 32"));
}

// The on-device engine (Debian's English model standing in for a Russian one) hears a microphone
// playing synthesized speech; the dictated request then goes to the model as a typed one would.
TEST_F(AISheetTest, DictatedSpeechFillsTheRequestThatThenGoesToTheModel) {
    const EnglishModel model;
    ASSERT_TRUE(model.isValid());
    QStringList sound(2, QStringLiteral("quiet"));
    sound += QStringLiteral("one-two-three");
    sound += QStringList(6, QStringLiteral("quiet"));
    auto player = std::make_unique<FixturePlayer>(SpeechFixtures::microphone(sound));
    // The player is moved into the dictation below. This pointer stays valid because the sheet,
    // which owns the dictation, is kept until the test is over.
    const FixturePlayer* microphone = player.get();
    server.answer(200, tags({QStringLiteral("qwen3.5:2b")}));
    sheet = new AISheetController(
        *delegate,
        std::make_unique<Dictation>(std::make_unique<PocketSphinxRecognizer>(QStringList{model.path()}),
                                    std::move(player)),
        &window());
    UI::presentSheet(sheet, &window());
    // The list of models must have been asked for, or the plan set further down would go to that
    // request.
    ASSERT_TRUE(
        eventually([&] { return server.requests().size() == 1 && sheet->modelPopup()->count() == 1; }));

    sheet->textView()->setPlainText(QStringLiteral("счёт ООО Ромашка:"));
    QTest::mouseClick(sheet->micButton(), Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("Слушаю…"));
    QStringList shown;
    // Collects each new text as it appears. The wait also ends when the button no longer offers to
    // stop, so a dictation that failed shows its message at once and not after 30 seconds.
    ASSERT_TRUE(eventually([&] {
        const QString text = sheet->textView()->toPlainText();
        if (shown.isEmpty() || shown.last() != text) {
            shown.append(text);
        }
        return text == QStringLiteral("счёт ООО Ромашка: one two three") ||
               !sheet->micButton()->text().startsWith(u'⏹');
    })) << shown.join(u'\n').toStdString();
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("счёт ООО Ромашка: one two three"))
        << status().toStdString();
    // The typed text alone is the first entry, so more than two mean that something was shown
    // between it and the finished sentence.
    EXPECT_GT(shown.size(), 2) << "the words appear as they are heard\n" << shown.join(u'\n').toStdString();
    for (const QString& text : shown) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("счёт ООО Ромашка:"))) << text.toStdString();
    }
    QTest::mouseClick(sheet->micButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->micButton()->text(), QStringLiteral("🎤  Говорить"));
    // The player goes on counting as playing after its last byte, so this proves that the stop has
    // reached the microphone.
    ASSERT_TRUE(eventually([&] { return !microphone->isPlaying(); }));

    const qsizetype before = Store::shared()->data().invoices.size();
    server.answer(200, chatAnswer(QStringLiteral(
                           R"({"counterparty":"ООО Ромашка","items":[{"name":"Пакет 105х190","qty":3}]})")));
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    // Made here, the sheet is kept when it ends.
    ASSERT_TRUE(eventually([&] { return !sheet->isVisible(); })) << status().toStdString();
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().last().body).object();
    // Writing the parsed request out again gives plain letters, however the client escaped them,
    // so the sentence can be searched for.
    EXPECT_TRUE(QJsonDocument(sent).toJson().contains("счёт ООО Ромашка: one two three"))
        << server.requests().last().body.toStdString();
    ASSERT_EQ(Store::shared()->data().invoices.size(), before + 1);
    const Invoice made = Store::shared()->data().invoices.last();
    EXPECT_EQ(made.counterpartyId, customerId);
    ASSERT_EQ(made.lines.size(), 1);
    // The quantity is that of the plan, as the spoken digits are only text of the request.
    EXPECT_EQ(made.lines[0].qty, 3);
    EXPECT_EQ(historyTexts(), QStringList{QStringLiteral("счёт ООО Ромашка: one two three #") + made.number});
    EXPECT_NE(delegate->editorWindow(made.id), nullptr);
}

TEST_F(AISheetTest, TabInTheRequestMovesOn) {
    expectTabMovesOn(openSheet()->textView());
}

// The editor the plan opens takes the keys from the sheet: the reader hears no stop on the main window's
// «ИИ» on the way.
TEST_F(AISheetTest, TheEditorAPlanOpensTakesTheKeysWithoutAStopOnTheMainWindow) {
    SidebarRowButton* assistant = window().split()->sidebar()->buttons().first();
    // The main window remembers this button and would give it the focus again on becoming active,
    // which is the stop the test looks for.
    assistant->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(eventually([&] { return assistant->hasFocus(); }));
    openSheet();
    server.answer(200,
                  chatAnswer(QStringLiteral(R"({"items":[{"name":"Пакет 105х190","qty":2,"price":15}]})")));
    // Made after the sheet has opened, so that the focus changes of opening it are not among those
    // heard.
    AccessibleEvents heard;
    ask(QStringLiteral("счёт ООО Ромашка на 2 пакета"));
    expectEnded();
    InvoiceEditorWindowController* editor =
        delegate->editorWindow(Store::shared()->data().invoices.last().id);
    ASSERT_NE(editor, nullptr);
    // Activation comes through the events, so all the focus changes on the way are in before they
    // are read.
    ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == editor; }));
    for (const AccessibleEvents::Heard& event : heard.of(QAccessible::Focus)) {
        auto* widget = qobject_cast<QWidget*>(event.object.data());
        // An object that has been deleted since or is no widget gives null and is passed over; the
        // others must not lie in the main window.
        EXPECT_TRUE(!widget || widget->window() != &window())
            << "told focused on the main window: " << event.name.toStdString();
    }
}
