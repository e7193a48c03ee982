/*
 * Names the import window's pages and titles them; the window casts tab bar indexes to these
 * values, so the enumerator order and the count must agree.
 */
#pragma once

#include <QString>

// The tabs of the bank-import window, in their order.
enum class BankImportTab { Payments, Expenses, Recon };

inline constexpr int kBankImportTabCount = 3;

inline QString bankImportTabTitle(BankImportTab tab) {
    switch (tab) {
    case BankImportTab::Payments:
        return QStringLiteral("Поступления");
    case BankImportTab::Expenses:
        return QStringLiteral("Расходы");
    case BankImportTab::Recon:
        return QStringLiteral("Сверка");
    }
    return {};
}
