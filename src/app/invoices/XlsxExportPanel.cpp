/*
 * Takes a list of invoices to a workbook on disk: the save panel gives the path, the exporter
 * writes there from the shared store's data, and the folder opens only after a successful write.
 */
#include "app/invoices/XlsxExportPanel.h"

#include "app/invoices/InvoiceFileNames.h"
#include "kit/Dialogs.h"
#include "kit/UI.h"
#include "model/Store.h"

#include <QFileInfo>
#include <QUrl>

namespace XlsxExportPanel {

int run(QWidget* parent, const QList<Invoice>& invoices, DocKind kind) {
    if (invoices.isEmpty()) {
        return 0;
    }
    const std::optional<QString> path =
        UI::savePanelXLS(parent, InvoiceFileNames::safeComponent(DocXlsx::suggestedFileName(invoices, kind)));
    if (!path) {
        return 0;
    }
    const auto written = DocXlsx::exportTo(invoices, kind, Store::shared()->data(), *path);
    if (!written) {
        const QString title = QStringLiteral("Не удалось сохранить XLSX");
        Dialogs::current().showMessage(parent, {QMessageBox::Warning, title, title, written.error().message});
        return 0;
    }
    // absolutePath drops the file name, so the folder opens and not the workbook.
    Dialogs::current().openUrl(QUrl::fromLocalFile(QFileInfo(*path).absolutePath()));
    return written.value();
}

} // namespace XlsxExportPanel
