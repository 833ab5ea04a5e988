// Choosing a file in the trainer's file lists as a user does, with the mouse and the keyboard:
// the file each page acts on is the one the list shows chosen; a click on the empty part of a
// list keeps the choice (on the menu too); the save page lists the file it has just saved.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine/record_responses.h"
#include "frame/dialogs.h"
#include "frame/file_lists.h"
#include "frame/page.h"
#include "pages/app.h"
#include "tests/qt_test_files.h"

using namespace quorvel;

Q_DECLARE_METATYPE(PageId)

namespace {

using quorvel::testing::Contents;
using quorvel::testing::WriteFile;

// Two pattern files of the same shape and two text files; b.net has five patterns.
constexpr char kFourPatterns[] = "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0";
constexpr char kFivePatterns[] = "1 2 2 5  0 0 0 1 1 0 1 1 0.5 0.5  0 1 1 0 1";

void BuildNetwork(NetworkState& s) {
  QVERIFY(ReadPatternText(s, kFourPatterns, "xor.net"));
  s.PatternFileName = "xor.net";
  s.NetworkType = std::string(kIntDev);
  AllocateNetwork(s);
  s.NetworkTrainedForPatterns = true;  // the weights set below stand for a trained network
  ApplyNetworkType(s);
  s.SSEHistoryCount = 1;
  s.SSEHistory[1] = {0.0, 1.0};
  RecordNetworkResponses(s);
}

QPoint Centre(QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? QPoint(-1, -1) : list->visualItemRect(found.first()).center();
}

// A point in the list below its last item.
QPoint EmptyPart(QListWidget* list) {
  const QRect last = list->visualItemRect(list->item(list->count() - 1));
  return QPoint(last.center().x(), last.bottom() + 20);
}

}  // namespace

class TestFileChoice : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir dir_;
  QString savedCurrent_;
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;

  QString Path(const char* name) const { return QDir(dir_.path()).filePath(name); }

  FileList* OpenList(PageId id) {
    QWidget* page = app_->Open(id);
    if (page == nullptr || !QTest::qWaitForWindowExposed(page)) return nullptr;
    const char* name = id == PageId::Generalize ? "File2" : "File1";
    return page->findChild<FileList*>(name);
  }

 private slots:
  void init() {
    savedCurrent_ = QDir::currentPath();
    QVERIFY(dir_.isValid());
    WriteFile(Path("a.net"), kFourPatterns);
    WriteFile(Path("b.net"), kFivePatterns);
    WriteFile(Path("a.txt"), "old a");
    WriteFile(Path("b.txt"), "old b");
    // The lists start in the program's current folder.
    QVERIFY(QDir::setCurrent(dir_.path()));
    state_ = std::make_unique<NetworkState>();
    BuildNetwork(*state_);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    RegisterAllPages(*app_);
    app_->ExitHandler = [] {};
  }
  void cleanup() {
    for (int id = 0; id < kPageCount; ++id) app_->Close(static_cast<PageId>(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
    QDir::setCurrent(savedCurrent_);
  }

  // A click on the first file, then Down: each page acts on the second file, the one the list
  // shows chosen.
  void keyboardChoiceIsWhatThePageUses_data() {
    QTest::addColumn<PageId>("id");
    QTest::newRow("load file, Enter") << PageId::LoadFile;
    QTest::newRow("generalise, Read The New File") << PageId::Generalize;
    QTest::newRow("save results, Save The File") << PageId::SaveResults;
  }
  void keyboardChoiceIsWhatThePageUses() {
    QFETCH(PageId, id);
    FileList* list = OpenList(id);
    QVERIFY(list != nullptr);
    const bool save = id == PageId::SaveResults;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Centre(list, save ? "a.txt" : "a.net"));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->FileName(), QString(save ? "b.txt" : "b.net"));
    QWidget* page = list->window();
    switch (id) {
      case PageId::LoadFile:
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(state_->PatternFileName, std::string("b.net"));
        QCOMPARE(state_->NumPatterns, 5);
        break;
      case PageId::Generalize:
        QTest::mouseClick(page->findChild<QPushButton*>("ReadNewFile"), Qt::LeftButton);
        QCOMPARE(state_->PatternFileName, std::string("b.net"));
        QCOMPARE(state_->NumPatterns, 5);
        break;
      default:
        QCOMPARE(page->findChild<QLabel*>("FileNameLabel")->text(), QString("b.txt"));
        dialogs_->MessageAnswers = {DialogAnswer::Yes};
        QTest::mouseClick(page->findChild<QPushButton*>("SaveFile"), Qt::LeftButton);
        QCOMPARE(Contents(Path("a.txt")), QByteArray("old a"));
        QVERIFY(Contents(Path("b.txt")).startsWith("Multilayer Perceptron Training Program"));
        break;
    }
  }

  // A click below the last file keeps the file chosen, on every page's list.
  void emptyClickKeepsTheChoice_data() {
    QTest::addColumn<PageId>("id");
    QTest::newRow("load file") << PageId::LoadFile;
    QTest::newRow("generalise") << PageId::Generalize;
    QTest::newRow("save results") << PageId::SaveResults;
  }
  void emptyClickKeepsTheChoice() {
    QFETCH(PageId, id);
    FileList* list = OpenList(id);
    QVERIFY(list != nullptr);
    const QString name = id == PageId::SaveResults ? "b.txt" : "b.net";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Centre(list, name));
    QCOMPARE(list->FileName(), name);
    QVERIFY(list->viewport()->rect().contains(EmptyPart(list)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, EmptyPart(list));
    QCOMPARE(list->FileName(), name);
    QCOMPARE(list->ListIndex(), 1);
  }

  // The save page lists what it has just saved under a new name, chosen; saving over a listed
  // file keeps that file chosen.
  void savedFileIsListed() {
    FileList* list = OpenList(PageId::SaveResults);
    QVERIFY(list != nullptr);
    QWidget* page = list->window();
    dialogs_->InputAnswers = {QString("results")};
    QTest::mouseClick(page->findChild<QPushButton*>("FileButton"), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QPushButton*>("SaveFile"), Qt::LeftButton);
    QVERIFY(QFile::exists(Path("results.txt")));
    QCOMPARE(list->findItems("results.txt", Qt::MatchExactly).size(), 1);
    QCOMPARE(list->FileName(), QString("results.txt"));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Centre(list, "a.txt"));
    dialogs_->MessageAnswers = {DialogAnswer::Yes};
    QTest::mouseClick(page->findChild<QPushButton*>("SaveFile"), Qt::LeftButton);
    QCOMPARE(list->FileName(), QString("a.txt"));
    QCOMPARE(list->count(), 3);
  }

  // On the menu, an item clicked and then a double-click on the empty part of the list: the
  // double-click acts on the item.
  void menuEmptyDoubleClickActsOnTheChoice() {
    app_->Register(PageId::SaveResults, [](App&) -> QWidget* {
      return new Page("SaveResults", "stub", PageFrame::Design{9000, 7000});
    });
    QWidget* menu = app_->Open(PageId::TestMultilayer);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    auto* list = menu->findChild<QListWidget*>("TestList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Centre(list, "Save Summary As A Text File"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, EmptyPart(list));
    QCOMPARE(list->currentRow(), 1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, EmptyPart(list));
    QVERIFY(dialogs_->Messages.empty());
    QVERIFY(app_->IsOpen(PageId::SaveResults));
  }
};

QTEST_MAIN(TestFileChoice)
#include "tst_file_choice.moc"
