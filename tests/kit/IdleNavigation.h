/*
 * Answers navigation calls with empty bodies, and window lookups with nullptr, so a window under
 * test can make them without anything opening.
 */
#pragma once

// A navigation that goes nowhere, for windows tested without the application around them.

#include "kit/Navigation.h"

class IdleNavigation : public Navigation {
public:
    void openEditor(const QUuid&, bool) override {}
    void newInvoice() override {}
    // Null for whatever id is asked, even right after openEditor() with the same id, because no
    // call here keeps any state.
    QWidget* editorWindow(const QUuid&) const override { return nullptr; }
    void closeEditorWithoutAsking(const QUuid&) override {}
    void closeAllEditors() override {}
    void openSettings() override {}
    void showInvoices(const QUuid&) override {}
    void showInvoiceInList(const QUuid&) override {}
    void showWaybills() override {}
    QWidget* sheetWindow(QWidget*) const override { return nullptr; }
    void openAct(QWidget*, const std::optional<QUuid>&, const std::optional<QDateTime>&,
                 const std::optional<QDateTime>&) override {}
    void openTorg12(const QUuid&, QWidget*) override {}
    void exportXlsx(QWidget*, const QList<QUuid>&, DocKind) override {}
};
