/*
 * Reduces a counterparty name to a form in which case, ё, quotes, dots, commas and spacing make no
 * difference.
 */
#include "model/Counterparty.h"

#include <QStringList>

QString Counterparty::key(const QString& name) {
    // Lowercased first, so that Ё is caught as well: "Фёдоров, А.Б." becomes "федоров а б".
    QString text = name.toLower();
    text.replace(QChar(u'ё'), QChar(u'е'));
    static const QStringList separators{QStringLiteral("\""), QStringLiteral("«"), QStringLiteral("»"),
                                        QStringLiteral("'"),  QStringLiteral("’"), QStringLiteral("."),
                                        QStringLiteral(","),  QStringLiteral("  ")};
    for (const QString& separator : separators) {
        text.replace(separator, QStringLiteral(" "));
    }
    return text.split(QChar(u' '), Qt::SkipEmptyParts).join(QChar(u' '));
}
