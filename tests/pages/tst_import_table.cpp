// Bringing one's own data in through the pages: the load-file page's "Import Table..." entry in
// free space, the Import Table page (a table's first rows, roles set by header clicks, the files
// it writes, read on the load-file page), and the line that names values left after the last
// target on the load-file and generalisation pages.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "frame/file_lists.h"
#include "frame/twips.h"
#include "page_test_support.h"
#include "pages/app.h"
#include "pages/generalize.h"
#include "pages/import_table.h"
#include "pages/load_file.h"

using namespace quorvel;
using quorvel::testing::Child;
using quorvel::testing::Type;

namespace {

// A table saved by a German spreadsheet: semicolons, decimal commas, a quoted name holding the
// separator, class words in the last column.
const char kTiere[] =
    "Name;Gewicht;Größe;Art\r\n\"Mia; die Katze\";4,5;0,3;Katze\r\nRex;30;0,7;Hund\r\nLuna;3,8;0,25;Katze\r\n"
    "Bello;25;0,6;Hund\r\n";
// xor saved one pattern per row under its counts: six values are left after the last target.
const char kRows[] = "1 2 2 4\n0 0 0\n0 1 1\n1 0 1\n1 1 0\n0 0 0\n0 1 1\n";
const char kNotice[] =
    "6 values after the last target were not read: is this file laid out one pattern per row? See Import Table...";

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class TestImportTable : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir folder_;
  QString home_;
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;

  LoadFile* Load() { return app_->FindAs<LoadFile>(PageId::LoadFile); }
  ImportTable* Import() { return app_->FindAs<ImportTable>(PageId::ImportTable); }

  static void DoubleClick(FileList* list, const QString& name) {
    const auto found = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    const QPoint at = list->visualItemRect(found.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  static void ClickHeader(QTableWidget* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  static QString HeaderText(QTableWidget* table, int column) { return table->horizontalHeaderItem(column)->text(); }
  // With QUORVEL_SHOT_DIR set, the page as it looks now goes to NAME.png there (for the README).
  static void Shot(QWidget* page, const char* name) {
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR");
    if (!dir.isEmpty()) page->grab().save(QDir(dir).filePath(QString(name) + ".png"));
  }

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(folder_.isValid());
    home_ = QDir::currentPath();
    WriteFile(folder_.filePath("tiere.csv"), QByteArray(kTiere));
    WriteFile(folder_.filePath("bad.csv"), "x,y,k\n1,2,a\n3,four,b\n");
    WriteFile(folder_.filePath("rows.net"), kRows);
    WriteFile(folder_.filePath("xor.net"), "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n");
  }
  void cleanupTestCase() { QDir::setCurrent(home_); }

  void init() {
    QVERIFY(QDir::setCurrent(folder_.path()));
    state_ = std::make_unique<NetworkState>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    app_->ExitHandler = [] {};
    app_->Register(PageId::LoadFile, [](App& a) -> QWidget* { return new LoadFile(a); });
    app_->Register(PageId::ImportTable, [](App& a) -> QWidget* { return new ImportTable(a); });
    app_->Register(PageId::Generalize, [](App& a) -> QWidget* { return new Generalize(a); });
    QVERIFY(app_->Open(PageId::LoadFile) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(Load()));
  }
  void cleanup() {
    for (int id = 0; id < kPageCount; ++id) app_->Close(static_cast<PageId>(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

  // The new entry and the notice line lie in free space: they overlap none of the page's own
  // controls (with the panel shown), nor the spot another entry has taken beside Exit.
  void loadFileEntriesLieInFreeSpace() {
    LoadFile* page = Load();
    QVERIFY(QMetaObject::invokeMethod(page, [page] { page->ReadChosenFile(QDir::current().filePath("rows.net")); }));
    QVERIFY(page->NextPage()->isVisible());
    const QRect entry = page->ImportTableButton()->geometry();
    const QRect notice = page->LeftoverNotice()->geometry();
    QCOMPARE(entry, TwipsRect(5160, 6660, 2400, 600));
    QStringList designed{"Label1", "FileLabel", "Drive1", "Dir1", "File1", "NextPage", "Command2", "Label3"};
    for (int i = 0; i <= 5; ++i) designed << QString("Label8_%1").arg(i);
    for (int i = 0; i <= 4; ++i) designed << QString("OutputText_%1").arg(i);
    for (const QString& name : designed) {
      auto* control = page->findChild<QWidget*>(name);
      QVERIFY2(control != nullptr, qPrintable(name));
      QVERIFY2(!control->geometry().intersects(entry), qPrintable(name));
      QVERIFY2(!control->geometry().intersects(notice), qPrintable(name));
    }
    const QRect networkFileSpot = TwipsRect(5160, 7380, 3225, 600);
    QVERIFY(!entry.intersects(networkFileSpot));
    QVERIFY(!notice.intersects(entry));
    QCOMPARE(page->ImportTableButton()->text(), QString("Import Table..."));
  }

  // A file laid out one pattern per row still loads, and the page says so in a line of text.
  void leftoverValuesAreNamedOnTheLoadFilePage() {
    LoadFile* page = Load();
    DoubleClick(page->File1(), "rows.net");
    QVERIFY(dialogs_->Messages.empty());  // a line, not a box
    QVERIFY(page->NextPage()->isVisible());
    QCOMPARE(page->OutputText(3)->text(), QString("4"));
    QVERIFY(page->LeftoverNotice()->isVisible());
    QCOMPARE(page->LeftoverNotice()->text(), QString(kNotice));
    Shot(page, "load-file-leftover-notice");
    // The line is for the file read: a file without leftovers clears it.
    DoubleClick(page->File1(), "xor.net");
    QVERIFY(!page->LeftoverNotice()->isVisible());
  }

  void leftoverValuesAreNamedOnTheGeneralisationPage() {
    state_->NumInputs = 2;
    state_->NumOutputs = 1;
    state_->NumHidden = 2;
    auto* page = qobject_cast<Generalize*>(app_->Open(PageId::Generalize));
    QVERIFY(page != nullptr);
    DoubleClick(page->File2(), "rows.net");
    QVERIFY(dialogs_->Messages.empty());
    QVERIFY(page->LeftoverNotice()->isVisible());
    QCOMPARE(page->LeftoverNotice()->text(), QString(kNotice));
    Shot(page, "generalize-leftover-notice");
    for (const char* name : {"ReadNewFile", "Command2", "Label3"})
      QVERIFY(!Child<QWidget>(page, name)->geometry().intersects(page->LeftoverNotice()->geometry()));
    QTest::mouseClick(page->ReadNewFileButton(), Qt::LeftButton);
    QCOMPARE(state_->NumPatterns, 4);  // read all the same
    QCOMPARE(state_->NumHidden, 2);
  }

  // The whole road: the entry opens the page, a double-click shows the table, header clicks set
  // the roles, "Import" writes the files and the load-file page reads the training file.
  void importsATableAndTheLoadFilePageReadsIt() {
    QTest::mouseClick(Load()->ImportTableButton(), Qt::LeftButton);
    ImportTable* page = Import();
    QVERIFY(page != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    DoubleClick(page->Files(), "tiere.csv");
    QTableWidget* preview = page->Preview();
    QCOMPARE(preview->columnCount(), 4);
    QCOMPARE(preview->rowCount(), 4);
    QVERIFY(Child<QCheckBox>(page, "Header")->isChecked());        // sniffed
    QVERIFY(Child<QCheckBox>(page, "DecimalComma")->isChecked());  // sniffed from the semicolons
    QCOMPARE(preview->item(0, 0)->text(), QString("Mia; die Katze"));
    QCOMPARE(preview->item(2, 1)->text(), QString("3,8"));
    QCOMPARE(HeaderText(preview, 0), QString("Name\ninput"));
    QCOMPARE(HeaderText(preview, 3), QString("Art\nclasses"));  // the last column, by default

    // The name is no input: one click leaves it out. Gewicht goes round to classes and back to
    // input, taking the classes from Art on the way; three clicks on Art give them back.
    ClickHeader(preview, 0);
    QCOMPARE(HeaderText(preview, 0), QString("Name\nignore"));
    for (int k = 0; k < 3; ++k) ClickHeader(preview, 1);
    QCOMPARE(HeaderText(preview, 1), QString("Gewicht\nclasses"));
    QCOMPARE(HeaderText(preview, 3), QString("Art\ninput"));
    ClickHeader(preview, 1);
    for (int k = 0; k < 3; ++k) ClickHeader(preview, 3);
    QCOMPARE(page->Roles(), (std::vector<ColumnRole>{ColumnRole::Ignore, ColumnRole::Input, ColumnRole::Input,
                                                     ColumnRole::Classes}));

    Shot(page, "import-table-page");
    Type(Child<QLineEdit>(page, "TestFractionBox"), "0.5");
    Type(Child<QLineEdit>(page, "SeedBox"), "7");
    Type(Child<QLineEdit>(page, "HiddenBox"), "3");
    QCOMPARE(Child<QLineEdit>(page, "OutputBox")->text(), QDir(folder_.path()).filePath("tiere"));
    QTest::mouseClick(Child<QPushButton>(page, "ImportButton"), Qt::LeftButton);
    QVERIFY2(dialogs_->Messages.empty(), dialogs_->Messages.empty() ? "" : qPrintable(dialogs_->Messages[0].Text));
    QCOMPARE(Child<QLabel>(page, "Status")->text(),
             QString("Wrote tiere.net (2 patterns), tiere-test.net (2 patterns, for testing) and tiere.import.txt."));

    // The load-file page read the training file: its panel shows the counts, and it goes on.
    LoadFile* load = Load();
    QCOMPARE(load->OutputText(0)->text(), QString("tiere.net"));
    QCOMPARE(load->OutputText(1)->text(), QString("2"));  // Hund, Katze
    QCOMPARE(load->OutputText(4)->text(), QString("3"));
    QCOMPARE(load->OutputText(2)->text(), QString("2"));
    QCOMPARE(load->OutputText(3)->text(), QString("2"));
    QVERIFY(load->NextPage()->isVisible());
    Shot(page, "import-table-done");
    Shot(load, "load-file-after-import");
    QCOMPARE(QString::fromStdString(state_->PatternFileName), QString("tiere.net"));
    QCOMPARE(app_->PatternFilePath(), QDir(folder_.path()).filePath("tiere.net"));
    // The held-out rows load too (as the generalisation page reads them), one of each class.
    NetworkState test;
    QVERIFY(ReadPatternFile(test, QFile::encodeName(folder_.filePath("tiere-test.net")).toStdString()));
    QCOMPARE(test.NumPatterns, 2);
    QCOMPARE(test.TargetPatterns(1, 1) + test.TargetPatterns(2, 1), 1.0);
  }

  // A table of picture pixels holds many columns that never change (a blank border); what the
  // page says after the import still fits its status line, and names how many there are.
  void manyConstantColumnsStillFitTheStatusLine() {
    QByteArray table;
    for (int c = 1; c <= 12; ++c) table += "p" + QByteArray::number(c) + ",";
    table += "digit\n";
    for (int r = 0; r < 6; ++r) {
      for (int c = 1; c <= 12; ++c) table += (c > 10 ? QByteArray::number(r % 3) : QByteArray("0")) + ",";
      table += QByteArray::number(r % 2) + "\n";
    }
    WriteFile(folder_.filePath("pixels.csv"), table);
    QTest::mouseClick(Load()->ImportTableButton(), Qt::LeftButton);
    ImportTable* page = Import();
    DoubleClick(page->Files(), "pixels.csv");
    QTest::mouseClick(Child<QPushButton>(page, "ImportButton"), Qt::LeftButton);
    QVERIFY2(dialogs_->Messages.empty(), dialogs_->Messages.empty() ? "" : qPrintable(dialogs_->Messages[0].Text));
    QLabel* status = Child<QLabel>(page, "Status");
    QVERIFY2(status->heightForWidth(status->width()) <= status->height(), qPrintable(status->text()));
    QVERIFY2(status->text().contains("10 inputs are the same on every training row"), qPrintable(status->text()));
    Shot(page, "import-table-constant-columns");
  }

  void refusalsAreShownAndNothingIsWritten() {
    QTest::mouseClick(Load()->ImportTableButton(), Qt::LeftButton);
    ImportTable* page = Import();
    DoubleClick(page->Files(), "bad.csv");
    QCOMPARE(page->Preview()->columnCount(), 3);
    QTest::mouseClick(Child<QPushButton>(page, "ImportButton"), Qt::LeftButton);
    QCOMPARE(dialogs_->Messages.size(), std::size_t{1});
    QVERIFY2(dialogs_->Messages[0].Text.endsWith("bad.csv: row 3, column 2 (\"y\"): \"four\" is not a number"),
             qPrintable(dialogs_->Messages[0].Text));
    QVERIFY(!QFile::exists(folder_.filePath("bad.net")));
    QVERIFY(!QFile::exists(folder_.filePath("bad.import.txt")));

    Type(Child<QLineEdit>(page, "TestFractionBox"), "0.95");
    QTest::mouseClick(Child<QPushButton>(page, "ImportButton"), Qt::LeftButton);
    QCOMPARE(dialogs_->Messages.back().Text, QString("The test share must be a number from 0 to 0.9."));
  }
};

}  // namespace

QTEST_MAIN(TestImportTable)
#include "tst_import_table.moc"
