#pragma once

#include "app/invoices/InvoiceEditorEdits.h"
#include "documents/InvoicePDF.h"
#include "model/Counterparty.h"
#include "model/Invoice.h"
#include "model/Item.h"

#include <QBuffer>
#include <QByteArray>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class InvoiceLinesModel;
class Navigation;
class PdfPagesView;
class PopoverDatePicker;
class SearchDropdown;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPlainTextEdit;
class QSpinBox;
class QTableView;
class QPushButton;
class QToolButton;
struct DropdownRow;

// The editor of one invoice: every edit is written to the store at once; closing keeps what is
// stored, puts back the fields this editor changed or removes an untouched new draft. What other
// windows changed meanwhile is theirs and stays.
class InvoiceEditorViewController : public QWidget {
    Q_OBJECT
public:
    InvoiceEditorViewController(Navigation& navigation, const QUuid& invoiceID, bool isNew,
                                QWidget* parent = nullptr);
    ~InvoiceEditorViewController() override;

    static constexpr int kPreviewDelayMs = 250;

    const QUuid& invoiceID() const { return m_invoiceID; }
    bool isNew() const { return m_isNew; }

    // True when the window may close now; asks "Сохранить изменения?" when this editor changed the
    // invoice.
    bool confirmCloseIfNeeded();
    // The next close passes without a question and changes nothing.
    void approveClose() { m_closeApproved = true; }

    // The form's controls; all null in the editor of an invoice that is not stored.
    struct Controls {
        QLineEdit* number = nullptr;
        PopoverDatePicker* date = nullptr;
        QComboBox* status = nullptr;
        QComboBox* vat = nullptr;
        QLabel* pay = nullptr;
        QLabel* termsLabel = nullptr;
        QSpinBox* terms = nullptr;
        QLabel* validLabel = nullptr;
        QSpinBox* valid = nullptr;
        QComboBox* organization = nullptr;
        QLineEdit* counterparty = nullptr;
        QToolButton* counterpartyList = nullptr;
        QPushButton* newCounterparty = nullptr;
        QLineEdit* note = nullptr;
        QLineEdit* comment = nullptr;
        QTableView* lines = nullptr;
        QLineEdit* items = nullptr;
        QToolButton* itemList = nullptr;
        QLabel* totals = nullptr;
        QCheckBox* stamp = nullptr;
        QCheckBox* signature = nullptr;
        QPlainTextEdit* finePrint = nullptr;
        PdfPagesView* preview = nullptr;
        QPushButton* savePDF = nullptr;
    };
    const Controls& controls() const { return m_controls; }
    InvoiceLinesModel* linesModel() const { return m_linesModel; }
    // The pickers' lists; null in the editor of an invoice that is not stored.
    SearchDropdown* counterpartyDropdown() const { return m_cpDrop; }
    SearchDropdown* itemDropdown() const { return m_itemDrop; }
    QPdfDocument* previewDocument() const { return m_previewDocument; }
    bool previewPending() const { return m_previewTimer.isActive(); }
    // The pause after the last edit before the preview is redrawn (kPreviewDelayMs unless set).
    void setPreviewDelay(std::chrono::milliseconds delay) { m_previewTimer.setInterval(delay); }

    // Commands of the buttons.
    void addLine();
    void removeCheckedLines();
    // The chevrons beside the pickers: open the list, or close it when it is shown.
    void toggleCPDrop();
    void toggleItemDrop();
    // "Новый…": the counterparty editor; once it has saved, the picker offers the new counterparty
    // (the invoice keeps its own).
    void newCounterparty();
    void savePDF();
    void saveXLS();
    void openInViewer();
    void printPDF();
    void duplicateInvoice();
    void deleteInvoice();

    // The window opens with the keyboard in «Номер».
    void focusFirstField();
    // Return that no control took presses «Сохранить PDF», unless the focus is in a text field or
    // a picker's list is shown; true when it did.
    bool pressDefaultButton();

    // The invoice as the renderer draws it, with the texts it cut; no PDF when it is not stored.
    InvoicePDF::RenderedInvoice currentRender() const;
    QByteArray currentPDFData() const;
    void autosizeLineColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<Invoice> invoice() const;
    // Reads the stored invoice, applies the edit, stores it, re-arms the preview, redraws the totals.
    void writeBack(const std::function<void(Invoice&)>& edit);
    void removeFromStore();
    void promoteToSent();

    void buildForm(const Invoice& invoice);
    QWidget* documentGroup(const Invoice& invoice);
    QWidget* buyerGroup(const Invoice& invoice);
    QWidget* linesGroup();
    QWidget* overlaysGroup(const Invoice& invoice);
    QWidget* finePrintGroup(const Invoice& invoice);
    QWidget* commandRow();
    QWidget* previewColumn();

    void commitDate(const QDateTime& value);
    void commitStatus();
    void commitVat();
    void commitTerms();
    void commitValidDays();
    void commitCP();
    void commitOrg();
    void commitOverlays();

    QList<DropdownRow> cpRows(const QList<Counterparty>& list);
    QList<DropdownRow> itemRows(const QList<Item>& items);
    void cpTextEdited();
    void itemsTextEdited();
    void pickCounterparty(const Counterparty& counterparty);
    void addLineFrom(const Item& item);

    void updateTotals();
    void refreshPayments();
    void rebuildCPList(const std::optional<QUuid>& selected);
    void rebuildOrgPopup(const std::optional<QUuid>& selected);
    void syncStatusFromStore();

    void schedulePreview();
    void showPreview();

    Navigation& m_navigation;
    const QUuid m_invoiceID;
    const bool m_isNew;
    // False in the editor of an invoice that was not stored when it opened.
    const bool m_opened;
    InvoiceEditorEdits m_edits;
    bool m_closeApproved = false;
    Controls m_controls;
    InvoiceLinesModel* m_linesModel = nullptr;
    QList<Counterparty> m_cpList;
    SearchDropdown* m_cpDrop = nullptr;
    SearchDropdown* m_itemDrop = nullptr;

    QTimer m_previewTimer;
    // The preview's document reads from this buffer: both live as long as the editor.
    QByteArray m_previewBytes;
    QBuffer m_previewBuffer;
    QPdfDocument* m_previewDocument = nullptr;
};
