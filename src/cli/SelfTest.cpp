/*
 * Builds fixture documents in memory and writes them as PDFs, the printed text serving as the log.
 * The entry point chooses the invoice path, and the folder of that path receives the other files
 * too. One sample invoice feeds the plain invoice, the act, the version with stamp and signature,
 * and the long version. Each rendered document passes through one report object, which remembers a
 * failed write while the later documents still get their turn; that memory becomes the exit
 * status.
 */
#include "cli/SelfTest.h"

#include "cli/CommandLine.h"
#include "cli/OutputFile.h"
#include "documents/ActPDF.h"
#include "documents/DrawingKit.h"
#include "documents/InvoicePDF.h"
#include "documents/NumberWords.h"
#include "model/Samples.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <memory>

#include <cairo.h>

namespace SelfTest {
namespace {

using CommandLine::printError;

const QString kDefaultOutput = QStringLiteral("/tmp/zarnik_selftest_invoice.pdf");

// The padded argument gives 000042, so the number reads 000042-000042. The moment is fixed so that
// the invoice's own date does not follow the day of the run.
Invoice sampleInvoice(Store& store) {
    Invoice invoice = store.makeSampleInvoice();
    invoice.number = QStringLiteral("000042-") + QStringLiteral("%1").arg(42, 6, 10, QLatin1Char('0'));
    invoice.date = QDateTime::fromSecsSinceEpoch(1761000000, Qt::UTC);
    invoice.vatRate = VatRate::None;
    // The long name has to wrap in the table, and the fractional quantity gives 3.5 × 2500 = 8750.
    invoice.lines << makeInvoiceLine(
        QStringLiteral("Очень длинная позиция для проверки переноса строк в таблице: консультация "
                       "юридическая по вопросам налогообложения и сопровождение сделки"),
        QStringLiteral("ч"), 3.5, 2500);
    return invoice;
}

// Works on its own copy, so the caller's invoice keeps its number and lines. The 35 added lines
// come after those already there and bring 35 × 100 = 3500.
Invoice manyLinesCopy(Invoice invoice) {
    invoice.number = QStringLiteral("MANY");
    for (int i = 1; i <= 35; ++i)
        invoice.lines << makeInvoiceLine(QStringLiteral("Позиция ") + QString::number(i),
                                         QStringLiteral("шт"), 1, 100);
    return invoice;
}

// A transparent ARGB image drawn by `draw` with cairo, y running down from the top.
template <typename Draw> QImage drawnImage(int width, int height, Draw draw) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Cairo draws straight into the image's pixels, so the formats must agree, both premultiplied
    // 32-bit ARGB, and the stride must be the image's own. The image has to outlive the surface.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, width,
                                                                   height, int(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    // The context goes first. Finishing the surface then flushes pending drawing and ends cairo's
    // access to the pixels before the image is handed out.
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return image;
}

QImage stampImage() {
    const InvoicePDF::Color blue{0.15, 0.25, 0.6};
    return drawnImage(400, 400, [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, blue.r, blue.g, blue.b);
        cairo_set_line_width(cr, 8);
        // The path survives the restore because it is not part of the saved state, so only the
        // circle's centre is shifted. Radius 180 plus half of the 8-pixel line reaches 184 from
        // the centre at 200, which leaves 16 pixels to each edge.
        cairo_save(cr);
        cairo_translate(cr, 200, 200);
        cairo_arc(cr, 0, 0, 180, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_stroke(cr);
        // The text box of x 40, y 180, 320 × 60 measured from the bottom edge.
        InvoicePDF::drawText(cr, QStringLiteral("ООО ТЕСТ • ИНН 7712345678 • ОГРН 1157746000000"), 40,
                             400 - 180 - 60, 320, 14, blue, true);
    });
}

QImage signatureImage() {
    // The curve of points measured from the bottom edge, flipped into y-down coordinates.
    return drawnImage(600, 200, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 4);
        // Each y is written as 200 minus the height above the bottom. The first curve ends at
        // (300, 80), and the second goes on from there to (560, 110).
        cairo_move_to(cr, 40, 200 - 100);
        cairo_curve_to(cr, 120, 200 - 200, 200, 200 - 0, 300, 200 - 120);
        cairo_curve_to(cr, 400, 200 - 20, 480, 200 - 180, 560, 200 - 90);
        cairo_stroke(cr);
    });
}

// Collects the outcome of the run: one failed write sets the flag, and no later success clears it.
class Report {
public:
    // Writes the document and reports it; a failed write is reported too and fails the run.
    void document(const QString& label, const QString& path, const QByteArray& pdf) {
        // A value here means failure, since the writer returns the reason and an empty optional on
        // success.
        if (const std::optional<QString> failure = OutputFile::write(path, pdf)) {
            printError(QStringLiteral("ОШИБКА: ") + *failure + u'\n');
            m_failed = true;
            return;
        }
        // The three values are substituted in one pass, so a percent sign with a digit in the path
        // is not taken for another placeholder.
        printError(QStringLiteral("%1 pdf: %2 bytes -> %3\n").arg(label, QString::number(pdf.size()), path));
    }
    int status() const { return m_failed ? 1 : 0; }

private:
    bool m_failed = false;
};

// Replaces the list of organisations with this single one, and only then makes its id the default,
// so the default names an entry that is already in the list.
void installTestOrganization(Store& store, const Organization& org) {
    store.change([&](AppData& data) { data.organization = org; });
    store.change([&](AppData& data) { data.organizations = {org}; });
    store.setDefaultOrganizationId(org.id);
}

int runSelfTest(const QString& invoicePath) {
    const QString folder = QFileInfo(invoicePath).absolutePath();
    auto inFolder = [&](const QString& name) { return QDir(folder).filePath(name); };
    // The self-test never saves, so it also runs over a data file the store could not read.
    const SharedStore owned(std::make_unique<Store>());
    Store& store = *owned;
    const Organization org = Samples::organization();
    installTestOrganization(store, org);
    const Invoice invoice = sampleInvoice(store);
    const std::optional<Counterparty> buyer = store.counterparty(invoice.counterpartyId);
    const AppSettings& settings = store.data().settings;
    Report report;

    report.document(QStringLiteral("invoice"), invoicePath,
                    InvoicePDF::render(invoice, org, settings, buyer).pdf);
    // Without a buyer the act is skipped, while the invoices are still rendered with the buyer
    // absent.
    if (buyer) {
        // A period that starts in year 1 leaves no sample event before it, so the act opens with a
        // zero balance.
        const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        report.document(
            QStringLiteral("act"), inFolder(QStringLiteral("selftest_act.pdf")),
            ActPDF::render(org, *buyer, distantPast, QDateTime::currentDateTime(), {invoice}, settings).pdf);
    }
    // Printed for reading only, with no effect on the status. The amounts touch different Russian
    // word endings: 1, 21 and 101 take the singular, 21000 needs the feminine form for thousands,
    // and 2.5 and 123456.78 have fractions.
    for (double amount : {1.0, 2.5, 21.0, 101.0, 1000.0, 15000.0, 21000.0, 123456.78}) {
        printError(NumberWords::amount(amount, intWords(settings.currency), fracWords(settings.currency), 2) +
                   u'\n');
    }
    // A copy, so the stamp's shift affects the two documents below and not those already rendered.
    AppSettings moved = settings;
    moved.stamp.offsetXMM = 8;
    moved.stamp.offsetYMM = 10;
    const InvoicePDF::OverlayImages images{stampImage(), signatureImage(), {}};
    report.document(QStringLiteral("overlay"), inFolder(QStringLiteral("selftest_overlay.pdf")),
                    InvoicePDF::render(invoice, org, moved, buyer, images).pdf);
    report.document(QStringLiteral("many"), inFolder(QStringLiteral("selftest_many.pdf")),
                    InvoicePDF::render(manyLinesCopy(invoice), org, moved, buyer, images).pdf);
    return report.status();
}

} // namespace

int run(int argc, char** argv, const QStringList& args) {
    // A core application only, for the store's timers: no window-system object exists here.
    QCoreApplication app(argc, argv);
    const qsizetype index = args.indexOf(QStringLiteral("--selftest"));
    // With the option last in the list, index + 1 equals the size and the default path is taken.
    const QString path = index + 1 < args.size() ? args[index + 1] : kDefaultOutput;
    return runSelfTest(path);
}

} // namespace SelfTest
