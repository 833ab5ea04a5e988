// The places the drive list offers: the installed trainer's examples among them, found from the
// program's own folder, so that they are reached without any remembered setting.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "frame/file_lists.h"

using namespace quorvel;

namespace {

// Keeps the order of the places, so an index into the result also fits the list it came from.
QStringList Roots(const QList<QPair<QString, QString>>& places) {
  QStringList roots;
  for (const auto& place : places) roots << place.first;
  return roots;
}

}  // namespace

class DrivePlacesTest : public QObject {
  Q_OBJECT

 private slots:
  void findsTheInstalledExamples_data() {
    QTest::addColumn<QString>("executableFolder");
    QTest::addColumn<bool>("found");
    QTest::newRow("installed") << "lib/quorvel-lite" << true;
    QTest::newRow("installed, written with a trailing slash") << "lib/quorvel-lite/" << true;
    QTest::newRow("build tree") << "build/app" << false;
    QTest::newRow("another program's folder") << "lib/other" << false;
    // Only the parent folder differs from the installed row, so a lookup that matched the last
    // folder name alone would fail here.
    QTest::newRow("a folder of that name outside lib") << "opt/quorvel-lite" << false;
  }
  void findsTheInstalledExamples() {
    QFETCH(QString, executableFolder);
    QFETCH(bool, found);
    QTemporaryDir prefix;
    // All the folders exist in each row, the examples too, so a row that finds nothing does so
    // because of where the program's folder lies.
    for (const QString& folder :
         QStringList{"lib/quorvel-lite", "lib/other", "build/app", "opt/quorvel-lite", "share/quorvel-lite/examples"})
      QVERIFY(QDir(prefix.path()).mkpath(folder));
    const QString examples = prefix.filePath("share/quorvel-lite/examples");
    // Paths are compared as text: a result with ".." or a doubled slash left in it would fail,
    // also for the row with the trailing slash.
    QCOMPARE(InstalledExamplesFolder(prefix.filePath(executableFolder)), found ? examples : QString());

    const QList<QPair<QString, QString>> places = DrivePlaces(prefix.filePath(executableFolder));
    const QStringList roots = Roots(places);
    // Home and root come first whether or not examples are found, which puts the examples at index
    // 2.
    QCOMPARE(roots.mid(0, 2), (QStringList{QDir::homePath(), "/"}));
    QCOMPARE(roots.contains(examples), found);
    if (found) {
      QCOMPARE(roots.at(2), examples);
      QCOMPARE(places.at(2).second, examples + " [examples]");
    }
    // removeDuplicates changes the list in place and returns how many entries it dropped, hence
    // the copy.
    QStringList unique = roots;
    QCOMPARE(unique.removeDuplicates(), 0);
  }

  // The program's folder fits the installed layout, but the examples folder is not created, so the
  // layout alone must not be enough.
  void examplesGoneAreNotOffered() {
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath("lib/quorvel-lite"));
    QCOMPARE(InstalledExamplesFolder(prefix.filePath("lib/quorvel-lite")), QString());
    QVERIFY(!Roots(DrivePlaces(prefix.filePath("lib/quorvel-lite"))).contains(prefix.filePath("share/quorvel-lite/examples")));
  }
};

QTEST_MAIN(DrivePlacesTest)
#include "tst_drive_places.moc"
