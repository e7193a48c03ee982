// Median render times of the documents. Add a case to benchCases() to measure another document.

#include "documents/ActPDF.h"
#include "documents/DocumentSamples.h"
#include "documents/DocXlsx.h"
#include "documents/InvoicePDF.h"
#include "documents/PDFAudit.h"
#include "documents/Torg12PDF.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Measures how long the documents take to produce and prints a median for each case. benchCases()
// prepares the inputs once and wraps each document in a callable that returns the size of its
// output, so building the samples stays out of the timings. medianMs() calls a case once untimed,
// then times the repeats and reports an empty result on stderr. main() keeps the medians by case
// name, because the closing line divides the audit's time by that of the plain render of 200
// lines.
struct BenchCase {
    const char* name;
    int runs;
    std::function<qsizetype()> run; // returns the output size, so nothing is optimised away
};

// The documents' test invoice, sent.
Invoice sampleInvoice(int lines) {
    Invoice invoice = DocumentSamples::invoice(lines);
    invoice.status = InvoiceStatus::Sent;
    return invoice;
}

// An act of `rows` rows: shipments with a payment each.
QList<Invoice> actInvoices(const Counterparty& cp, int rows) {
    // Each invoice supplies two rows, a shipment and a payment an hour later, hence rows / 2. For
    // 200 rows that is 100 invoices shipped from 1 January to 10 April 2025, inside the period
    // benchCases() asks for; an odd count loses one row.
    QList<Invoice> invoices;
    const QDateTime start(QDate(2025, 1, 1), QTime(12, 0), QTimeZone("Europe/Moscow"));
    for (int i = 0; i < rows / 2; ++i) {
        Invoice invoice = sampleInvoice(1);
        invoice.number = QString::number(i + 1);
        // Has to be the id of the same party that is later passed to ActPDF::render().
        invoice.counterpartyId = cp.id;
        Torg12Data torg;
        torg.date = start.addDays(i);
        invoice.torg12 = torg;
        Payment payment;
        payment.amount = 50;
        payment.date = start.addDays(i).addSecs(3600);
        payment.orderNumber = QString::number(100 + i);
        invoice.payments = QList<Payment>{payment};
        invoices.append(invoice);
    }
    return invoices;
}

// A store of `count` invoices of five lines each, spread over a year.
AppData xlsxData(int count) {
    AppData data;
    data.organization = DocumentSamples::company();
    data.counterparties = {DocumentSamples::buyer()};
    // A named time zone gives the same moments whatever zone the machine is set to.
    const QDateTime start(QDate(2025, 1, 1), QTime(12, 0), QTimeZone("Europe/Moscow"));
    for (int i = 0; i < count; ++i) {
        Invoice invoice = sampleInvoice(5);
        invoice.number = QString::number(i + 1);
        // One invoice every 8 hours 20 minutes, so 1000 of them span about 347 days. The cast to
        // qint64 comes before the multiplication, which would overflow an int from i = 71583 on.
        invoice.date = start.addSecs(qint64(i) * 30000);
        // Read from the stored party, not from a second buyer() call, so the link holds even if
        // each call makes a new id.
        invoice.counterpartyId = data.counterparties.first().id;
        data.invoices.append(invoice);
    }
    return data;
}

// A store of the one invoice, as the audit reads it.
AppData auditData(Invoice invoice) {
    // The invoice is taken by value, so it can be tied to the buyer stored here without touching
    // the caller's copy.
    AppData data;
    data.organization = DocumentSamples::company();
    data.counterparties = {DocumentSamples::buyer()};
    invoice.counterpartyId = data.counterparties.first().id;
    data.invoices = {invoice};
    return data;
}

// Fits a party's requisites, a new text each time so that no layout is reused, into a box 300 pt wide
// and `height` high; returns the size it was set at, in hundredths.
qsizetype fitRequisites(double height) {
    static int run = 0;
    const QString text =
        QStringLiteral(
            "ООО «Торговый дом Северная звезда», ИНН 7801234567, КПП 780101001, 196084, г. Санкт-Петербург, "
            "вн. тер. г. муниципальный округ Московская застава, ул. Заставская, д. 33, литера Б, пом. %1")
            .arg(++run);
    // Multiplying by 100 keeps two decimals through the cast to an integer: a size of 7.25 returns
    // 725. A positive size also keeps medianMs() from reporting an empty output.
    return qsizetype(InvoicePDF::fitText(text, 300, height, 8, InvoicePDF::kTextFloor, false, true).size *
                     100);
}

// The shared inputs are static because the returned callables use them after this function has
// ended, without capturing them. A new case must do the same or capture its data by value, as the
// act does with from and to.
std::vector<BenchCase> benchCases() {
    static const Organization org = DocumentSamples::company();
    static const Counterparty buyer = DocumentSamples::buyer();
    static const AppSettings settings;
    // Each callable owns its invoice through the init capture, which is filled when the case is
    // built and not when it is timed.
    const auto invoiceCase = [](const char* name, int lines, int runs) {
        return BenchCase{name, runs, [invoice = sampleInvoice(lines)] {
                             return InvoicePDF::render(invoice, org, settings, buyer).pdf.size();
                         }};
    };
    static const QList<Invoice> act = actInvoices(buyer, 200);
    const QDateTime from(QDate(2025, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2025, 12, 31), QTime(0, 0));
    static const Invoice torg = sampleInvoice(100);
    static const AppData audited = auditData(sampleInvoice(200));
    static const AppData workbook = xlsxData(1000);
    // Static so that the folder still exists when the workbook case runs; the runs all write to
    // the same path in it, and it is removed at program exit.
    static const QTemporaryDir folder;
    return {
        invoiceCase("invoice, 5 lines (1 page)", 5, 200),
        invoiceCase("invoice, 40 lines (2 pages)", 40, 100),
        invoiceCase("invoice, 200 lines", 200, 20),
        BenchCase{"audit-pdf, invoice of 200 lines", 5,
                  [] {
                      // The audit hands its report to a callback line by line, so the total length
                      // of those lines serves as the output size.
                      qsizetype printed = 0;
                      PDFAudit::run(audited, {}, [&](const QString& line) { printed += line.size(); });
                      return printed;
                  }},
        invoiceCase("invoice, 300 lines", 300, 20),
        BenchCase{"fit, wrapped text that must shrink", 200, [] { return fitRequisites(18); }},
        BenchCase{"fit, wrapped text that fits", 200, [] { return fitRequisites(100); }},
        BenchCase{"act, 200 rows", 20,
                  [from, to] { return ActPDF::render(org, buyer, from, to, act, settings).pdf.size(); }},
        BenchCase{"torg-12, 100 lines (8 pages)", 20,
                  [] { return Torg12PDF::render(torg, org, buyer, settings, std::nullopt).pdf.size(); }},
        BenchCase{"xlsx, 1000 invoices", 10,
                  [] {
                      return qsizetype(DocXlsx::exportTo(workbook.invoices, DocKind::Invoice, workbook,
                                                         folder.filePath(QStringLiteral("bench.xlsx")))
                                           .value());
                  }},
    };
}

// Needs at least one run, as the middle element is read without a check. With an even count it
// takes the upper of the two middle values: for 200 runs, the 101st smallest.
double medianMs(const BenchCase& benchCase) {
    std::vector<double> times;
    benchCase.run(); // warm up fonts and caches
    for (int i = 0; i < benchCase.runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const qsizetype size = benchCase.run();
        // The clock is read before the size check, so printing a warning does not count towards
        // the time.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (size == 0)
            std::fprintf(stderr, "%s: empty output\n", benchCase.name);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::map<std::string, double> medians;
    for (const BenchCase& benchCase : benchCases()) {
        // The ratio below looks its two medians up by exact name, and operator[] would silently
        // insert 0 for an unknown one, so renaming either case means changing that line too.
        medians[benchCase.name] = medianMs(benchCase);
        std::printf("%-32s median %8.2f ms (%d runs)\n", benchCase.name, medians[benchCase.name],
                    benchCase.runs);
    }
    // The audit renders the invoice and reads it back: aim for at most 3 times the render alone.
    std::printf("%-32s %8.2f × the render\n", "audit-pdf / render, 200 lines",
                medians["audit-pdf, invoice of 200 lines"] / medians["invoice, 200 lines"]);
    return 0;
}
