/*
 * Builds a draft invoice from the model's plan, corrected by what the user wrote. makeInvoice
 * finds the buyer and the requested sizes, keeps the model's lines that no size replaces, adds one
 * line for each size still lacking, and checks the amounts. LineMaker supplies names, units and
 * prices from the catalogue and the buyer's past invoices. The invoice number is taken from the
 * store last, because taking it changes the store, and every earlier step may still fail.
 */
#include "assistant/AIInvoiceFromPlan.h"

#include "assistant/AIMatch.h"
#include "assistant/AIPriceHistory.h"
#include "assistant/RequestPatterns.h"
#include "model/Money.h"
#include "model/Store.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using AIInvoiceFromPlan::itemSize;
using AIInvoiceFromPlan::SizeQty;
using Sizes = std::map<int, SizeQty>;

// One usable line of the model.
struct Parsed {
    QString name; // trimmed, never empty
    double qty = 1.0;
    // Zero stands for no price given; resolved then looks for one elsewhere.
    double price = 0.0;
};

// What the catalogue or the buyer's history proposes for a size.
struct SizeRow {
    QString name;
    QString unit;
    double price = 0.0;
};

// The unit used when no catalogue item matches the name.
const QString kPiece = QStringLiteral("шт");

// A quantity within 0.01 of a whole number is that number (a model writes 2.996 for 3).
double snapped(double qty) {
    // 2.5 stays 2.5, being 0.5 away from a whole number. NaN fails the comparison and is passed on
    // unchanged, for outOfRange to reject.
    const double whole = std::round(qty);
    return std::abs(qty - whole) < 0.01 ? whole : qty;
}

// A plan without items gives an empty list, and items whose name is absent or blank are dropped.
// An absent quantity counts as 1.
QList<Parsed> parsedLines(const Ollama::AIPlan& plan) {
    QList<Parsed> lines;
    for (const Ollama::AIItem& item : plan.items.value_or(QList<Ollama::AIItem>{})) {
        const QString name = item.name.value_or(QString()).trimmed();
        if (!name.isEmpty()) {
            lines.append({name, snapped(item.qty.value_or(1.0)), item.price.value_or(0.0)});
        }
    }
    return lines;
}

class LineMaker {
public:
    LineMaker(const AppData& data, const std::optional<Counterparty>& buyer)
        : m_data(data)
        , m_buyer(buyer) {}

    // The model's line resolved against the catalogue and the buyer's prices, with `qty`.
    InvoiceLine resolved(const Parsed& parsed, double qty) const {
        // The match is loose (equal, contained or sharing enough words), and a matched item's own
        // name replaces the model's on the invoice and in the price lookup below.
        const std::optional<Item> item = AIMatch::item(m_data.items, parsed.name);
        const QString name = item ? item->name : parsed.name;
        double price = 0.0;
        // The first price found wins: the model's if positive, then the buyer's last, then the
        // catalogue's. With no model price, 120 paid last time and 150 in the catalogue, the line
        // gets 120. If none is known, it stays at 0.
        if (parsed.price > 0) {
            price = parsed.price;
        } else if (const double last = lastPrice(name); last != 0) {
            price = last;
        } else if (item) {
            price = item->price;
        }
        return makeInvoiceLine(name, item ? item->unit : kPiece, qty, price);
    }

    // The name, or the catalogue item it stands for, carries a size.
    bool isSized(const QString& name) const {
        if (itemSize(name)) {
            return true;
        }
        // The model may shorten a name and lose its size, so the catalogue item it matches is
        // tested too.
        const std::optional<Item> item = AIMatch::item(m_data.items, name);
        return item && itemSize(item->name);
    }

    // The buyer's history first, then the catalogue; with `mm`, a row naming it wins.
    std::optional<SizeRow> rowForSize(int size, std::optional<int> mm) const {
        // For size 50 this finds "50х" but not "150х", where a digit stands before it, nor "500х",
        // where "х" does not follow directly. The "х" is the Cyrillic letter.
        const QRegularExpression sizeTest =
            RequestPatterns::compile(QStringLiteral("(?<![0-9])%1х").arg(size));
        QList<SizeRow> history;
        if (m_buyer) {
            for (const AIMatch::PriceRow& row : AIMatch::priceHistory(m_data.invoices, m_buyer->id, 40)) {
                if (RequestPatterns::found(sizeTest, row.name)) {
                    // A past row brings its own name and price; only the unit is looked up in the
                    // catalogue.
                    const std::optional<Item> item = AIMatch::item(m_data.items, row.name);
                    history.append({row.name, item ? item->unit : kPiece, row.price});
                }
            }
        }
        QList<SizeRow> catalogue;
        for (const Item& item : m_data.items) {
            if (RequestPatterns::found(sizeTest, item.name)) {
                catalogue.append({item.name, item.unit, item.price});
            }
        }
        // The millimetres are a preference, not a condition: when no row names them, the search
        // falls through to the first row of that size. For 8 the test accepts "8мм" and "8 мм" but
        // not "18 мм".
        if (mm) {
            const QRegularExpression mmTest =
                RequestPatterns::compile(QStringLiteral("(?<![0-9])%1\\s*мм").arg(*mm));
            for (const QList<SizeRow>* rows : {&history, &catalogue}) {
                for (const SizeRow& row : *rows) {
                    if (RequestPatterns::found(mmTest, row.name)) {
                        return row;
                    }
                }
            }
        }
        // One matching row in the history is enough to keep the catalogue out, even if the
        // catalogue price differs.
        for (const QList<SizeRow>* rows : {&history, &catalogue}) {
            if (!rows->isEmpty()) {
                return rows->first();
            }
        }
        return std::nullopt;
    }

private:
    double lastPrice(const QString& name) const {
        // Zero covers both no buyer and no earlier price, and resolved passes over it.
        return m_buyer ? AIMatch::lastPrice(m_data.invoices, m_buyer->id, name).value_or(0.0) : 0.0;
    }

    // A reference, so the maker must not outlive the store's data; makeInvoice keeps it as a
    // local.
    const AppData& m_data;
    std::optional<Counterparty> m_buyer;
};

// The model's lines that the user's sizes leave standing.
QList<InvoiceLine> modelLines(const LineMaker& maker, const QList<Parsed>& parsed, const Sizes& sizes) {
    const bool allSized = std::all_of(parsed.cbegin(), parsed.cend(),
                                      [](const Parsed& line) { return itemSize(line.name).has_value(); });
    // cmp_equal compares the map's unsigned size with the list's signed one without a conversion.
    if (!sizes.empty() && std::cmp_equal(sizes.size(), parsed.size()) && allSized) {
        return {};
    }
    QList<InvoiceLine> lines;
    for (const Parsed& line : parsed) {
        // Once the request names sizes, the model's sized lines give way to those addSizeLines
        // builds, with the user's quantities. Lines without a size stay. When no sizes were named,
        // all lines stay.
        if (!sizes.empty() && maker.isSized(line.name)) {
            continue;
        }
        lines.append(maker.resolved(line, line.qty));
    }
    return lines;
}

bool hasLineOfSize(const QList<InvoiceLine>& lines, int size) {
    // A name without a size yields an empty optional, which equals no number, so such lines do not
    // count.
    return std::any_of(lines.cbegin(), lines.cend(),
                       [size](const InvoiceLine& line) { return itemSize(line.name) == size; });
}

// Appends a line for every size the lines do not yet have, in ascending order of the size.
std::optional<AIError> addSizeLines(const LineMaker& maker, const QList<Parsed>& parsed, const Sizes& sizes,
                                    QList<InvoiceLine>& lines) {
    for (const auto& [size, wanted] : sizes) {
        if (hasLineOfSize(lines, size)) {
            continue;
        }
        if (const std::optional<SizeRow> row = maker.rowForSize(size, wanted.mm)) {
            lines.append(makeInvoiceLine(row->name, row->unit, wanted.qty, row->price));
            continue;
        }
        // With no past or catalogue row for the size, the model's line of that size lends its
        // name; if there is none either, the whole invoice fails rather than silently omit the
        // size.
        const auto standIn = std::find_if(parsed.cbegin(), parsed.cend(),
                                          [size](const Parsed& line) { return itemSize(line.name) == size; });
        if (standIn == parsed.cend()) {
            return AIError{QStringLiteral("В базе нет позиции с размером %1 — уточни название").arg(size)};
        }
        lines.append(maker.resolved(*standIn, wanted.qty));
    }
    return std::nullopt;
}

// A line whose quantity, price or amount is not finite or lies beyond the kopeck range would make
// a total of ∞ or NaN, or one that no document can print; one below zero would bill the buyer a
// negative sum.
std::optional<AIError> outOfRange(const QList<InvoiceLine>& lines) {
    for (const InvoiceLine& line : lines) {
        if (!isLineWithinKopeckRange(line.qty, line.price)) {
            return AIError{QStringLiteral("У позиции «%1» количество, цена или сумма не число или слишком "
                                          "велики — повтори запрос точнее")
                               .arg(line.name)};
        }
        // Zero passes here, so a line for which no price was found is still accepted.
        if (line.qty < 0 || line.price < 0) {
            return AIError{
                QStringLiteral("У позиции «%1» количество или цена меньше нуля — повтори запрос точнее")
                    .arg(line.name)};
        }
    }
    return std::nullopt;
}

// A client recognised in the user's own words outranks the one the model names. With neither, the
// result is empty and the draft has no buyer.
std::optional<Counterparty> buyerOf(const AppData& data, const Ollama::AIPlan& plan, const QString& request) {
    if (!request.isEmpty()) {
        if (std::optional<Counterparty> named = AIMatch::detectCounterparty(data.counterparties, request)) {
            return named;
        }
    }
    return AIMatch::counterparty(data.counterparties, plan.counterparty);
}

// Fills everything except the number. VAT comes from the default organization and the payment term
// from the settings; a blank note leaves the comment unset.
Invoice draft(const AppData& data, const std::optional<Counterparty>& buyer, const Ollama::AIPlan& plan,
              QList<InvoiceLine> lines) {
    Invoice invoice;
    invoice.date = QDateTime::currentDateTimeUtc();
    invoice.organizationId = data.defaultOrganizationId;
    if (buyer) {
        invoice.counterpartyId = buyer->id;
    }
    if (const QString note = plan.note.value_or(QString()).trimmed(); !note.isEmpty()) {
        invoice.comment = note;
    }
    invoice.lines = std::move(lines);
    invoice.vatRate = data.organizationFor(data.defaultOrganizationId).defaultVatRate;
    invoice.paymentTermsDays = data.settings.defaultPaymentDays;
    invoice.validDays = 3;
    invoice.status = InvoiceStatus::Draft;
    return invoice;
}

} // namespace

namespace AIInvoiceFromPlan {

Result<Invoice, AIError> makeInvoice(Store& store, const Ollama::AIPlan& plan, const QString& request) {
    const AppData& data = store.data();
    const std::optional<Counterparty> buyer = buyerOf(data, plan, request);
    const Sizes sizes = sizeQtyPairs(request);
    const QList<Parsed> parsed = parsedLines(plan);
    const LineMaker maker(data, buyer);
    QList<InvoiceLine> lines = modelLines(maker, parsed, sizes);
    if (std::optional<AIError> error = addSizeLines(maker, parsed, sizes, lines)) {
        return *error;
    }
    // Reached with no lines only when the request names no sizes and the model gave no named item,
    // since each size either has a line by now or has already ended in an error.
    if (lines.isEmpty()) {
        return AIError{
            QStringLiteral("Модель не нашла позиций в запросе — повтори точнее (что, сколько, кому)")};
    }
    if (std::optional<AIError> error = outOfRange(lines)) {
        return *error;
    }
    // The draft copies what it needs from the store's data before the next call changes the store.
    Invoice invoice = draft(data, buyer, plan, std::move(lines));
    const std::optional<QString> number = store.takeNextInvoiceNumber();
    if (!number) {
        return AIError{QStringLiteral("Номер нового счёта не помещается в 64-битное целое — исправь номер "
                                      "счёта, который оканчивается на слишком большое число")};
    }
    invoice.number = *number;
    return invoice;
}

bool wantsEmail(const QString& request) {
    static const QRegularExpression send =
        RequestPatterns::compile(QStringLiteral("(отправ|высл|пришл|скинь|скиньте)"));
    static const QRegularExpression mail =
        RequestPatterns::compile(QStringLiteral("(почт|письм|email|имейл|мейл|мыл)"));
    const QString lower = request.toLower();
    // Both a sending word and a mail word are needed: "отправь счёт на почту" has "отправ" and
    // "почт", while "скинь счёт" has no mail word and gives false.
    return RequestPatterns::found(send, lower) && RequestPatterns::found(mail, lower);
}

} // namespace AIInvoiceFromPlan
