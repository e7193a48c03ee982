#pragma once

// Why a statement file gives nothing to import.

#include <QString>

namespace BankStatementImport {

struct BankError {
    enum class Kind { Unreadable, ForeignStatement };

    Kind kind = Kind::Unreadable;
    // Shown to the user as it stands.
    QString message;

    // The file cannot be read or decoded.
    static BankError unreadable(const QString& path) {
        return {Kind::Unreadable, QStringLiteral("Не удалось прочитать файл: ") + path};
    }
    // None of the statement's accounts is an account of our organisations.
    static BankError foreignStatement() {
        return {Kind::ForeignStatement,
                QStringLiteral("В выписке не найдено ни одного расчётного счёта, совпадающего с реквизитами "
                               "организаций")};
    }

    bool operator==(const BankError&) const = default;
};

} // namespace BankStatementImport
