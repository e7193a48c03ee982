#pragma once

// Document commands: "--render", "--render-act" (both forms) and "--audit-pdf".

#include "documents/DrawingKit.h"

#include <QByteArray>
#include <QList>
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

// A rendered document as a command's output file: written as OutputFile::writeCommandOutput writes
// it, then each text the paper shows cut is told on standard error as a window tells it.
int writeDocument(const QString& path, const QByteArray& pdf, const QList<InvoicePDF::CutText>& cut);

} // namespace DocumentCommands
