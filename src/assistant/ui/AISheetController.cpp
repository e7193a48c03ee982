/*
 * Runs the assistant's sheet, where a request is typed, dictated or picked from the history and
 * then carried out. create() first lets AIDocIntents look for a waybill, an act or an export in
 * the text; when it finds none, askModel() sends the text to Ollama and planArrived() makes an
 * invoice of the answer. While the answer is awaited, setThinking() locks the controls that could
 * start another request, and m_call stands as the receiver. endCall() retires that receiver once
 * the answer is there, and done() deletes it if the sheet closes earlier.
 */
#include "assistant/ui/AISheetController.h"

#include "kit/Accessibility.h"
#include "kit/Dialogs.h"
#include "kit/Navigation.h"
#include "kit/UI.h"
#include "assistant/AIDocIntents.h"
#include "assistant/AIInvoiceFromPlan.h"
#include "assistant/ui/AISheetTexts.h"
#include "assistant/ui/StatusLine.h"
#include "model/Store.h"
#include "bank/ui/SystemColors.h"
#include "model/UserDefaults.h"
#include "settings/ui/EmailSheetController.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <variant>

namespace {

const QString kModelKey = QStringLiteral("aiModel");
const QString kMicTitle = QStringLiteral("🎤  Говорить");
const QString kMicStopTitle = QStringLiteral("⏹  Остановить");

constexpr int kSheetWidth = 520;
constexpr int kSheetHeight = 260;
constexpr int kHintWidth = 488;

// An invalid value means nothing was stored under the key, and the default model stands in.
QString savedModel() {
    const QVariant stored = UserDefaults::open()->value(kModelKey);
    return stored.isValid() ? stored.toString() : Ollama::defaultModel;
}

void saveModel(const QString& model) {
    UserDefaults::open()->setValue(kModelKey, model);
}

QHBoxLayout* row(QWidget* container) {
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return layout;
}

} // namespace

// The sheet deletes itself after closing, so the returned pointer must not be relied on beyond
// that. With a null `over` it has no parent window.
AISheetController* AISheetController::present(QWidget* over, Navigation& navigation) {
    auto* sheet = new AISheetController(navigation, over ? over->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    UI::presentSheet(sheet, sheet->parentWidget());
    return sheet;
}

AISheetController::AISheetController(Navigation& navigation, QWidget* parent)
    : AISheetController(navigation, std::make_unique<Dictation>(), parent) {}

AISheetController::AISheetController(Navigation& navigation, std::unique_ptr<Dictation> dictation,
                                     QWidget* parent)
    : QDialog(parent)
    , m_navigation(navigation)
    , m_dictation(std::move(dictation)) {
    // Titled only: no close, minimise or resize buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("ИИ-ассистент"));

    QLabel* hint =
        UI::hint(QStringLiteral(
                     "Скажите или напишите, что нужно, — программа всё сделает: счёт, накладная, акт сверки"),
                 2, kHintWidth);
    m_textView = new QPlainTextEdit;
    // Tab moves on to the next control instead of typing a tab character.
    m_textView->setTabChangesFocus(true);
    m_textView->setAccessibleName(QStringLiteral("Запрос"));
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setMinimumHeight(84);

    QWidget* stack =
        UI::vstack({hint, m_textView, buildControls(), buildButtons()}, 12, QMargins(24, 20, 24, 20));
    // The request takes the height the other rows leave, not the column's closing stretch.
    auto* column = static_cast<QBoxLayout*>(stack->layout());
    column->setStretchFactor(m_textView, 1);
    column->setStretch(column->count() - 1, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    // The height grows past 260 when the rows need more: a minimum of 300 gives 300. The size is
    // fixed, so this has to come after all the rows are in place.
    setFixedSize(kSheetWidth, std::max(kSheetHeight, stack->minimumSizeHint().height()));

    // Both calls fill pop-ups made in buildControls(), and the answer to loadModels() writes to
    // the status line from buildButtons(), so they come after the layout is built.
    rebuildHistory();
    loadModels();
}

QWidget* AISheetController::buildControls() {
    m_micBtn = new QPushButton(kMicTitle);
    // Qt makes push buttons in a dialog auto-default; with the focus, this one would otherwise
    // become the default button in place of m_createBtn.
    m_micBtn->setAutoDefault(false);
    connect(m_micBtn, &QPushButton::clicked, this, &AISheetController::toggleMic);

    m_historyPopup = new QComboBox;
    m_historyPopup->setFixedWidth(150);
    m_historyPopup->setToolTip(QStringLiteral("Последние запросы ИИ — выбор подставляет текст"));
    // Neither pop-up has a label beside it: a reader is told what it is, not only its entry.
    m_historyPopup->setAccessibleName(QStringLiteral("Последние запросы"));
    // activated comes from the user's choice alone, so the setCurrentIndex() calls in
    // rebuildHistory() and historyChosen() do not lead back here.
    connect(m_historyPopup, &QComboBox::activated, this, &AISheetController::historyChosen);

    m_modelPopup = new QComboBox;
    m_modelPopup->setMinimumWidth(170);
    m_modelPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_modelPopup->setToolTip(QStringLiteral("Локальные модели Ollama (ollama list)"));
    m_modelPopup->setAccessibleName(QStringLiteral("Модель"));
    // For the same reason, refilling the list in loadModels() does not overwrite the saved model
    // through modelChosen().
    connect(m_modelPopup, &QComboBox::activated, this, &AISheetController::modelChosen);

    auto* controls = new QWidget;
    QHBoxLayout* layout = row(controls);
    layout->addWidget(m_micBtn);
    layout->addWidget(m_historyPopup);
    layout->addStretch(1);
    layout->addWidget(m_modelPopup);
    return controls;
}

QWidget* AISheetController::buildButtons() {
    m_statusLabel = new StatusLine;
    Accessibility::announceChanges(m_statusLabel);

    m_cancelBtn = new QPushButton(QStringLiteral("Отмена"));
    m_cancelBtn->setAutoDefault(false);
    // reject() ends in the virtual done(), so cancelling also stops the dictation and drops a
    // request under way.
    connect(m_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    m_createBtn = new QPushButton(QStringLiteral("Создать запрос"));
    m_createBtn->setDefault(true);
    connect(m_createBtn, &QPushButton::clicked, this, &AISheetController::create);
    // Return types a new line in the request; Ctrl+Return sends it from anywhere in the sheet.
    auto* send = new QShortcut(this);
    // Key_Return is the main key and Key_Enter the one on the keypad; Qt tells them apart.
    send->setKeys({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(send, &QShortcut::activated, m_createBtn, [this] {
        // The button is disabled while an answer is awaited, so the shortcut cannot start a second
        // request either.
        if (m_createBtn->isEnabled()) {
            m_createBtn->click();
        }
    });
    m_createBtn->setToolTip(QStringLiteral("Ctrl+Enter"));

    auto* buttons = new QWidget;
    QHBoxLayout* layout = row(buttons);
    layout->addWidget(m_statusLabel, 1);
    layout->addWidget(m_cancelBtn);
    layout->addWidget(m_createBtn);
    return buttons;
}

// The saved model at once; the installed ones once the server answers.
void AISheetController::loadModels() {
    m_modelPopup->clear();
    m_modelPopup->addItem(savedModel());
    m_modelPopup->setCurrentIndex(0);
    Ollama::models(this, [this](const Result<QStringList, AIError>& models) {
        // An empty list is treated like a failed call. The pop-up then keeps the saved model, so a
        // request can still be tried with it.
        if (!models || models.value().isEmpty()) {
            showStatus(QStringLiteral("Ollama не отвечает — выполни: ollama serve"), true);
            return;
        }
        const QString saved = savedModel();
        m_modelPopup->clear();
        m_modelPopup->addItems(models.value());
        // With "b" saved and "a", "b", "c" installed, index 1 is selected. A saved model that is
        // no longer installed gives way to the first of the list, which is saved explicitly
        // because setCurrentIndex() does not emit activated.
        if (const qsizetype index = models.value().indexOf(saved); index >= 0) {
            m_modelPopup->setCurrentIndex(int(index));
        } else {
            m_modelPopup->setCurrentIndex(0);
            saveModel(models.value().first());
        }
        showStatus({});
    });
}

void AISheetController::modelChosen() {
    if (m_modelPopup->currentIndex() >= 0) {
        saveModel(m_modelPopup->currentText());
    }
}

// historyChosen() depends on the places given here: 0 is the title, 1 to n the entries, n + 1 the
// separator and n + 2 the clearing command. With three entries, the separator is at 4 and the
// command at 5. An empty history leaves the title alone.
void AISheetController::rebuildHistory() {
    m_history = AIHistory::load();
    m_historyPopup->clear();
    m_historyPopup->addItem(QStringLiteral("История"));
    for (const AIHistory::Entry& entry : m_history) {
        m_historyPopup->addItem(AISheetTexts::historyTitle(entry));
        m_historyPopup->setItemData(m_historyPopup->count() - 1, entry.text, Qt::ToolTipRole);
    }
    if (!m_history.isEmpty()) {
        m_historyPopup->insertSeparator(m_historyPopup->count());
        m_historyPopup->addItem(QStringLiteral("Очистить историю"));
    }
    m_historyPopup->setCurrentIndex(0);
}

void AISheetController::historyChosen(int index) {
    const qsizetype n = m_history.size();
    // The title takes place 0, so entry 1 of the pop-up is m_history.at(0).
    if (index >= 1 && index <= n) {
        m_textView->setPlainText(m_history.at(index - 1).text);
    } else if (n > 0 && index == n + 2) {
        AIHistory::clear();
        rebuildHistory();
    }
    // The pop-up serves as a menu: after a choice it shows its title again, not the entry taken.
    m_historyPopup->setCurrentIndex(0);
}

// The error mark is set anew with each text, so an ordinary status also lifts the mark of an
// earlier error. An empty text clears the line.
void AISheetController::showStatus(const QString& text, bool error) {
    Accessibility::setError(m_statusLabel, error);
    m_statusLabel->setText(text);
}

// `invoiceNumber` is nullopt when the request led to no invoice, as after a failed answer. The
// pop-up is rebuilt so that it matches the stored history.
void AISheetController::record(const QString& request, const std::optional<QString>& invoiceNumber) {
    AIHistory::add(request, invoiceNumber);
    rebuildHistory();
}

bool AISheetController::confirmed(const AISheetTexts::Confirmation& confirmation) {
    QuestionRequest question;
    question.title = confirmation.text;
    question.text = confirmation.text;
    question.informativeText = confirmation.informativeText;
    // The answer is a button's place in this list: 0 confirms, 1 cancels. Escape is tied to 1, so
    // it counts as a refusal.
    question.buttons = {confirmation.confirmButton, QStringLiteral("Отмена")};
    question.escapeButton = 1;
    // A confirmed document ends the sheet; the window under it takes the keys.
    question.goingOn = {0};
    return Dialogs::current().ask(this, question) == 0;
}

void AISheetController::create() {
    m_dictation->stop();
    showMicOff();
    // A copy is taken, and it travels with the request: the text field stays editable while the
    // model thinks, and the history must get what was sent. Text of spaces and line breaks alone
    // counts as empty.
    const QString request = m_textView->toPlainText().trimmed();
    if (request.isEmpty()) {
        showStatus(QStringLiteral("Скажи или напиши запрос — счёт, накладную, акт сверки, выгрузку в XLS"));
        return;
    }
    const Store& store = *Store::shared();
    const std::optional<AIDocIntent> intent =
        AIDocIntents::detect(request, store.data().counterparties, QDate::currentDate());
    if (!intent) {
        askModel(request);
        return;
    }
    if (const auto* waybill = std::get_if<AIDocIntent::Waybill>(&intent->kind)) {
        makeWaybills(*waybill, request);
    } else if (const auto* act = std::get_if<AIDocIntent::Act>(&intent->kind)) {
        openAct(*act, request);
    } else {
        // Reached on the assumption that Export is the one kind left. If the variant gains another
        // alternative, it needs a branch above, or std::get throws std::bad_variant_access here.
        exportXls(std::get<AIDocIntent::Export>(intent->kind), request);
    }
}

void AISheetController::askModel(const QString& request) {
    if (m_modelPopup->currentIndex() < 0) {
        return;
    }
    const QString model = m_modelPopup->currentText();
    // Locked before the call, so that one request runs at a time: a second would overwrite m_call,
    // and done() could no longer drop the first.
    setThinking(true);
    showStatus(QStringLiteral("Думаю…"));
    // A receiver separate from the sheet lets done() drop the request at once, while the sheet
    // itself may live a little longer.
    m_call = new QObject(this);
    Ollama::plan(
        Store::shared()->data(), request, model, m_call,
        [this, request](const Result<Ollama::AIPlan, AIError>& answer) { planArrived(answer, request); });
}

void AISheetController::planArrived(const Result<Ollama::AIPlan, AIError>& answer, const QString& request) {
    // Has to come first: openInvoice() ends the sheet, and done() would delete the receiver whose
    // answer is still being handled if m_call pointed to it.
    endCall();
    // A failed answer is carried over as a failed invoice, so both kinds of error are recorded and
    // shown by the same branch below.
    const Result<Invoice, AIError> made =
        answer ? AIInvoiceFromPlan::makeInvoice(*Store::shared(), answer.value(), request)
               : Result<Invoice, AIError>(answer.error());
    if (made) {
        openInvoice(made.value(), request);
    } else {
        record(request, std::nullopt);
        showStatus(made.error().message(), true);
    }
    // After success this still touches the buttons of a sheet that has ended. That works because
    // WA_DeleteOnClose deletes through deleteLater(), not inside the close.
    setThinking(false);
}

// Closing the editor unchanged keeps the invoice: it is opened as an existing one.
void AISheetController::openInvoice(const Invoice& invoice, const QString& request) {
    // The invoice must be in the store before openEditor(), which is given just its id.
    Store::shared()->change([&](AppData& data) { data.invoices.append(invoice); });
    record(request, invoice.number);
    // The editor first, so the keys go from the sheet straight to it.
    m_navigation.openEditor(invoice.id, false);
    UI::acceptHandingKeysOn(this);
    // The request's own words decide about the e-mail. Its sheet goes over the editor, since this
    // one is ending; without an editor window it is not shown.
    if (AIInvoiceFromPlan::wantsEmail(request)) {
        if (QWidget* editor = m_navigation.editorWindow(invoice.id)) {
            EmailSheetController::present(invoice, editor);
        }
    }
}

void AISheetController::toggleMic() {
    if (m_micOn) {
        m_micOn = false;
        m_dictation->stop();
        showMicOff();
        showStatus({});
        return;
    }
    m_micOn = true;
    // The text from before the dictation stays fixed while results replace each other after it.
    // With «Счёт» in the field the base is «Счёт » with a space, and the results «на» and «на
    // пять» leave «Счёт на пять», not «Счёт на на пять».
    m_dictationBase = m_textView->toPlainText();
    if (!m_dictationBase.isEmpty() && !m_dictationBase.endsWith(QLatin1Char(' '))) {
        m_dictationBase += QLatin1Char(' ');
    }
    m_micBtn->setText(kMicStopTitle);
    QPalette red = m_micBtn->palette();
    red.setColor(QPalette::ButtonText, SystemColors::red());
    m_micBtn->setPalette(red);
    showStatus(QStringLiteral("Слушаю…"));
    // The handlers hold a guarded pointer: one that is called after the sheet is destroyed finds
    // null and does nothing.
    const QPointer<AISheetController> self(this);
    m_dictation->start(
        [self](const QString& text, bool) {
            if (self) {
                self->m_textView->setPlainText(self->m_dictationBase + text);
            }
        },
        [self](const std::optional<DictationError>& error) {
            if (!self) {
                return;
            }
            // The dictation may end by itself, without a click on the button, so the state is
            // reset here as well. Without an error the empty text takes «Слушаю…» away.
            self->m_micOn = false;
            self->showMicOff();
            self->showStatus(error ? QStringLiteral("Диктовка: ") + error->message() : QString(),
                             error.has_value());
        });
}

void AISheetController::showMicOff() {
    m_micBtn->setText(kMicTitle);
    // A default palette drops the red set in toggleMic() and lets the button inherit its colours
    // again.
    m_micBtn->setPalette(QPalette());
}

// The text field and «Отмена» are left enabled, so a slow answer can be abandoned by closing the
// sheet.
void AISheetController::setThinking(bool thinking) {
    m_createBtn->setEnabled(!thinking);
    m_micBtn->setEnabled(!thinking);
    m_modelPopup->setEnabled(!thinking);
}

// Called from within the call's own answer, so its receiver goes once that answer is handled.
void AISheetController::endCall() {
    if (m_call) {
        m_call->deleteLater();
        // The object lives on until the event loop deletes it; with the pointer cleared, done()
        // leaves it alone.
        m_call = nullptr;
    }
}

// accept() and reject() both pass through here, which makes it the place for what has to stop with
// the sheet.
void AISheetController::done(int result) {
    m_dictation->stop();
    if (m_call) {
        // The answer's receiver goes, and its request with it: nothing is reported.
        delete m_call.data();
    }
    // Comes last, since it hides the sheet and, with WA_DeleteOnClose, schedules its deletion.
    QDialog::done(result);
}
