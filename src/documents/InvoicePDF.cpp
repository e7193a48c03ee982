/*
 * Builds the whole invoice as a PDF in memory. The logo is placed first and pushes the body down,
 * then the head blocks, the lines table, the totals, the signatures and the fine print follow,
 * each starting from the y the previous one returned. Stamp and signature are drawn through a
 * callback while the page with the signature block is still current. The anchors are handed back
 * with the document, so a caller can tell where the overlays went.
 */
#include "documents/InvoicePDF.h"
#include "documents/InvoiceParts.h"

#include <QLocale>

namespace InvoicePDF {
namespace {

const QString kWarning = QStringLiteral(
    "Внимание! Оплата данного счёта означает согласие с условиями поставки товара. Уведомление об оплате "
    "обязательно, в противном случае не гарантируется наличие товара на складе. Товар отпускается по факту "
    "прихода денег на р/с Поставщика, самовывозом, при наличии доверенности и паспорта.");

// The INN and the address are added only when filled in, and a sole trader gets no KPP part.
QString partyLine(const QString& name, const QString& inn, const QString& kpp, const QString& address) {
    QString line = name;
    if (!inn.isEmpty())
        line += QStringLiteral(" ИНН ") + inn;
    if (!isIndividual(inn, name))
        line += QStringLiteral(", КПП ") + kpp;
    if (!address.isEmpty())
        line += QStringLiteral(", ") + address;
    return line;
}

QString buyerLine(const std::optional<Counterparty>& buyer) {
    if (!buyer)
        return partyLine(QStringLiteral("—"), {}, {}, {});
    return partyLine(buyer->name, buyer->inn, buyer->kpp, buyer->address);
}

// A bold caption and the party line 5 mm below it; returns the bottom of the line.
double drawParty(cairo_t* cr, const QString& caption, const QString& line, double y) {
    drawText(cr, caption, kMarginLeft, y, kTextWidth, 9, kBlack, true);
    return y + mm(5) + drawText(cr, line, kMarginLeft, y + mm(5), kTextWidth, 9);
}

QString titleText(const Invoice& invoice) {
    // The moment is turned into local time before the day is taken: 22:30 UTC is already the next
    // day at UTC+3. The fixed locale keeps the month name Russian whatever the system language.
    const QString date = QLocale(QStringLiteral("ru_RU"))
                             .toString(invoice.date.toLocalTime().date(), QStringLiteral("d MMMM yyyy"));
    return QStringLiteral("Счёт на оплату № ") + invoice.number + QStringLiteral(" от ") + date;
}

// Everything above the lines table; returns the table's top.
double drawHeadBlocks(cairo_t* cr, const Invoice& invoice, const Organization& org,
                      const std::optional<Counterparty>& buyer, double y) {
    const double warning =
        drawText(cr, kWarning, kMarginLeft, y, kTextWidth, 8.5, kBlack, false, false, Align::Center);
    y = drawBankBox(cr, org, y + warning + mm(3.5)) + mm(5);
    // One line above «Поставщик:», set smaller when the number is long.
    const QString title = titleText(invoice);
    // The box is as high as one bold 13 pt line, measured on a single letter that a width of 0
    // cannot break. A long title therefore shrinks towards the floor, and is cut and noted only if
    // it does not fit there either.
    drawFitted(cr, QStringLiteral("Номер счёта"), title,
               fitText(title, kTextWidth, textHeight(QStringLiteral("А"), 13, 0, true), 13, kTextFloor, true),
               kMarginLeft, y, kTextWidth, kBlack, true);
    // A fixed step, so the parties below stay in place however small the title was set.
    y += mm(8);
    y = drawParty(cr, QStringLiteral("Поставщик:"), partyLine(org.name, org.inn, org.kpp, org.legalAddress),
                  y) +
        mm(2.5);
    y = drawParty(cr, QStringLiteral("Покупатель:"), buyerLine(buyer), y) + mm(2);
    // Without a note neither the line nor its 1 mm gap takes up space.
    if (!invoice.note.isEmpty()) {
        y += drawText(cr, QStringLiteral("Основание: ") + invoice.note, kMarginLeft, y, kTextWidth, 8.5,
                      kBlack, false, true) +
             mm(1);
    }
    return y + mm(2);
}

// Keeps the proportions of the image: 400 × 200 pixels at a width of 40 mm give 20 mm. The lower
// bound of 1 avoids dividing by zero for an image without width.
double logoHeight(const OverlaySettings& logo, const QImage& image) {
    return mm(logo.widthMM) * image.height() / std::max(1, image.width());
}

} // namespace

Anchor drawBody(const Invoice& invoice, const Organization& org, const AppSettings& settings,
                const std::optional<Counterparty>& buyer, PdfCanvas& canvas, const PageState& page,
                const std::function<void(const Anchor&)>& onSignaturePage) {
    double y = drawHeadBlocks(canvas.context(), invoice, org, buyer, page.y);
    y = Parts::drawLinesTable(canvas, invoice, settings, tableColumns(invoice, kTextWidth), y);
    // The table may have moved on to a later page, so this block and the signatures go on
    // whichever page is current now. Neither breaks pages itself; the room for them comes from the
    // row limit of the table.
    const double ySig = Parts::drawSummaryAndTotals(canvas.context(), invoice, settings, y + mm(3));
    const Anchor anchor = Parts::drawSignatures(canvas.context(), org, ySig);
    bool signaturePageDone = false;
    // Reached from the first break of the fine print and again at the end of the body; the flag
    // makes the second call do nothing, so overlays are not drawn twice.
    const auto leaveSignaturePage = [&] {
        if (onSignaturePage && !signaturePageDone)
            onSignaturePage(anchor);
        signaturePageDone = true;
    };
    // The 20 mm clears the signature block, whose lowest text, the INN, starts 13 mm below ySig.
    Parts::drawFinePrint(canvas, invoice, settings, ySig + mm(20), leaveSignaturePage);
    leaveSignaturePage();
    return anchor;
}

RenderedInvoice render(const Invoice& invoice, const Organization& org, const AppSettings& settings,
                       const std::optional<Counterparty>& buyer, const OverlayImages& images) {
    PdfCanvas canvas(kA4Width, kA4Height);
    if (!canvas.isValid())
        return {};
    PageState page{mm(12)};
    std::optional<QPointF> logoPoint;
    if (!images.logo.isNull() && settings.logo.enabled) {
        const double h = logoHeight(settings.logo, images.logo);
        // The anchor is the centre of the logo. A logo 20 mm high is centred at 22 mm, and the
        // body starts at 34 mm.
        logoPoint = QPointF(kA4Width / 2, mm(12) + h / 2);
        page.y = mm(12) + h + mm(2);
        // The logo belongs to the first page, where its space was made.
        drawOverlay(canvas.context(), images.logo, settings.logo, *logoPoint);
    }
    // An override on the invoice wins in both directions; the settings count only when it has
    // none.
    const bool stamp = invoice.applyStampOverride.value_or(settings.stamp.enabled);
    const bool signature = invoice.applySignatureOverride.value_or(settings.signature.enabled);
    const Anchor anchor = drawBody(invoice, org, settings, buyer, canvas, page, [&](const Anchor& at) {
        if (stamp)
            drawOverlay(canvas.context(), images.stamp, settings.stamp, at.stamp);
        if (signature)
            drawOverlay(canvas.context(), images.signature, settings.signature, at.signature);
    });
    // Only the last page still needs its footer, since continuationPage gives one to each page it
    // ends.
    footer(canvas.context(), settings);
    QByteArray pdf = canvas.finish();
    // Returns without anchors here, which keeps the rule that they are absent exactly when the
    // document is empty.
    if (pdf.isEmpty())
        return {};
    return {std::move(pdf), OverlayAnchors{anchor.stamp, anchor.signature, logoPoint}, canvas.cutTexts()};
}

} // namespace InvoicePDF
