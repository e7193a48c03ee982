#pragma once

#include "documents/DrawingKit.h"
#include "model/Invoice.h"

#include <QByteArray>
#include <QDialog>
#include <QTimer>
#include <QUuid>

class PdfPreview;
class PopoverDatePicker;
class QLineEdit;
class QPushButton;
class QTableView;
class Torg12ExtrasModel;

// The TORG-12 note of one invoice: its own number and date, ten texts of the form and seven
// columns per line, stored in the invoice at every change, beside the note as it prints. Every way
// out (its buttons, Escape, the window's close) stores what was typed, an open cell included; the
// first store makes the invoice a waybill.
class Torg12SheetController : public QDialog {
    Q_OBJECT
public:
    // A window-modal sheet over `over`, or a free centred window when it is null; deleted when closed.
    static Torg12SheetController* present(const Invoice& invoice, QWidget* over);

    explicit Torg12SheetController(const QUuid& invoiceID, QWidget* parent = nullptr);

    // "ТОРГ-12_счёт_<number>.pdf" as one plain file-name component.
    static QString suggestedName(const QString& invoiceNumber);
    // The note's name in a printer's queue, with the number it prints: "ТОРГ-12 № 7".
    static QString jobTitle(const Invoice& invoice);

    void closeSheet();
    void savePDF();
    void printPDF();

    // In form order: number, basis, release to, proxy date, proxy number, proxy issued to,
    // operation kind, OKDP, transport number, transport date, appendix.
    QList<QLineEdit*> textFields() const;
    QLineEdit* numberField() const { return m_numberField; }
    PopoverDatePicker* datePicker() const { return m_datePicker; }
    QTableView* extrasTable() const { return m_table; }
    Torg12ExtrasModel* extrasModel() const { return m_model; }
    PdfPreview* preview() const { return m_preview; }
    const QByteArray& lastPDF() const { return m_lastPDF; }
    bool isPreviewPending() const { return m_previewTimer.isActive(); }

    // Every close (the buttons, Escape, the window's close) passes here and stores first.
    void done(int result) override;

protected:
    // Return in a table cell ends that cell's edit; it does not press "Печать…".
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildForm(const std::optional<Invoice>& invoice);
    QWidget* buildTable(const std::optional<Invoice>& invoice);
    QWidget* buildButtons();
    QLineEdit* textField(const QString& placeholder, const QString& text);
    // A cell still being edited gives its text to the model first.
    void finishCellEdit();
    void commit();
    Torg12Data collect(const Invoice& invoice) const;
    void renderPreview();

    const QUuid m_invoiceID;
    QTimer m_previewTimer;
    QByteArray m_lastPDF;
    QList<InvoicePDF::CutText> m_lastCut;
    QLineEdit* m_numberField = nullptr;
    PopoverDatePicker* m_datePicker = nullptr;
    QLineEdit* m_basisField = nullptr;
    QLineEdit* m_releaseToField = nullptr;
    QLineEdit* m_proxyDateField = nullptr;
    QLineEdit* m_proxyNumField = nullptr;
    QLineEdit* m_proxyToField = nullptr;
    QLineEdit* m_operationKindField = nullptr;
    QLineEdit* m_okdpField = nullptr;
    QLineEdit* m_transportNumField = nullptr;
    QLineEdit* m_transportDateField = nullptr;
    QLineEdit* m_appendixField = nullptr;
    QTableView* m_table = nullptr;
    Torg12ExtrasModel* m_model = nullptr;
    PdfPreview* m_preview = nullptr;
};
