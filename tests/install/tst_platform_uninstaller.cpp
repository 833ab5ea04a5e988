// The platform uninstaller's log, its judgement of each entry and its road, on small trees
// made here (the whole install and uninstall is tst_install).

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "packaging/uninstaller/dialogs.h"
#include "packaging/uninstaller/install_log.h"
#include "packaging/uninstaller/removal.h"
#include "packaging/uninstaller/run.h"
#include "tests/uninstall/safe_scratch.h"

using namespace platform_uninstaller;
using Verdict = JudgedEntry::Verdict;

namespace {

// Exercises the platform uninstaller from the inside out: parsing a log's text, reading a log
// file, judging one entry against the disk, a complete run with recorded dialogs, and the wording
// of the result. Tests that need a disk call Install in a scratch folder, which writes a small
// tree and a log that matches it. They then disturb the tree, the log or the path to it, and
// compare the verdict, the message and the files left behind. Complete runs go through
// RecordingDialogs, whose list of windows shows how far a run got.
const QByteArray kDigest(64, 'a');

QByteArray Header() { return QByteArray(kLogHeader) + "\nprefix\t/p\nuser\t0\n"; }

// Creates missing parent folders and replaces the content of an existing file, so it serves both
// to install a file and to change it later. A failed QVERIFY here returns from this helper only:
// the calling test is marked as failed but runs on.
void Write(const QString& path, const QByteArray& content) {
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// The digest as the log wants it: toHex gives 64 lower-case digits, and the parser refuses
// upper-case ones.
QByteArray Sha256(const QByteArray& content) { return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex(); }

// A small installation below `prefix`: two files, a link and their folder, and its log, to
// which `extra` lines are added.
QString Install(const QString& prefix, const QByteArray& extra = {}) {
  Write(prefix + "/lib/app/one", "one\n");
  Write(prefix + "/lib/app/two", "two two\n");
  // The link's target is relative and is logged as the same text, "one", because a link is judged
  // by where it points and not by the content behind it.
  QFile::link("one", prefix + "/lib/app/alias");
  // The log must name the user who runs the test, since files and logs of another user are
  // refused.
  QByteArray log = QByteArray(kLogHeader) + "\nprefix\t" + QFile::encodeName(prefix) + "\nuser\t" +
                   QByteArray::number(::geteuid()) + "\n";
  log += "folder\t" + QFile::encodeName(prefix) + "/lib\n";
  log += "folder\t" + QFile::encodeName(prefix) + "/lib/app\n";
  // The sizes are byte counts with the newline included: "one\n" is 4 and "two two\n" is 8. A
  // change to the content above needs the same change here, or the untouched file would be judged
  // as changed.
  log += "file\t4\t" + Sha256("one\n") + "\t" + QFile::encodeName(prefix) + "/lib/app/one\n";
  log += "file\t8\t" + Sha256("two two\n") + "\t" + QFile::encodeName(prefix) + "/lib/app/two\n";
  log += "link\tone\t" + QFile::encodeName(prefix) + "/lib/app/alias\n";
  // The extra text goes in as it stands, so it must consist of whole lines, each with its own
  // newline.
  log += extra;
  // The log lies in the folder it lists but has no entry for itself, so lib/app can become empty
  // only once the log is gone too.
  Write(prefix + "/lib/app/LOG", log);
  return prefix + "/lib/app/LOG";
}

}  // namespace

// A fresh folder `name` that the uninstaller's checks of the log's folders accept (the system's
// temporary folder is open to everyone), removed when the test is done.
#define SAFE_SCRATCH(name)                                                                   \
  const std::unique_ptr<QTemporaryDir> name##Holder = uninstall::testing::SafeScratch();     \
  QVERIFY2(name##Holder != nullptr, "no folder that only this user may change was found");  \
  QTemporaryDir& name = *name##Holder

// A slot whose name ends in _data supplies the rows for the slot of the same name without it. The
// test body runs anew for each row, so a scratch folder made in the body is never shared between
// rows.
class PlatformUninstallerTest : public QObject {
  Q_OBJECT

 private slots:
  void refusesALogItCannotUnderstand_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");  // a part of the message
    QTest::newRow("not a log") << QByteArray("hello\n") << "its first line is not";
    QTest::newRow("an older format") << QByteArray("Quorvel-lite installation log 0\n") << "its first line is not";
    // Without its last newline the text ends in "user\t0". Such a line could be the start of a
    // longer number, so an unfinished last line is refused even though it would parse.
    QTest::newRow("cut short") << Header().chopped(1) << "cut short";
    QTest::newRow("unknown keyword") << Header() + "remove\t/p/x\n" << "Line 4 of the installation log LOG begins with \"remove\"";
    QTest::newRow("size not a number") << Header() + "file\t1e3\t" + kDigest + "\t/p/x\n" << "Line 4 of the installation log LOG gives no size";
    QTest::newRow("negative size") << Header() + "file\t-1\t" + kDigest + "\t/p/x\n" << "Line 4 of the installation log LOG gives no size";
    QTest::newRow("short digest") << Header() + "file\t1\tabc\t/p/x\n" << "gives no SHA-256";
    // The length of 64 is right here, so the row fails on the case of the digits alone.
    QTest::newRow("upper-case digest") << Header() + "file\t1\t" + QByteArray(64, 'A') + "\t/p/x\n" << "gives no SHA-256";
    QTest::newRow("a field missing") << Header() + "file\t1\t/p/x\n" << "must hold \"file\", the size, the SHA-256 and the path";
    QTest::newRow("a field too many") << Header() + "folder\t/p/x\t/p/y\n" << "must hold \"folder\" and the path";
    // Two tabs in a row make an empty target field: the number of fields is right, but one holds
    // nothing.
    QTest::newRow("link without target") << Header() + "link\t\t/p/x\n" << "must hold \"link\"";
    QTest::newRow("entry before the prefix") << QByteArray(kLogHeader) + "\nfolder\t/p/x\nprefix\t/p\nuser\t0\n"
                                             << "Line 2 of the installation log LOG comes before";
    // The log ends before any user line, yet the message is about the prefix: a bad prefix is
    // reported ahead of a missing user.
    QTest::newRow("relative prefix") << QByteArray(kLogHeader) + "\nprefix\tp\n" << "not an absolute, plain path";
    QTest::newRow("prefix with ..") << QByteArray(kLogHeader) + "\nprefix\t/p/../etc\n" << "not an absolute, plain path";
    // A second prefix of "/" would put every absolute path inside the prefix, so a later line must
    // not be able to replace the first one.
    QTest::newRow("second prefix") << Header() + "prefix\t/\n" << "names a second prefix";
    QTest::newRow("no user") << QByteArray(kLogHeader) + "\nprefix\t/p\n" << "names no prefix or no user";
    QTest::newRow("user not a number") << QByteArray(kLogHeader) + "\nprefix\t/p\nuser\troot\n" << "names no user id";
  }
  void refusesALogItCannotUnderstand() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    // Nothing is read from disk here; "LOG" is just the name the messages quote.
    const LogReadResult result = ParseInstallLog(text, "LOG");
    QVERIFY(!result.Ok);
    QVERIFY2(result.Message.contains(message), qPrintable(result.Message));
  }

  void readsAWellFormedLog() {
    const LogReadResult result =
        ParseInstallLog(Header() + "# a remark\n\nfolder\t/p/a\nfile\t12\t" + kDigest + "\t/p/a/with\ttab? no: blank ok\n", "LOG");
    QVERIFY(!result.Ok);  // a path with a tab has one field too many: refused, not misread
    // Tabs separate the fields, so a blank within a path, as in "b c", belongs to the path.
    const LogReadResult good =
        ParseInstallLog(Header() + "folder\t/p/a\nfile\t12\t" + kDigest + "\t/p/a/b c\nlink\t../x\t/p/a/l\n", "LOG");
    QVERIFY2(good.Ok, qPrintable(good.Message));
    QCOMPARE(good.Log.Prefix, QStringLiteral("/p"));
    // The prefix and user lines set properties of the log and are not counted as entries.
    QCOMPARE(good.Log.Entries.size(), std::size_t{3});
    QCOMPARE(good.Log.Entries[1].Path, QStringLiteral("/p/a/b c"));
    QCOMPARE(good.Log.Entries[1].Size, qint64{12});
    QCOMPARE(good.Log.Entries[1].Line, 5);
    // The target is kept as written and not resolved against the link's folder.
    QCOMPARE(good.Log.Entries[2].Target, QStringLiteral("../x"));
  }

  void readsOnlyARegularFileOfBoundedSize_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("named pipe") << "fifo" << "is not a regular file";
    QTest::newRow("folder") << "folder" << "is not a regular file";
    QTest::newRow("device") << "device" << "is not a regular file";
    QTest::newRow("too large") << "large" << "larger than 1 MiB";
    QTest::newRow("missing") << "missing" << "cannot be opened";
  }
  void readsOnlyARegularFileOfBoundedSize() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    SAFE_SCRATCH(dir);
    // For the "missing" row nothing is created at this path.
    QString path = dir.filePath("LOG");
    // The pipe has no writer, so a plain blocking open for reading would wait forever and hang the
    // test.
    if (kind == "fifo") QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    if (kind == "folder") QVERIFY(QDir().mkdir(path));
    // /dev/zero never reaches an end, so it has to be refused by its type before its content is
    // read.
    if (kind == "device") path = "/dev/zero";
    // The filler alone is 1048576 bytes, exactly 1 MiB; the header in front of it takes the file
    // over the limit.
    if (kind == "large") Write(path, Header() + QByteArray(1 << 20, '#'));
    const LogReadResult result = ReadInstallLog(path);  // a pipe must not block here
    QVERIFY(!result.Ok);
    QVERIFY2(result.Message.contains(message), qPrintable(result.Message));
  }

  // The words in the "change" column are matched literally in the test body, so a new row needs a
  // matching branch there. Keep stands for something the user may have altered, Refuse for
  // something the uninstaller must not touch, and Missing for an entry with nothing left to
  // remove.
  void judgesEachEntryAgainstTheDisk_data() {
    QTest::addColumn<QString>("change");  // what happens to the installation before judging
    QTest::addColumn<QString>("entry");   // the entry judged, below the prefix
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unchanged file") << "" << "lib/app/one" << int(Verdict::Remove) << "";
    QTest::newRow("unchanged link") << "" << "lib/app/alias" << int(Verdict::Remove) << "";
    QTest::newRow("folder") << "" << "lib/app" << int(Verdict::Remove) << "";
    QTest::newRow("same size, other content") << "edit one" << "lib/app/one" << int(Verdict::Keep) << "was changed";
    QTest::newRow("other size") << "grow one" << "lib/app/one" << int(Verdict::Keep) << "was changed";
    QTest::newRow("replaced by a link") << "link one" << "lib/app/one" << int(Verdict::Keep) << "replaced by a symbolic link";
    QTest::newRow("link pointing elsewhere") << "retarget alias" << "lib/app/alias" << int(Verdict::Keep) << "points elsewhere";
    QTest::newRow("link replaced by a file") << "file alias" << "lib/app/alias" << int(Verdict::Keep) << "was replaced";
    QTest::newRow("gone") << "remove one" << "lib/app/one" << int(Verdict::Missing) << "already gone";
    QTest::newRow("a named pipe now") << "fifo one" << "lib/app/one" << int(Verdict::Refuse) << "is not a regular file";
    QTest::newRow("folder now a link") << "link folder" << "lib/app" << int(Verdict::Refuse) << "no longer a folder";
    // The file itself is unchanged, with the right size and digest. It is refused because a folder
    // on its path is now a link that leads out of the prefix.
    QTest::newRow("folder above is a link out") << "link folder" << "lib/app/one" << int(Verdict::Refuse)
                                                << "lies behind a symbolic link";
    QTest::newRow("outside the prefix") << "" << "../outside" << int(Verdict::Refuse) << "contains \"..\"";
    QTest::newRow("another user's file") << "chown one" << "lib/app/one" << int(Verdict::Refuse) << "belongs to user 65534";
  }
  void judgesEachEntryAgainstTheDisk() {
    QFETCH(QString, change);
    QFETCH(QString, entry);
    QFETCH(int, verdict);
    QFETCH(QString, reason);
    // Asked before anything is created; the skip ends this row and leaves the others to run.
    if (change.startsWith("chown") && ::geteuid() != 0) QSKIP("only the superuser can give a file to another user");
    SAFE_SCRATCH(dir);
    const QString prefix = dir.filePath("prefix");
    // The log is read while the tree is still intact, so the changes below affect the judgement of
    // the entry and not the reading of the log.
    const LogReadResult read = ReadInstallLog(Install(prefix));
    QVERIFY2(read.Ok, qPrintable(read.Message));
    const QString one = prefix + "/lib/app/one";
    // "ONE\n" has 4 bytes like the original, so only the digest can tell the two apart. The longer
    // text in the next case has 12 and differs in size already.
    if (change == "edit one") Write(one, "ONE\n");
    if (change == "grow one") Write(one, "one, longer\n");
    if (change == "link one") QVERIFY(QFile::remove(one) && QFile::link("two", one));
    // The new target "two" exists in the same folder, so the link is not broken; it differs from
    // the log only in its target text.
    if (change == "retarget alias") QVERIFY(QFile::remove(prefix + "/lib/app/alias") && QFile::link("two", prefix + "/lib/app/alias"));
    if (change == "file alias") {
      QVERIFY(QFile::remove(prefix + "/lib/app/alias"));
      // The file gets the very content the link used to lead to, so reading through the path would
      // show no difference; the kind of the object has to be compared.
      Write(prefix + "/lib/app/alias", "one\n");
    }
    if (change == "remove one") QVERIFY(QFile::remove(one));
    if (change == "fifo one") QVERIFY(QFile::remove(one) && ::mkfifo(QFile::encodeName(one).constData(), 0600) == 0);
    if (change == "chown one") QVERIFY(::chown(QFile::encodeName(one).constData(), 65534, 65534) == 0);
    if (change == "link folder") {
      // The folder moves out of the prefix and a link to it takes its place, its files the same.
      QVERIFY(QDir().rename(prefix + "/lib/app", dir.filePath("moved")));
      QVERIFY(QFile::link(dir.filePath("moved"), prefix + "/lib/app"));
    }
    LogEntry judged;
    // Copying the logged entry brings its size, digest and target along, which the judgement
    // compares with the disk.
    for (const LogEntry& logged : read.Log.Entries)
      if (logged.Path == prefix + "/" + entry) judged = logged;
    if (judged.Path.isEmpty()) {  // an entry the log does not hold: made up here
      judged.Path = prefix + "/" + entry;
      judged.What = LogEntry::Kind::File;
    }
    // The log is passed along with the entry because the entry is judged against the log's prefix
    // and user.
    const JudgedEntry result = JudgeEntry(read.Log, judged);
    QCOMPARE(int(result.What), verdict);
    QVERIFY2(result.Reason.contains(reason), qPrintable(result.Reason));
  }

  void refusesEntriesOutsideThePrefix_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("another folder") << "/etc/passwd";
    // With the prefix /t/prefix this becomes /t/prefix-other/x. A bare comparison of the
    // beginnings would accept it, so the prefix must be followed by a slash.
    QTest::newRow("beside the prefix, sharing its start") << "PREFIX-other/x";
    QTest::newRow("the prefix itself") << "PREFIX";
    QTest::newRow("relative") << "lib/app/one";
  }
  void refusesEntriesOutsideThePrefix() {
    QFETCH(QString, path);
    SAFE_SCRATCH(dir);
    const QString prefix = dir.filePath("prefix");
    const LogReadResult read = ReadInstallLog(Install(prefix));
    QVERIFY(read.Ok);
    // Apart from the path the entry keeps its default values, as the path alone must be enough for
    // a refusal.
    LogEntry entry;
    entry.Path = path.replace("PREFIX", prefix);
    const JudgedEntry result = JudgeEntry(read.Log, entry);
    QCOMPARE(int(result.What), int(Verdict::Refuse));
  }

  void answerNoRemovesNothing() {
    SAFE_SCRATCH(dir);
    const QString prefix = dir.filePath("prefix");
    const QString log = Install(prefix);
    RecordingDialogs dialogs;
    dialogs.Answer = false;
    QCOMPARE(RunUninstaller({"-n", log}, dialogs, {}), kNothingDone);
    // A single window means that the run ended at the question, with no report after it.
    QCOMPARE(dialogs.Windows.size(), std::size_t{1});
    QCOMPARE(dialogs.Windows[0].Kind, QStringLiteral("confirm"));
    QVERIFY(dialogs.Windows[0].Details.contains(prefix + "/lib/app/one"));
    QVERIFY(QFile::exists(prefix + "/lib/app/one") && QFile::exists(log));
  }

  // One run that mixes the cases: an unchanged file and link go, while a changed file, an unlisted
  // file, an entry outside the prefix and the folder that still holds something stay.
  void answerYesRemovesWhatTheLogListsAndNamesTheRest() {
    SAFE_SCRATCH(dir);
    const QString prefix = dir.filePath("prefix");
    Write(dir.filePath("outside"), "one\n");
    // The outside file exists with the logged size and digest, so its location is the one thing
    // that speaks against it.
    const QString log = Install(prefix, "file\t4\t" + Sha256("one\n") + "\t" + QFile::encodeName(dir.filePath("outside")) + "\n");
    // "changed\n" has 8 bytes, just like "two two\n", so the change shows in the digest and not in
    // the size.
    Write(prefix + "/lib/app/two", "changed\n");
    Write(prefix + "/lib/app/mine", "not the install's\n");
    RecordingDialogs dialogs;
    // No answer is set, so RecordingDialogs agrees by default. The return value tells a run that
    // left something behind from one that did nothing.
    QCOMPARE(RunUninstaller({"-n", log}, dialogs, {}), kSomethingStays);
    QCOMPARE(dialogs.Windows.size(), std::size_t{2});
    const QString& report = dialogs.Windows[1].Details;
    QVERIFY2(report.contains("Removed:\n    " + prefix + "/lib/app/one\n"), qPrintable(report));
    QVERIFY(report.contains(prefix + "/lib/app/two: was changed since the install"));
    QVERIFY(report.contains(dir.filePath("outside") + ": is not inside the installation prefix"));
    QVERIFY(report.contains(prefix + "/lib/app: is not empty, so it stays"));
    // The log is removed as well, although some of the entries it lists stay.
    QVERIFY(!QFile::exists(prefix + "/lib/app/one") && !QFile::exists(prefix + "/lib/app/alias") && !QFile::exists(log));
    QVERIFY(QFile::exists(prefix + "/lib/app/two") && QFile::exists(prefix + "/lib/app/mine") && QFile::exists(dir.filePath("outside")));
  }

  void refusesTheWholeLog_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong call") << "arguments" << "is started as: ST6UNST.EXE -n <installation log>";
    QTest::newRow("log outside its prefix") << "moved" << "does not lie inside the prefix";
    QTest::newRow("log is a link") << "link" << "is not a regular file";
    QTest::newRow("log of another user") << "chown" << "belongs to user 65534";
    QTest::newRow("log others may write") << "mode 0666" << "can be changed by other users than its owner and root (its mode is 0666)";
    QTest::newRow("log its group may write") << "mode 0664" << "(its mode is 0664)";
    QTest::newRow("log in a folder others may change") << "open folder" << "lib/app\" can be changed by other users";
    QTest::newRow("log below a folder others may change") << "open prefix" << "prefix\" can be changed by other users";
    QTest::newRow("log reached through a folder others may change") << "open path" << "open\" can be changed by other users";
  }
  // Each row spoils one thing about the call, the log or its folders. The run must then end in a
  // single refusal, before the question is asked and with the installation intact.
  void refusesTheWholeLog() {
    QFETCH(QString, how);
    QFETCH(QString, message);
    if (how == "chown" && ::geteuid() != 0) QSKIP("only the superuser can give a file to another user");
    SAFE_SCRATCH(dir);
    const QString prefix = dir.filePath("prefix");
    QString log = Install(prefix);
    QStringList arguments{"-n", log};
    if (how == "arguments") arguments = QStringList{log};
    if (how == "moved") {
      QVERIFY(QFile::rename(log, dir.filePath("LOG")));
      // Both variables follow the move: the argument so that the run finds the log, and log so
      // that the last check looks for it in its new place.
      arguments[1] = log = dir.filePath("LOG");
    }
    if (how == "link") {
      QVERIFY(QFile::link(log, dir.filePath("LOG")));
      // Here log keeps naming the real file; the run is given the link, which must be refused
      // although its target is a good log.
      arguments[1] = dir.filePath("LOG");
    }
    if (how == "chown") QVERIFY(::chown(QFile::encodeName(log).constData(), 65534, 65534) == 0);
    // The mode is the text after "mode ", read as octal: "mode 0664" gives 0664, which lets the
    // group write. Using chmod makes the result independent of the umask.
    if (how.startsWith("mode "))
      QVERIFY(::chmod(QFile::encodeName(log).constData(), how.mid(5).toUInt(nullptr, 8)) == 0);
    if (how == "open folder") QVERIFY(::chmod(QFile::encodeName(prefix + "/lib/app").constData(), 0777) == 0);
    // Mode 0775 opens the prefix to its group and not to everyone, and the prefix lies two levels
    // above the log, so the folders further up are checked too.
    if (how == "open prefix") QVERIFY(::chmod(QFile::encodeName(prefix).constData(), 0775) == 0);
    if (how == "open path") {
      // The log's own folders are safe, but the path given leads through one others may change.
      QVERIFY(QDir().mkdir(dir.filePath("open")));
      QVERIFY(::chmod(QFile::encodeName(dir.filePath("open")).constData(), 0777) == 0);
      QVERIFY(QFile::link(prefix + "/lib/app", dir.filePath("open/app")));
      arguments[1] = dir.filePath("open/app/LOG");
    }
    RecordingDialogs dialogs;
    QCOMPARE(RunUninstaller(arguments, dialogs, {}), kNothingDone);
    QCOMPARE(dialogs.Windows.size(), std::size_t{1});
    QCOMPARE(dialogs.Windows[0].Kind, QStringLiteral("refuse"));
    QVERIFY2(dialogs.Windows[0].Text.contains(message), qPrintable(dialogs.Windows[0].Text));
    QVERIFY(QFile::exists(prefix + "/lib/app/one") && QFile::exists(log));
  }

  void headlineSaysWhatHappened_data() {
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<QString>("headline");
    QTest::newRow("all removed") << QStringList{"/p/a"} << QStringList{} << "Quorvel-lite was removed from \"/p\".";
    QTest::newRow("some removed")
        << QStringList{"/p/a"} << QStringList{"/p/b: cannot be removed: busy"}
        << "Quorvel-lite was removed from \"/p\", except for what is listed below as kept, refused or not removable.";
    QTest::newRow("nothing removed, a read-only prefix")
        << QStringList{} << QStringList{"/p/a: cannot be removed: read-only"}
        << "Nothing was removed from \"/p\": Quorvel-lite stays installed there, as listed below.";
  }
  // Plan and Outcome are filled in by hand, so this checks the wording without touching the disk;
  // /p need not exist.
  void headlineSaysWhatHappened() {
    QFETCH(QStringList, removed);
    QFETCH(QStringList, failed);
    QFETCH(QString, headline);
    Plan plan;
    plan.Ok = true;
    plan.Log.Prefix = "/p";
    Outcome outcome;
    outcome.Removed = removed;
    outcome.Failed = failed;
    QString text, details;
    DescribeOutcome(plan, outcome, text, details);
    // The headline is compared as a whole, unlike the messages above: one failure beside a removal
    // must read differently from a run that removed nothing.
    QCOMPARE(text, headline);
  }
};

// The class with Q_OBJECT is declared in this .cpp file, so its generated moc code has to be
// included after it; without that the program would not link.
QTEST_MAIN(PlatformUninstallerTest)
#include "tst_platform_uninstaller.moc"
