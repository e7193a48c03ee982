#pragma once

#include "assistant/AIDocIntent.h"
#include "assistant/AIHistory.h"
#include "assistant/Dictation.h"
#include "assistant/Ollama.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class Navigation;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class StatusLine;
struct Invoice;

namespace AISheetTexts {
struct Confirmation;
}

// "ИИ-ассистент": a typed request about existing invoices is carried out by the rules (TORG-12
// notes, the reconciliation act, an XLSX export); any other request is planned by the local model
// and becomes a new draft invoice, opened in its editor. Requests carried out, and those the model
// failed, enter the history the sheet offers again.
class AISheetController : public QDialog {
    Q_OBJECT
public:
    // A window-modal sheet over `over`'s window, or a free centred window when it is null; deleted
    // when it ends. What it opens, it opens through `navigation`.
    static AISheetController* present(QWidget* over, Navigation& navigation);

    // With the dictation this system ships.
    explicit AISheetController(Navigation& navigation, QWidget* parent = nullptr);
    AISheetController(Navigation& navigation, std::unique_ptr<Dictation> dictation, QWidget* parent);

    void modelChosen();
    // `index` in the history pop-up: 0 its title, then the entries, a separator and the clearing item.
    void historyChosen(int index);
    // Starts dictation into the request, or stops it.
    void toggleMic();
    void create();
    // Every end of the sheet ("Отмена", Escape, the window's close, a request carried out) passes
    // here; a model call still waiting ends with it, so its answer changes nothing.
    void done(int result) override;

    QPlainTextEdit* textView() const { return m_textView; }
    QPushButton* micButton() const { return m_micBtn; }
    QComboBox* modelPopup() const { return m_modelPopup; }
    QComboBox* historyPopup() const { return m_historyPopup; }
    StatusLine* statusLabel() const { return m_statusLabel; }
    QPushButton* cancelButton() const { return m_cancelBtn; }
    QPushButton* createButton() const { return m_createBtn; }
    // A model call is waiting for its answer.
    bool isThinking() const { return m_call != nullptr; }

private:
    QWidget* buildControls();
    QWidget* buildButtons();
    void loadModels();
    void rebuildHistory();
    // An error is said as one to a screen reader, besides the line's colour.
    void showStatus(const QString& text, bool error = false);
    void record(const QString& request, const std::optional<QString>& invoiceNumber);
    bool confirmed(const AISheetTexts::Confirmation& confirmation);

    void openAct(const AIDocIntent::Act& act, const QString& request);
    void makeWaybills(const AIDocIntent::Waybill& w, const QString& request);
    void openOneWaybill(const WaybillPlan& plan, const QString& request);
    void makeSeveralWaybills(const AIDocIntent::Waybill& w, const WaybillPlan& plan, const QString& request);
    void exportXls(const AIDocIntent::Export& e, const QString& request);

    void askModel(const QString& request);
    void planArrived(const Result<Ollama::AIPlan, AIError>& answer, const QString& request);
    void setThinking(bool thinking);
    void endCall();
    void openInvoice(const Invoice& invoice, const QString& request);
    void showMicOff();

    Navigation& m_navigation;
    const std::unique_ptr<Dictation> m_dictation;
    bool m_micOn = false;
    QString m_dictationBase; // the request as it stood when dictation began, with a separating blank
    // The receiver of the answer of the model call in flight; gone when there is none.
    QPointer<QObject> m_call;
    QList<AIHistory::Entry> m_history; // as the history pop-up shows them
    QPlainTextEdit* m_textView = nullptr;
    QPushButton* m_micBtn = nullptr;
    QComboBox* m_modelPopup = nullptr;
    QComboBox* m_historyPopup = nullptr;
    StatusLine* m_statusLabel = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QPushButton* m_createBtn = nullptr;
};
