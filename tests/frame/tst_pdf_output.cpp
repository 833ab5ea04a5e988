// A print-out saved as a PDF file is written whole or not at all: on a full disk (a file-size
// limit in a child process) an older PDF of that name survives; a finished one replaces it with
// its permission bits, through a symbolic link, and never replaces a folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "frame/printing.h"
#include "tests/qt_test_files.h"

using quorvel::PrintDocument;
using quorvel::PrintItem;
using quorvel::PrintOutcome;
using quorvel::QtPrinting;

namespace {

using quorvel::testing::Contents;
using quorvel::testing::WriteFile;

const QByteArray kOld = "%PDF-1.4 an older print-out\n" + QByteArray(8000, 'o') + "\n%%EOF\n";

PrintDocument Lines(int count) {
  PrintDocument document;
  document.Title = "Lines";
  for (int i = 1; i <= count; ++i) {
    PrintItem line;
    line.Text = QString("Line %1").arg(i);
    line.FontFamily = "Courier";
    document.Items.push_back(line);
  }
  return document;
}

}  // namespace

class TestPdfOutput : public QObject {
  Q_OBJECT
 private slots:
  // The disk fills up after 4 KiB. Whether the signal ends the process or the write fails with
  // EFBIG, the older file stays; a failed write is reported, naming the file and the reason,
  // and leaves no temporary file behind.
  void fullDiskKeepsTheOlderFile_data() {
    QTest::addColumn<QString>("signal");
    QTest::newRow("write fails (SIGXFSZ ignored, as in the trainer)") << QString("ignore");
    QTest::newRow("process ended by SIGXFSZ") << QString("default");
  }
  void fullDiskKeepsTheOlderFile() {
    QFETCH(QString, signal);
    QTemporaryDir dir;
    const QString target = dir.filePath("print-out.pdf");
    WriteFile(target, kOld);
    QProcess child;
    child.start(QUORVEL_PDF_CHILD, {target, "4096", signal});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(Contents(target), kOld);
    if (signal == "ignore") {
      QCOMPARE(child.exitStatus(), QProcess::NormalExit);
      QCOMPARE(child.exitCode(), 3);
      const QString message = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
      QVERIFY2(message.contains(target), qPrintable(message));
      QVERIFY2(message.contains(QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(message));
      QVERIFY2(message.contains("Any older file of that name is unchanged"), qPrintable(message));
      QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"print-out.pdf"});
    } else {
      QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }
  }

  // A limit the document fits under: the print-out is written and replaces the older file.
  void roomEnoughReplaces() {
    QTemporaryDir dir;
    const QString target = dir.filePath("print-out.pdf");
    WriteFile(target, kOld);
    QProcess child;
    child.start(QUORVEL_PDF_CHILD, {target, "100000000", "ignore"});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QByteArray written = Contents(target);
    QVERIFY(written.startsWith("%PDF"));
    QVERIFY(written.trimmed().endsWith("%%EOF"));
    QVERIFY(written != kOld);
  }

  // The replaced file keeps its permission bits; a link keeps pointing at the replaced file.
  void replacesKeepingModeAndLink() {
    QTemporaryDir dir;
    const QString real = dir.filePath("real.pdf");
    const QString link = dir.filePath("link.pdf");
    WriteFile(real, kOld);
    QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QVERIFY(QFile::link(real, link));
    const PrintOutcome outcome = QtPrinting::PrintToPdf(Lines(3), link);
    QVERIFY2(outcome.Ok, qPrintable(outcome.Message));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(Contents(real).startsWith("%PDF"));
    QVERIFY(Contents(real) != kOld);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
  }

  // A folder of that name, or a folder that does not exist: refused with the file's name and
  // the reason, nothing changed.
  void refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << QString("folder.pdf") << QString::fromLocal8Bit(strerror(EISDIR));
    QTest::newRow("missing folder") << QString("missing/print-out.pdf") << QString::fromLocal8Bit(strerror(ENOENT));
  }
  void refusals() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder.pdf"));
    const QString target = dir.filePath(name);
    const PrintOutcome outcome = QtPrinting::PrintToPdf(Lines(3), target);
    QVERIFY(!outcome.Ok);
    QVERIFY2(outcome.Message.contains(target), qPrintable(outcome.Message));
    QVERIFY2(outcome.Message.contains(reason), qPrintable(outcome.Message));
    QVERIFY(QFileInfo(dir.filePath("folder.pdf")).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"folder.pdf"});
  }
};

QTEST_MAIN(TestPdfOutput)
#include "tst_pdf_output.moc"
