#pragma once
// Reading and writing whole files in the Qt tests, where a file's bytes are what is checked.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace quorvel::testing {

// The file's bytes, or "<missing>" when it cannot be read, so a comparison names the case.
inline QByteArray Contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// Writes `bytes` as the whole file; a failure fails the calling test.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

}  // namespace quorvel::testing
