// What the save-results page refuses: a network that was not built for the pattern file now
// loaded (reached the way a user reaches it, through the real pages), and typed file names that
// the file system cannot hold as typed. Neither writes or replaces any file.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "frame/file_lists.h"
#include "pages/app.h"
#include "pages/load_file.h"
#include "pages/jitter_plot.h"
#include "pages/multilayer.h"
#include "pages/probe_network.h"
#include "pages/save_results.h"
#include "pages/test_multilayer.h"
#include "tests/qt_test_files.h"

using namespace quorvel;

namespace {

using quorvel::testing::Contents;
using quorvel::testing::WriteFile;

const char* const kOverwrite = "File already exists -- overwrite it?";

// Double-clicks the named entry of a file list as a user does.
bool DoubleClickFile(FileList* list, const QString& name) {
  if (!QTest::qWaitFor([&] { return !list->findItems(name, Qt::MatchExactly).isEmpty(); })) return false;
  QListWidgetItem* item = list->findItems(name, Qt::MatchExactly).front();
  const QPoint at = list->visualItemRect(item).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  return true;
}

void DoubleClickRow(QListWidget* list, int row) {
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

}  // namespace

class TstSaveRefusals : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    home_ = QDir::currentPath();
  }

  void init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    dir_ = QDir(tmp_->path()).canonicalPath();
    for (const char* name : {"xor.net", "parity4.net", "and.net", "or.net"})
      QVERIFY(QFile::copy(QString(QUORVEL_EXAMPLES) + "/" + name, dir_ + "/" + name));
    QVERIFY(QDir::setCurrent(dir_));  // every list starts in the program's current folder
    state_ = std::make_unique<NetworkState>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    app_->ExitHandler = [] {};
    RegisterAllPages(*app_);
  }

  void cleanup() {
    for (int id = 0; id < kPageCount; ++id) app_->Close(static_cast<PageId>(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
    QDir::setCurrent(home_);
    tmp_.reset();
  }

  // Train xor, open the save page, choose "Train A New Network On A New Problem", read parity4,
  // go back to the save page that is still open and save: refused, as the probe page refuses,
  // and nothing is written; still refused once the setup page has built the new network but
  // before it is trained. So is a new problem with the very same layers (and, then or). Once
  // the setup page has built and trained the network for the new file, the same save goes
  // through and names it.
  void networkOfAnotherProblemIsNotSaved_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("lastRow");
    QTest::newRow("other layers") << "xor.net" << "parity4.net" << "Pattern 16\t";
    QTest::newRow("same layers") << "and.net" << "or.net" << "Pattern 4\t";
  }
  void networkOfAnotherProblemIsNotSaved() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, lastRow);
    auto* loadFile = qobject_cast<LoadFile*>(app_->Open(PageId::LoadFile));
    QVERIFY(loadFile);
    QVERIFY(DoubleClickFile(loadFile->File1(), first));
    Click(loadFile->NextPage());
    auto* setup = app_->FindAs<Multilayer>(PageId::Multilayer);
    QVERIFY(setup);
    Click(setup->findChild<QPushButton*>("StartTraining"));
    QVERIFY(state_->EpochsDone > 0);
    Click(setup->findChild<QPushButton*>("TestRecall"));
    auto* menu = app_->FindAs<TestMultilayer>(PageId::TestMultilayer);
    QVERIFY(menu);
    DoubleClickRow(menu->TestList(), 1);  // "Save Summary As A Text File"
    auto* save = app_->FindAs<SaveResults>(PageId::SaveResults);
    QVERIFY(save);
    DoubleClickRow(menu->TestList(), 0);  // "Probe Network Responses To Selected Patterns"
    auto* probe = app_->FindAs<ProbeNetwork>(PageId::ProbeNetwork);
    QVERIFY(probe);
    DoubleClickRow(menu->TestList(), 3);  // "Plot Jittered Density Plots Of Hidden Units"
    auto* jitter = app_->FindAs<JitterPlot>(PageId::JitterPlot);
    QVERIFY(jitter);
    DoubleClickRow(menu->ContinueList(), 2);  // "Train A New Network On A New Problem"
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    loadFile = app_->FindAs<LoadFile>(PageId::LoadFile);
    QVERIFY(loadFile);
    QVERIFY(!app_->IsOpen(PageId::Multilayer));
    QVERIFY(DoubleClickFile(loadFile->File1(), second));
    QCOMPARE(state_->PatternFileName, second.toStdString());
    QVERIFY(dialogs_->Messages.empty());

    save->activateWindow();
    dialogs_->InputAnswers.push_back(QString("mixed"));
    Click(save->FileButton());
    Click(save->SaveFile());
    const QString target = dir_ + "/mixed.txt";
    QCOMPARE(Contents(target), QByteArray("<missing>"));
    QCOMPARE(QDir(dir_).entryList(QDir::Files | QDir::Hidden).size(), 4);  // the pattern files only
    QCOMPARE(int(dialogs_->Messages.size()), 1);
    const ScriptedDialogs::Shown& shown = dialogs_->Messages.front();
    QCOMPARE(shown.Text, QString("The network has not been built for the pattern file %1 yet. Set it up and train it "
                                 "on the setup page first.")
                             .arg(second));
    QCOMPARE(shown.Icon, MessageIcon::Exclamation);
    QCOMPARE(shown.Buttons, MessageButtons::Ok);
    QVERIFY(save->FileNameLabel()->text() != "The file has been saved!");

    // The setup page builds the network for the new file when it opens, with zero weights and
    // the old run's figures still in the state: the save page, the probe page and the jitter plot
    // left open all still refuse, now because it is not trained.
    Click(loadFile->NextPage());
    setup = app_->FindAs<Multilayer>(PageId::Multilayer);
    QVERIFY(setup);
    const QString untrained =
        QString("The network has not been trained on the pattern file %1 yet. Train it on the setup page first.")
            .arg(second);
    save->activateWindow();
    Click(save->SaveFile());
    QCOMPARE(Contents(target), QByteArray("<missing>"));
    QCOMPARE(int(dialogs_->Messages.size()), 2);
    QCOMPARE(dialogs_->Messages.back().Text, untrained);
    probe->activateWindow();
    probe->PatternBox()->setText("1");
    Click(probe->PatternOK());
    QCOMPARE(int(dialogs_->Messages.size()), 3);
    QCOMPARE(dialogs_->Messages.back().Text, untrained);
    QCOMPARE(dialogs_->Messages.back().Title, QString("Pattern Number"));
    QVERIFY(probe->WindowText().isEmpty());
    jitter->activateWindow();
    Click(jitter->PatternOK());
    QCOMPARE(int(dialogs_->Messages.size()), 4);
    QCOMPARE(dialogs_->Messages.back().Text, untrained);
    QCOMPARE(dialogs_->Messages.back().Title, QString("Hidden Unit"));

    // The same save once the network is trained for the new file.
    Click(setup->findChild<QPushButton*>("StartTraining"));
    save->activateWindow();
    Click(save->SaveFile());
    QCOMPARE(int(dialogs_->Messages.size()), 4);
    QCOMPARE(save->FileNameLabel()->text(), QString("The file has been saved!"));
    const QByteArray report = Contents(target);
    QVERIFY(report.contains("Results Of Training With File: " + second.toUtf8() + "\r\r\n"));
    QVERIFY(report.contains(lastRow.toUtf8()));
  }

  // Names with a NUL character, or characters the file system's encoding cannot give back as
  // typed: the system's calls would see another name than the one the overwrite question checks.
  // A file named as the text before the NUL exists; it must stay as it is, without a question.
  void namesTheFileSystemCannotHoldAreRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    const QString nul = QString(QChar(0));
    QTest::newRow("NUL inside") << "results" + nul + "x" << "NUL";
    QTest::newRow("NUL at the end") << "results" + nul << "NUL";
    QTest::newRow("NUL first") << nul + "results" << "NUL";
    QTest::newRow("lone surrogate") << QString("results") + QChar(0xD800) << "cannot be stored";
  }
  void namesTheFileSystemCannotHoldAreRefused() {
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    state_->PatternFileName = "xor.net";
    QVERIFY(ReadPatternFile(*state_, QFile::encodeName(dir_ + "/xor.net").toStdString(), "xor.net").Ok);
    AllocateNetwork(*state_);
    WriteFile(dir_ + "/results", "older\n");
    const QStringList before = QDir(dir_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    auto* save = qobject_cast<SaveResults*>(app_->Open(PageId::SaveResults));
    QVERIFY(save);
    dialogs_->InputAnswers.push_back(typed);
    Click(save->FileButton());
    QVERIFY(state_->ResultsFileName.empty());
    QCOMPARE(int(dialogs_->Messages.size()), 1);
    const ScriptedDialogs::Shown& shown = dialogs_->Messages.front();
    QCOMPARE(shown.Title, QString("Name File"));
    QCOMPARE(shown.Icon, MessageIcon::Exclamation);
    QVERIFY2(shown.Text.contains(reason), qPrintable(shown.Text));
    QVERIFY2(!shown.Text.contains(QChar(0)), "the message shows the NUL it refuses");

    Click(save->SaveFile());
    QCOMPARE(int(dialogs_->Messages.size()), 1);  // neither the overwrite question nor a message
    QCOMPARE(Contents(dir_ + "/results"), QByteArray("older\n"));
    QCOMPARE(QDir(dir_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
  }

  // An ordinary name after a refused one is taken as usual and asks before replacing a file.
  void ordinaryNameAfterARefusalAsksBeforeReplacing() {
    QVERIFY(ReadPatternFile(*state_, QFile::encodeName(dir_ + "/xor.net").toStdString(), "xor.net").Ok);
    state_->PatternFileName = "xor.net";
    AllocateNetwork(*state_);
    state_->NetworkTrainedForPatterns = true;  // stands for a trained network
    WriteFile(dir_ + "/results.txt", "older\n");
    auto* save = qobject_cast<SaveResults*>(app_->Open(PageId::SaveResults));
    QVERIFY(save);
    dialogs_->InputAnswers.push_back(QString("results") + QChar(0));
    dialogs_->InputAnswers.push_back(QString("results"));
    Click(save->FileButton());
    Click(save->FileButton());
    QCOMPARE(save->FileNameLabel()->text(), QString("results.txt"));
    dialogs_->MessageAnswers.push_back(DialogAnswer::No);
    Click(save->SaveFile());
    QCOMPARE(dialogs_->Messages.back().Text, QString(kOverwrite));
    QCOMPARE(Contents(dir_ + "/results.txt"), QByteArray("older\n"));
  }

 private:
  QString home_;
  QString dir_;
  std::unique_ptr<QTemporaryDir> tmp_;
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;
};

QTEST_MAIN(TstSaveRefusals)
#include "tst_save_refusals.moc"
