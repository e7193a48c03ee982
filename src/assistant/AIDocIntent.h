#pragma once

// What a rule-read request asks for about existing invoices, and which invoices a waybill request
// acts on.

#include "model/Invoice.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

struct AIDocIntent {
    // TORG-12 waybills for the invoices it names.
    struct Waybill {
        QStringList numbers; // in order of first mention, no repeats
        bool all = false;
        QStringList except;
        std::optional<int> exceptLast;
        std::optional<int> exceptFirst;
        bool useLast = false;
        int lastCount = 1;
        std::optional<QUuid> cpID;

        bool operator==(const Waybill&) const = default;
    };
    // A reconciliation act; the period's first and last day, each may be absent.
    struct Act {
        std::optional<QUuid> cpID;
        std::optional<QDate> from;
        std::optional<QDate> to;

        bool operator==(const Act&) const = default;
    };
    // Invoices or waybills saved as an XLSX workbook.
    struct Export {
        bool waybills = false;
        QStringList numbers;
        bool all = false;
        bool useLast = false;
        int lastCount = 10;
        std::optional<QDate> from; // first day of the period
        std::optional<QDate> to;   // last day, counted whole
        std::optional<QUuid> cpID;

        bool operator==(const Export&) const = default;
    };

    std::variant<Waybill, Act, Export> kind;

    bool operator==(const AIDocIntent&) const = default;
};

// The invoices of a waybill request, each at most once over make, existing and drafts.
struct WaybillPlan {
    QList<Invoice> make;     // not drafts, no TORG-12 data yet
    QList<Invoice> existing; // not drafts, TORG-12 data present
    QList<Invoice> drafts;
    QList<Invoice> excluded; // excepted by the request
    QStringList missing;     // named numbers no invoice carries
};

// The invoices of an export request, and the named numbers not among them.
struct ExportTargets {
    QList<Invoice> list;
    QStringList missing;
};
