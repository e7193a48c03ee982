#pragma once

// Real zip archives for the archive tests: written with libzip (also hostile ones) or by the zip tools.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>

struct ZipEntry {
    enum class Type { File, Folder, Link };
    QString name;
    QByteArray content; // a link's target for Type::Link
    Type type = Type::File;
};

// Writes the entries as they stand, names unchecked.
void writeZip(const QString& path, const QList<ZipEntry>& entries);

// Runs a tool to its end; its exit status, -1 when it could not run.
int runTool(const QString& program, const QStringList& args, const QString& workingDir = QString(),
            QByteArray* output = nullptr);

// The entry names of an archive as `unzip -Z1` lists them, sorted.
QStringList zipListing(const QString& path);

// One entry's bytes as `unzip -p` gives them.
QByteArray zipEntry(const QString& path, const QString& name);

// Writes a file, making its folder first.
void writeFileAt(const QString& path, const QByteArray& bytes);

// Failures print texts readably.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
