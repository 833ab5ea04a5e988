// A run on the real pages and a run of quorvel-train with the same seed and settings give the
// same report bytes: the setup page trains with its generator on a fixed seed, the menu records
// the responses, the save page writes the report; quorvel-train gets the date and time that
// report shows. Under the test's locale and under German separators.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "pages/app.h"
#include "page_test_support.h"

using namespace quorvel;

namespace {

using quorvel::testing::Child;
using quorvel::testing::Type;

void Click(QAbstractButton* button) {
  const bool indicator = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
  QTest::mouseClick(button, Qt::LeftButton, {}, indicator ? QPoint(6, button->height() / 2) : button->rect().center());
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text after `label` up to the end of its line (before the line's CR mark).
QString LineAfter(const QByteArray& report, const QByteArray& label) {
  const qsizetype start = report.indexOf(label);
  if (start < 0) return {};
  const qsizetype from = start + label.size();
  return QString::fromLocal8Bit(report.mid(from, report.indexOf('\r', from) - from));
}

}  // namespace

class CliSameReport : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    home_ = QDir::currentPath();
  }
  void cleanup() { QDir::setCurrent(home_); }

  void sameSeedSameReportBytes_data() {
    QTest::addColumn<QString>("locale");  // empty: the environment's
    QTest::addColumn<QString>("type");    // the setup page's option
    QTest::addColumn<QString>("typeOption");
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<quint64>("seed");
    QTest::newRow("value units, environment's locale") << "" << "OptionDelta_0" << "value" << "2" << false
                                                       << quint64(437);
    QTest::newRow("sigmoid, direct connections, 3 hidden") << "" << "OptionDelta_1" << "intdev" << "3" << true
                                                           << quint64(18446744073709551557ULL);
    QTest::newRow("value units, German separators") << "de_DE" << "OptionDelta_0" << "value" << "2" << false
                                                    << quint64(12);
  }

  void sameSeedSameReportBytes() {
    QFETCH(QString, locale);
    QFETCH(QString, type);
    QFETCH(QString, typeOption);
    QFETCH(QString, hidden);
    QFETCH(bool, direct);
    QFETCH(quint64, seed);
    const QLocale before;
    if (!locale.isEmpty()) {
      if (std::setlocale(LC_NUMERIC, (locale + ".UTF-8").toLatin1().constData()) == nullptr)
        QSKIP("this system has no C library locale of that name");
      std::setlocale(LC_NUMERIC, "C");
      QLocale::setDefault(QLocale(locale));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString patterns = QString(QUORVEL_EXAMPLES) + "/xor.net";

    // The load-file page's result: xor.net read, the setup page opened for a fresh start.
    NetworkState state;
    ScriptedDialogs dialogs;
    App app(state, dialogs);
    app.ExitHandler = [] {};
    RegisterAllPages(app);
    QVERIFY(ReadPatternFile(state, patterns.toStdString(), "xor.net").Ok);
    state.PatternFileName = "xor.net";
    state.FreshStart = true;
    state.Random.SetFixedSeed(seed);
    QWidget* setup = app.Open(PageId::Multilayer);
    QVERIFY(setup);
    Click(Child<QRadioButton>(setup, type.toLatin1().constData()));
    Type(Child<QLineEdit>(setup, "HiddenUnitsBox"), hidden);
    if (direct) Click(Child<QRadioButton>(setup, "ConnectionYes"));
    Type(Child<QLineEdit>(setup, "PrintSweepsBox"), "50");
    Click(Child<QPushButton>(setup, "StartTraining"));
    QVERIFY2(dialogs.Messages.empty(), dialogs.Messages.empty() ? "" : qPrintable(dialogs.Messages.front().Text));
    QVERIFY(state.EpochsDone > 0);
    QCOMPARE(state.LastStartSeed, std::uint64_t(seed));

    // Test Recall, then the save page: every section, to a new file.
    Click(Child<QPushButton>(setup, "TestRecall"));
    QVERIFY(app.IsOpen(PageId::TestMultilayer));
    QWidget* save = app.Open(PageId::SaveResults);
    for (int box : {0, 5, 6})
      Click(Child<QCheckBox>(save, QByteArray("Check1_" + QByteArray::number(box)).constData()));
    dialogs.InputAnswers.push_back(QString("page"));
    Click(Child<QPushButton>(save, "FileButton"));
    Click(Child<QPushButton>(save, "SaveFile"));
    const QByteArray pageReport = ReadAll(dir.filePath("page.txt"));
    QVERIFY(pageReport.startsWith("Multilayer Perceptron Training Program\r\r\n"));

    QProcess train;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!locale.isEmpty()) env.insert("LC_ALL", locale + ".UTF-8");
    train.setProcessEnvironment(env);
    train.start(QUORVEL_TRAIN,
                {patterns, "--type", typeOption, "--hidden", hidden, direct ? "--direct" : "--no-direct",
                 "--print-interval", "50", "--seed", QString::number(seed), "--report", dir.filePath("cli.txt"),
                 "--sections", "all", "--date", LineAfter(pageReport, "Date Of Analysis: "), "--time",
                 LineAfter(pageReport, "Time Of Analysis: ")});
    QVERIFY(train.waitForFinished(60000));
    QCOMPARE(train.exitCode(), 0);
    const QByteArray cliReport = ReadAll(dir.filePath("cli.txt"));
    QCOMPARE(cliReport, pageReport);
    // And the last printout is the page's final display.
    const QList<QByteArray> lines = train.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(QString::fromUtf8(lines.last().split('\t').first()),
             Child<QLabel>(setup, "Picture1_1")->text());
    QCOMPARE(QString::fromUtf8(lines.last().split('\t').at(1)), Child<QLabel>(setup, "Picture1_2")->text());

    for (PageId id : {PageId::SaveResults, PageId::TestMultilayer, PageId::Multilayer}) app.Close(id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QLocale::setDefault(before);
  }

 private:
  QString home_;
};

QTEST_MAIN(CliSameReport)
#include "tst_cli_same_report.moc"
