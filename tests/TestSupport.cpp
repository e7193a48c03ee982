#include "TestSupport.h"

#include <QFile>
#include <QUuid>

void TempDataDirTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    qputenv("ZARNIK_DATA_DIR", m_dir.path().toUtf8());
    qputenv("ZARNIK_DEFAULTS_DOMAIN", ("zarnik-test-" + QUuid::createUuid().toString(QUuid::Id128)).toUtf8());
}

void TempDataDirTest::TearDown() {
    qunsetenv("ZARNIK_DATA_DIR");
    qunsetenv("ZARNIK_DEFAULTS_DOMAIN");
}

void TempDataDirTest::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile file(filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TempDataDirTest::readFile(const QString& name) const {
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
