// The load-file page driven through its real widgets: browsing, reading pattern files by
// double-click, refusals, and handing over to the setup page.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "frame/file_lists.h"
#include "pages/app.h"
#include "pages/load_file.h"

using namespace quorvel;

namespace {

// The fixtures of this test: small pattern files and one other file, in tests/data/load_file
// (the data macro names tests/data or, in this folder's build, a data folder beside it).
QString FixtureDir() {
  for (const QString& candidate :
       {QStringLiteral(QUORVEL_TEST_DATA "/load_file"), QStringLiteral(QUORVEL_TEST_DATA "/../../data/load_file")}) {
    const QString clean = QDir::cleanPath(candidate);
    if (QDir(clean).exists()) return clean;
  }
  return {};
}

// What a read may change in the state, flattened for comparison.
QStringList Snapshot(const NetworkState& s) {
  QStringList out;
  out << QString("counts %1 %2 %3 %4 %5")
             .arg(s.NumOutputs)
             .arg(s.NumHidden)
             .arg(s.NumInputs)
             .arg(s.NumPatterns)
             .arg(s.NumTargetValues);
  out << QString("file %1 skip %2 fresh %3")
             .arg(QString::fromStdString(s.PatternFileName))
             .arg(s.SkipHiddenCount)
             .arg(s.FreshStart);
  for (const Matrix* m : {&s.InputPatterns, &s.TargetPatterns, &s.HiddenResponses, &s.OutputResponses}) {
    QString line = QString("%1x%2:").arg(m->LastRow()).arg(m->LastCol());
    for (int r = 0; r <= m->LastRow(); ++r)
      for (int c = 0; c <= m->LastCol(); ++c) line += QString(" %1").arg((*m)(r, c));
    out << line;
  }
  out << QString("order %1").arg(s.PatternOrder.size());
  return out;
}

// A stand-in for the setup page: records what it found in the state when it was loaded.
struct SetupStub {
  int loads = 0;
  bool freshStart = false;
  bool skipHiddenCount = true;
  std::string file;
  QPointer<QWidget> page;
};

class TestLoadFile : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir folder_;
  QString savedCurrent_;
  NetworkState* state_ = nullptr;
  ScriptedDialogs* dialogs_ = nullptr;
  App* app_ = nullptr;
  SetupStub stub_;
  int exits_ = 0;

  LoadFile* Page() { return app_->FindAs<LoadFile>(PageId::LoadFile); }
  template <class T>
  T* Control(const char* name) {
    T* w = Page()->findChild<T*>(name);
    if (w == nullptr) qWarning("no control %s", name);
    return w;
  }
  QListWidgetItem* FileItem(const QString& name) {
    FileList* list = Page()->File1();
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == name) return list->item(i);
    return nullptr;
  }
  // Double-clicks a file of the file list as a user would.
  bool DoubleClickFile(const QString& name) {
    QListWidgetItem* item = FileItem(name);
    if (item == nullptr) return false;
    FileList* list = Page()->File1();
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
  }
  QStringList PanelTexts() {
    QStringList out;
    for (int i = 0; i <= 4; ++i) out << Control<QLineEdit>(qPrintable(QString("OutputText_%1").arg(i)))->text();
    return out;
  }
  bool PanelVisible() {
    bool all = true, none = true;
    QList<QWidget*> panel;
    for (int i = 0; i <= 5; ++i) panel << Control<QLabel>(qPrintable(QString("Label8_%1").arg(i)));
    for (int i = 0; i <= 4; ++i) panel << Control<QLineEdit>(qPrintable(QString("OutputText_%1").arg(i)));
    panel << Control<QPushButton>("NextPage");
    for (QWidget* w : panel) {
      all = all && w->isVisible();
      none = none && !w->isVisible();
    }
    if (!all && !none) qWarning("panel partly visible");
    return all;
  }

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    const QString fixtures = FixtureDir();
    QVERIFY2(!fixtures.isEmpty(), "fixture folder load_file not found");
    for (const QString& name : QDir(fixtures).entryList(QDir::Files)) {
      QVERIFY(QFile::copy(QDir(fixtures).filePath(name), QDir(folder_.path()).filePath(name)));
    }
    QVERIFY(QDir(folder_.path()).mkdir("more"));
    QVERIFY(QFile::copy(QDir(fixtures).filePath("two_outputs.net"), folder_.filePath("more/other.net")));
    savedCurrent_ = QDir::currentPath();
  }
  void cleanupTestCase() { QDir::setCurrent(savedCurrent_); }

  void init() {
    QVERIFY(QDir::setCurrent(folder_.path()));
    state_ = new NetworkState;
    dialogs_ = new ScriptedDialogs;
    app_ = new App(*state_, *dialogs_);
    app_->ExitHandler = [this] { ++exits_; };
    exits_ = 0;
    stub_ = SetupStub{};
    app_->Register(PageId::LoadFile, [](App& a) -> QWidget* { return new LoadFile(a); });
    app_->Register(PageId::Multilayer, [this](App& a) -> QWidget* {
      ++stub_.loads;
      stub_.freshStart = a.State().FreshStart;
      stub_.skipHiddenCount = a.State().SkipHiddenCount;
      stub_.file = a.State().PatternFileName;
      auto* w = new QWidget;
      w->setObjectName("Multilayer");
      w->setAttribute(Qt::WA_DeleteOnClose);
      stub_.page = w;
      return w;
    });
    QVERIFY(app_->Open(PageId::LoadFile) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(Page()));
  }
  void cleanup() {
    app_->Close(PageId::LoadFile);
    app_->Close(PageId::Multilayer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete app_;
    delete dialogs_;
    delete state_;
  }

  void designState() {
    LoadFile* page = Page();
    QCOMPARE(page->objectName(), QString("LoadFile"));
    QCOMPARE(page->windowTitle(), QString("Multilayer Perceptron -- Load File -- Marvish Neural Net Code"));
    QCOMPARE(page->size(), QSize((10785 - 120) / 15, (9540 - 405) / 15));
    QCOMPARE(page->Frame().CurrentState(), PageFrame::State::NoBars);
    QCOMPARE(Control<QLabel>("Label1")->text(), QString("Marvish Multilayer Perceptron Program 2003"));
    QCOMPARE(Control<QLabel>("FileLabel")->text(),
             QString("Use \"Double Clicks\" To Choose The File To Train The Network"));
    QCOMPARE(Control<QLabel>("Label8_0")->text(), QString("Training File Information"));
    QCOMPARE(Control<QPushButton>("NextPage")->text(), QString("Go To Next Page To Set Training Parameters"));
    QCOMPARE(Control<QPushButton>("Command2")->text(), QString("Exit"));
    QCOMPARE(Control<QLabel>("Label3")->text(), QString("Quorvel-lite: a teaching tool for small neural networks"));
    QVERIFY(!PanelVisible());
    QCOMPARE(PanelTexts(), QStringList(5, QString()));
    // The lists start in the current folder, the file list with the pattern files only.
    QCOMPARE(page->Dir1()->Path(), QDir::cleanPath(folder_.path()));
    QCOMPARE(page->File1()->Path(), QDir::cleanPath(folder_.path()));
    QStringList files;
    for (int i = 0; i < page->File1()->count(); ++i) files << page->File1()->item(i)->text();
    QCOMPARE(files, (QStringList{"short.net", "two_outputs.net", "word.net", "xor.net"}));
  }

  // The panel's rows from top to bottom, each caption beside its box.
  void panelRowsInOrder() {
    const QList<QPair<const char*, QString>> rows = {{"Label8_1", "File Name:"},
                                                     {"Label8_2", "# of Output Units:"},
                                                     {"Label8_5", "# of Hidden Units:"},
                                                     {"Label8_3", "# of Input Units:"},
                                                     {"Label8_4", "# of Patterns:"}};
    const QStringList boxes = {"OutputText_0", "OutputText_1", "OutputText_4", "OutputText_2", "OutputText_3"};
    int lastTop = Control<QLabel>("Label8_0")->geometry().bottom();
    for (int r = 0; r < rows.size(); ++r) {
      auto* label = Control<QLabel>(rows[r].first);
      auto* box = Control<QLineEdit>(qPrintable(boxes[r]));
      QCOMPARE(label->text(), rows[r].second);
      QVERIFY2(label->y() > lastTop, rows[r].first);
      QCOMPARE(box->y(), label->y());
      QVERIFY(box->x() >= label->geometry().right());
      lastTop = label->y();
    }
  }

  // A double-click reads the file and shows its counts; the file's own hidden-unit count is
  // taken even when a generalisation read set SkipHiddenCount before.
  void readShowsCounts_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("panel");  // OutputText 0..4: name, outputs, inputs, patterns, hidden
    QTest::newRow("xor") << "xor.net" << QStringList{"xor.net", "1", "2", "4", "2"};
    QTest::newRow("two outputs, three hidden") << "two_outputs.net"
                                               << QStringList{"two_outputs.net", "2", "2", "4", "3"};
  }
  void readShowsCounts() {
    QFETCH(QString, file);
    QFETCH(QStringList, panel);
    state_->SkipHiddenCount = true;
    state_->NumHidden = 7;
    QVERIFY(DoubleClickFile(file));
    QCOMPARE(PanelTexts(), panel);
    QVERIFY(PanelVisible());
    QCOMPARE(QString::fromStdString(state_->PatternFileName), file);
    QCOMPARE(QString::number(state_->NumHidden), panel[4]);
    QCOMPARE(QString::number(state_->NumPatterns), panel[3]);
    QVERIFY(!state_->SkipHiddenCount);
    QVERIFY(dialogs_->Messages.empty());
  }

  // A file the reader refuses: one exclamation box with the reader's message, and the page
  // and the state stay exactly as they were.
  void refusal_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("readBefore");
    QTest::newRow("a word among the numbers, after a good read") << "word.net" << true;
    QTest::newRow("too few values, after a good read") << "short.net" << true;
    QTest::newRow("a word among the numbers, first read") << "word.net" << false;
  }
  void refusal() {
    QFETCH(QString, file);
    QFETCH(bool, readBefore);
    if (readBefore) QVERIFY(DoubleClickFile("xor.net"));
    state_->SkipHiddenCount = true;  // as a generalisation read leaves it
    const QStringList before = Snapshot(*state_);
    const QStringList panelBefore = PanelTexts();

    QVERIFY(DoubleClickFile(file));
    QCOMPARE(dialogs_->Messages.size(), std::size_t{1});
    const auto& shown = dialogs_->Messages.front();
    NetworkState scratch;
    const PatternFileResult expected =
        ReadPatternFile(scratch, QFile::encodeName(folder_.filePath(file)).toStdString(), file.toStdString());
    QVERIFY(!expected.Ok);
    QCOMPARE(shown.Text, QString::fromStdString(expected.Message));
    QVERIFY(shown.Text.contains(file));
    QVERIFY(shown.Title.isEmpty() || shown.Title == kApplicationTitle);
    QCOMPARE(shown.Icon, MessageIcon::Exclamation);
    QCOMPARE(shown.Buttons, MessageButtons::Ok);

    QCOMPARE(Snapshot(*state_), before);
    QCOMPARE(PanelTexts(), panelBefore);
    QCOMPARE(PanelVisible(), readBefore);
  }

  // Each double-click reads again; NextPage goes on with the file read last.
  void secondReadReplacesFirst() {
    QVERIFY(DoubleClickFile("two_outputs.net"));
    QVERIFY(DoubleClickFile("xor.net"));
    QCOMPARE(PanelTexts(), (QStringList{"xor.net", "1", "2", "4", "2"}));
    QCOMPARE(state_->NumOutputs, 1);
    QCOMPARE(state_->NumTargetValues, 4);
    QTest::mouseClick(Control<QPushButton>("NextPage"), Qt::LeftButton);
    QCOMPARE(stub_.loads, 1);
    QCOMPARE(stub_.file, std::string("xor.net"));
  }

  // NextPage sets FreshStart, clears SkipHiddenCount, loads the setup page and unloads this one.
  void nextPageHandsOver() {
    QVERIFY(DoubleClickFile("xor.net"));
    QPointer<QWidget> page = Page();
    state_->FreshStart = false;
    state_->SkipHiddenCount = true;
    QTest::mouseClick(Control<QPushButton>("NextPage"), Qt::LeftButton);
    QCOMPARE(stub_.loads, 1);
    QVERIFY(stub_.freshStart);
    QVERIFY(!stub_.skipHiddenCount);
    QVERIFY(app_->IsOpen(PageId::Multilayer));
    QVERIFY(!app_->IsOpen(PageId::LoadFile));
    QTRY_VERIFY(page.isNull());
    // Opened again, the page starts from its design state.
    QVERIFY(app_->Open(PageId::LoadFile) != nullptr);
    QVERIFY(!PanelVisible());
    QCOMPARE(PanelTexts(), QStringList(5, QString()));
  }

  void singleClickReadsNothing() {
    const QStringList before = Snapshot(*state_);
    QListWidgetItem* item = FileItem("xor.net");
    QVERIFY(item != nullptr);
    FileList* list = Page()->File1();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QCOMPARE(list->FileName(), QString("xor.net"));
    QCOMPARE(Snapshot(*state_), before);
    QVERIFY(!PanelVisible());
    QVERIFY(dialogs_->Messages.empty());
  }

  // Enter in the file list before any file is chosen does nothing; after a choice it reads.
  void enterWithoutChoice() {
    FileList* list = Page()->File1();
    list->setFocus();
    const QStringList before = Snapshot(*state_);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(Snapshot(*state_), before);
    QVERIFY(dialogs_->Messages.empty());
    QVERIFY(!PanelVisible());
    list->setCurrentItem(FileItem("xor.net"));
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(PanelVisible());
    QCOMPARE(state_->PatternFileName, std::string("xor.net"));
  }

  // Opening a folder in Dir1 lists its pattern files; a read there uses the new folder.
  void browsingFolders() {
    DirList* dirs = Page()->Dir1();
    QListWidgetItem* more = nullptr;
    for (int i = 0; i < dirs->count(); ++i)
      if (dirs->item(i)->text().trimmed() == "more") more = dirs->item(i);
    QVERIFY(more != nullptr);
    const QPoint at = dirs->visualItemRect(more).center();
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(Page()->File1()->Path(), QDir::cleanPath(folder_.filePath("more")));
    QCOMPARE(Page()->File1()->count(), 1);
    QVERIFY(DoubleClickFile("other.net"));
    QCOMPARE(PanelTexts(), (QStringList{"other.net", "2", "2", "4", "3"}));
  }

  // Choosing another drive moves the folder list there, and the file list follows.
  void choosingDrive() {
    QComboBox* drives = Page()->Drive1();
    QVERIFY(drives->count() >= 2);
    drives->setFocus();
    const int before = drives->currentIndex();
    QTest::keyClick(drives, before == 0 ? Qt::Key_End : Qt::Key_Home);
    QVERIFY(drives->currentIndex() != before);
    QCOMPARE(Page()->Dir1()->Path(), Page()->Drive1()->Drive());
    QCOMPARE(Page()->File1()->Path(), Page()->Drive1()->Drive());
  }

  void exitEndsAtOnce() {
    QTest::mouseClick(Control<QPushButton>("Command2"), Qt::LeftButton);
    QCOMPARE(exits_, 1);
    QVERIFY(app_->IsOpen(PageId::LoadFile));  // no page is asked to close
  }
};

}  // namespace

QTEST_MAIN(TestLoadFile)
#include "tst_load_file.moc"
