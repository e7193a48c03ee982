/*
 * Converts a workbook to PDF by running soffice as a separate process and returns the file's
 * bytes, with the process settings, the profile and the output all kept under the caller's folder.
 */
#include "documents/SpreadsheetPrint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

QByteArray printedByLibreOffice(const QString& workbookPath, const QString& folder) {
    const QString outDir = QDir(folder).filePath(QStringLiteral("printed"));
    QProcess soffice;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), folder);
    soffice.setProcessEnvironment(env);
    soffice.start(QStringLiteral("/usr/bin/soffice"),
                  {QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("profile"))).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir,
                   workbookPath});
    // Waits up to three minutes. After a timeout the process is killed and waited for, so it is
    // not still running when its QProcess is destroyed.
    if (!soffice.waitForFinished(180000)) {
        ADD_FAILURE() << "LibreOffice did not print: " << soffice.errorString().toStdString();
        soffice.kill();
        soffice.waitForFinished();
        return {};
    }
    // The PDF is looked up under the workbook's name without its last suffix: "a.b.xlsx" is read
    // back from "a.b.pdf".
    QFile pdf(QDir(outDir).filePath(QFileInfo(workbookPath).completeBaseName() + QStringLiteral(".pdf")));
    if (soffice.exitCode() != 0 || !pdf.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "LibreOffice printed nothing: " << soffice.readAllStandardError().toStdString();
        return {};
    }
    return pdf.readAll();
}
