/*
 * Reads a requisites card line by line into one organisation, and separately adds an organisation
 * to the data. The first line with text becomes the name. Each later line is offered to three
 * readers in turn, the combined INN/KPP form, the labels and last the unlabelled forms, and the
 * first of them to accept it ends its handling. The director's fields are derived from the name
 * once the lines are read.
 */
#include "references/OrgImport.h"

#include "model/AppData.h"
#include "model/RegularFile.h"
#include "model/TextDecoding.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace OrgImport {

namespace {

// Rows 1 and 5 keep the first value; the others take the last. The account rows keep the number
// alone: their value starts at its first digit ("№ 3010…", "банка: 3010…" lose their front).
struct LabelRow {
    QString Organization::*field;
    QStringList keys;
    bool keepFirst;
    bool fromFirstDigit = false;
};

const QList<LabelRow>& labelRows() {
    // Order matters: rows and their keys are tried from top to bottom, and one line fills one
    // field at most.
    static const QList<LabelRow> rows{
        {&Organization::inn, {QStringLiteral("ИНН:")}, true},
        {&Organization::ogrn, {QStringLiteral("ОГРНИП:"), QStringLiteral("ОГРН:")}, false},
        {&Organization::kpp, {QStringLiteral("КПП:")}, false},
        {&Organization::bik, {QStringLiteral("БИК")}, false},
        {&Organization::bankAccount,
         {QStringLiteral("р\\с"), QStringLiteral("р/с"), QStringLiteral("Расчётный счёт"),
          QStringLiteral("Расчетный счет"), QStringLiteral("Номер счёта"), QStringLiteral("Номер счета")},
         true,
         true},
        {&Organization::corrAccount,
         {QStringLiteral("к\\с"), QStringLiteral("к/с"), QStringLiteral("Корреспондентский"),
          QStringLiteral("Корр. счёт"), QStringLiteral("Корр. счет")},
         false,
         true},
        {&Organization::bankName, {QStringLiteral("Банк:")}, false},
    };
    return rows;
}

QString trimLabelValue(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Colons are trimmed too because some keys have none: "БИК : 123" leaves " : 123" after the
    // key and gives "123".
    const auto isTrimmed = [](QChar c) { return c == u' ' || c == u':' || c == u'\t'; };
    while (begin < end && isTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// The value after the key's first occurrence, or empty text.
QString valueAfter(const QString& line, const QString& key) {
    const qsizetype at = line.indexOf(key, 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : trimLabelValue(line.mid(at + key.size()));
}

// From the first digit on, or the whole value when it has none.
QString fromFirstDigit(const QString& value) {
    const auto digit = std::find_if(value.cbegin(), value.cend(), [](QChar c) { return c.isDigit(); });
    return digit == value.cend() ? value : value.mid(digit - value.cbegin());
}

// "ИНН/КПП: 7701234567/770101001" (spaces around the slashes allowed) names both numbers.
bool takeInnKpp(Organization& org, const QString& line) {
    static const QRegularExpression label(QStringLiteral("ИНН\\s*/\\s*КПП"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = label.match(line);
    if (!match.hasMatch()) {
        return false;
    }
    const QStringList parts = trimLabelValue(line.mid(match.capturedEnd())).split(QChar(u'/'));
    if (parts.size() != 2) {
        return false;
    }
    const QString inn = trimLabelValue(parts[0]);
    const QString kpp = trimLabelValue(parts[1]);
    if (inn.isEmpty() || kpp.isEmpty()) {
        return false;
    }
    // As with the single labels, the first INN stays and the last KPP wins.
    if (org.inn.isEmpty()) {
        org.inn = inn;
    }
    org.kpp = kpp;
    return true;
}

bool takeLabel(Organization& org, const QString& line) {
    for (const LabelRow& row : labelRows()) {
        for (const QString& key : row.keys) {
            const QString value = valueAfter(line, key);
            // A label without a value does not count, and the search goes on with the next key.
            if (value.isEmpty()) {
                continue;
            }
            QString& field = org.*row.field;
            if (!row.keepFirst || field.isEmpty()) {
                field = row.fromFirstDigit ? fromFirstDigit(value) : value;
            }
            // Also reached when an earlier value was kept, so a repeated INN line is used up here
            // and not tried as a bank or an address.
            return true;
        }
    }
    return false;
}

void takeUnlabelled(Organization& org, const QString& line) {
    static const QRegularExpression postcode(QStringLiteral("^\\d{6},"));
    if (org.bankName.isEmpty() && line.toUpper().contains(QStringLiteral("БАНК"))) {
        org.bankName = line;
    } else if (org.legalAddress.isEmpty() && postcode.match(line).hasMatch()) {
        org.legalAddress = line;
    }
}

void setDirector(Organization& org) {
    // The prefix is three characters with its space, and what follows is taken as the director's
    // name. Any other organisation gets the general post and an empty name, as no director is read
    // from the card.
    if (org.name.startsWith(QStringLiteral("ИП "))) {
        org.directorPost.clear();
        org.directorName = org.name.mid(3);
    } else {
        org.directorPost = QStringLiteral("Генеральный директор");
        org.directorName.clear();
    }
}

} // namespace

Organization parse(const QString& text) {
    // A "\r\n" is split twice and leaves an empty piece, which the loop passes over.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    Organization org;
    bool named = false;
    for (const QString& rawLine : text.split(lineBreaks)) {
        const QString line = TextDecoding::trimSpacesAndTabs(rawLine);
        // Reading ends here, and whatever stands below is ignored. On the very first line this
        // leaves the name empty, which parseFile reports as an error.
        if (line.toUpper().contains(QStringLiteral("НЕ ИСПОЛЬЗУЕТСЯ"))) {
            break;
        }
        if (line.isEmpty()) {
            continue;
        }
        // The combined form has to be tried before the labels: "КПП:" is also found in "ИНН/КПП:
        // 7701234567/770101001" and would store both numbers as the KPP.
        if (!named) {
            org.name = line;
            named = true;
        } else if (!takeInnKpp(org, line) && !takeLabel(org, line)) {
            takeUnlabelled(org, line);
        }
    }
    setDirector(org);
    return org;
}

Result<Organization, ImportError> parseFile(const QString& path) {
    QFile file(path);
    if (!openRegularFile(file, path)) {
        return ImportError{QStringLiteral("Не удалось прочитать файл: ") + path};
    }
    const std::optional<QString> text = TextDecoding::utf8OrWindows1251(file.readAll());
    if (!text) {
        return ImportError{QStringLiteral("Текст файла не в UTF-8 и не в Windows-1251")};
    }
    Organization org = parse(*text);
    if (org.name.isEmpty()) {
        return ImportError{QStringLiteral("В карточке нет названия организации")};
    }
    return org;
}

int apply(AppData& data, const Organization& org) {
    data.organizations.append(org);
    if (!data.defaultOrganizationId) {
        data.defaultOrganizationId = org.id;
    }
    // Refreshed only after the organisation is in the list and the default is settled, so that the
    // lookup sees both.
    data.organization = data.organizationFor(std::nullopt);
    int linked = 0;
    for (Invoice& invoice : data.invoices) {
        // Such an invoice goes to the added organisation even when another one is the default.
        if (!invoice.organizationId) {
            invoice.organizationId = org.id;
            ++linked;
        }
    }
    return linked;
}

} // namespace OrgImport
