#pragma once

// Document commands: "--render", "--render-act" (both forms) and "--audit-pdf".

#include <QStringList>

namespace DocumentCommands {

// "--render" number out.pdf
int renderInvoice(const QStringList& args, qsizetype index);
// "--render-act" counterparty from to out.pdf, dates as yyyy-MM-dd
int renderActLong(const QStringList& args, qsizetype index);
// "--render-act" counterparty out.pdf [from], the date as dd.MM.yyyy
int renderActShort(const QStringList& args, qsizetype index);
// "--audit-pdf"
int auditPdf(const QStringList& args, qsizetype index);

} // namespace DocumentCommands
