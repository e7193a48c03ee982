#pragma once

#include <QDateTime>
#include <QString>

// Money, quantity, date and one-line texts as documents, windows and messages show them.
namespace DisplayText {

// Money text: two decimals, halves to even on the double's exact value, "," as the decimal
// separator and U+0020 between groups of three digits (1234.5 -> "1 234,50").
QString fmtMoney(double amount);

// The decimals a price is written with: 2 for whole kopecks, 3 or 4 for a price with fractions of a
// kopeck (33.335 -> 3); a price with more is written with 4.
int priceDecimals(double price);
// Price text: as fmtMoney, with priceDecimals decimals ("33,335"), so that quantity x the printed
// price gives the printed line amount.
QString fmtPrice(double price);

// Quantity text: whole values as plain integers ("12345"); others with at most three decimals,
// "," as the decimal separator and U+00A0 between groups of three digits ("1 234,5").
QString fmtNum(double quantity);

// The date as "dd.MM.yyyy" in local time.
QString dateText(const QDateTime& date);

// The text with its control characters and line and paragraph separators as "?", so that it stays
// on one line of a message.
QString printable(const QString& text);

} // namespace DisplayText
