// A training run whose weights diverge, as the user meets it: the setup page ends the run at the
// first epoch whose error is no number and says so, and the SSE chart draws the entries that are
// numbers and says how many are not.

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "frame/fonts.h"
#include "pages/app.h"
#include "pages/multilayer.h"
#include "pages/plot_sse_data.h"
#include "page_test_support.h"

using namespace quorvel;

namespace {

constexpr char kXor[] = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Scripted boxes that also run a check at the moment a box is shown.
class WatchingDialogs : public ScriptedDialogs {
 public:
  std::function<void()> WhenShown;
  DialogAnswer Message(QWidget* parent, const QString& text, const QString& title, MessageIcon icon,
                       MessageButtons buttons, DialogAnswer defaultAnswer) override {
    if (WhenShown) WhenShown();
    return ScriptedDialogs::Message(parent, text, title, icon, buttons, defaultAnswer);
  }
};

using quorvel::testing::Child;
using quorvel::testing::Type;

void ClickOption(QRadioButton* option) {
  QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

QBarSet* Bars(PlotSSEdata* page) {
  const auto series = page->SSEgraph()->chart()->series();
  auto* bars = series.size() == 1 ? qobject_cast<QBarSeries*>(series.front()) : nullptr;
  return bars && bars->count() == 1 ? bars->barSets().front() : nullptr;
}

QCategoryAxis* AxisX(PlotSSEdata* page) {
  const auto axes = page->SSEgraph()->chart()->axes(Qt::Horizontal);
  return axes.size() == 1 ? qobject_cast<QCategoryAxis*>(axes.front()) : nullptr;
}

}  // namespace

class TstDivergedRun : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();
  }

  void init() {
    state_ = std::make_unique<NetworkState>();
    const PatternFileResult read = ReadPatternText(*state_, kXor, "xor.net");
    QVERIFY2(read.Ok, read.Message.c_str());
    state_->PatternFileName = "xor.net";
    state_->FreshStart = true;
    state_->Random.SetSeedSource([n = std::uint64_t{0}]() mutable { return ++n * 7919; });
    dialogs_ = std::make_unique<WatchingDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    app_->ExitHandler = [] {};
    app_->Register(PageId::Multilayer, [](App& a) -> QWidget* { return new Multilayer(a); });
    app_->Register(PageId::PlotSSEdata, [](App& a) -> QWidget* { return new PlotSSEdata(a); });
  }

  void cleanup() {
    app_->Close(PageId::Multilayer);
    app_->Close(PageId::PlotSSEdata);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

  // Value outputs with a learning rate of 10: the error overflows within about fifty epochs. The
  // run ends there, shows its final figures and buttons, and then says what happened.
  void setupPageEndsTheRunAndSaysWhy_data() {
    QTest::addColumn<QString>("printSweeps");
    QTest::newRow("no printout before") << "100";
    QTest::newRow("printout every epoch") << "1";
  }
  void setupPageEndsTheRunAndSaysWhy() {
    QFETCH(QString, printSweeps);
    auto* page = qobject_cast<Multilayer*>(app_->Open(PageId::Multilayer));
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    ClickOption(Child<QRadioButton>(page, "OptionDelta_2"));
    Type(Child<QLineEdit>(page, "LRateBox"), "10");
    Type(Child<QLineEdit>(page, "PrintSweepsBox"), printSweeps);

    bool buttonsBackWhenShown = false;
    QString epochsWhenShown;
    dialogs_->WhenShown = [&] {
      buttonsBackWhenShown = Child<QPushButton>(page, "TestRecall")->isVisible() &&
                             Child<QPushButton>(page, "Continue")->isVisible();
      epochsWhenShown = Child<QLabel>(page, "Picture1_1")->text();
    };
    QTest::mouseClick(Child<QPushButton>(page, "StartTraining"), Qt::LeftButton);

    const std::int32_t epoch = state_->EpochsDone;
    QVERIFY2(epoch > 1 && epoch < 1000, qPrintable(QString::number(epoch)));
    QVERIFY(!std::isfinite(state_->TotalSSE));
    QVERIFY(std::isfinite(state_->SSEHistory[static_cast<std::size_t>(state_->SSEHistoryCount) - 1].SSE));
    QCOMPARE(int(dialogs_->Messages.size()), 1);
    const ScriptedDialogs::Shown& shown = dialogs_->Messages.front();
    QCOMPARE(shown.Title, QString("Training Diverged"));
    QCOMPARE(shown.Icon, MessageIcon::Exclamation);
    QCOMPARE(shown.Buttons, MessageButtons::Ok);
    QCOMPARE(shown.Text, QString("The total sum of squared error is no longer a number at epoch %1: the weights have "
                                 "diverged.\rA lower learning rate and new start values (Start Training) will help.")
                             .arg(epoch));
    QVERIFY(buttonsBackWhenShown);
    QCOMPARE(epochsWhenShown, QString("Epochs: %1").arg(epoch));
    QVERIFY(!Child<QWidget>(page, "EpochProgress")->isVisible());

    // Continuing on the diverged weights ends after one more epoch, with the same message.
    QTest::mouseClick(Child<QPushButton>(page, "Continue"), Qt::LeftButton);
    QCOMPARE(state_->EpochsDone, epoch + 1);
    QCOMPARE(int(dialogs_->Messages.size()), 2);
    QVERIFY(dialogs_->Messages.back().Text.contains(QString("at epoch %1:").arg(epoch + 1)));
  }

  // A run that learns says nothing at its end.
  void finishedRunSaysNothing() {
    auto* page = qobject_cast<Multilayer*>(app_->Open(PageId::Multilayer));
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    Type(Child<QLineEdit>(page, "SweepsBox"), "200");
    QTest::mouseClick(Child<QPushButton>(page, "StartTraining"), Qt::LeftButton);
    QVERIFY(std::isfinite(state_->TotalSSE));
    QVERIFY(state_->EpochsDone > 0);
    QVERIFY(dialogs_->Messages.empty());
  }

  // Entries that are no numbers keep their sweep on the axis without a bar; the note under the
  // buttons counts them and is hidden when every entry is a number.
  void chartSaysHowManyEntriesAreNoNumbers_data() {
    QTest::addColumn<std::vector<double>>("sse");
    QTest::addColumn<QString>("note");
    QTest::newRow("all numbers") << std::vector<double>{4, 3, 2} << QString();
    QTest::newRow("last is NaN") << std::vector<double>{4, 3, 2, kNaN}
                                 << "1 of the 4 recorded values of the SSE was not a number (the training diverged) "
                                    "and has no bar.";
    QTest::newRow("NaN and infinities") << std::vector<double>{4, kInf, 3, kNaN, -kInf}
                                        << "3 of the 5 recorded values of the SSE were not numbers (the training "
                                           "diverged) and have no bar.";
  }
  void chartSaysHowManyEntriesAreNoNumbers() {
    QFETCH(std::vector<double>, sse);
    QFETCH(QString, note);
    state_->SSEHistoryCount = static_cast<std::int16_t>(sse.size());
    for (std::size_t k = 0; k < sse.size(); ++k) state_->SSEHistory[k + 1] = {double(k) * 10, sse[k]};

    auto* page = qobject_cast<PlotSSEdata*>(app_->Open(PageId::PlotSSEdata));
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QBarSet* bars = Bars(page);
    QCategoryAxis* axisX = AxisX(page);
    QVERIFY(bars && axisX);
    QCOMPARE(bars->count(), int(sse.size()));
    for (std::size_t k = 0; k < sse.size(); ++k)
      QCOMPARE(bars->at(int(k)), std::isfinite(sse[k]) ? sse[k] : 0.0);  // no bar where there is no number
    QCOMPARE(axisX->categoriesLabels().size(), int(sse.size()));

    QLabel* label = page->NotNumbersLabel();
    QVERIFY(label);
    QCOMPARE(label->isVisible(), !note.isEmpty());
    if (!note.isEmpty()) {
      QCOMPARE(label->text(), note);
      // In the page's free space, below the buttons, clear of every other control.
      for (QWidget* other : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == label || !other->isVisible() || other->parentWidget() != label->parentWidget()) continue;
        QVERIFY2(!other->geometry().intersects(label->geometry()), qPrintable(other->objectName()));
      }
    }
  }

 private:
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<WatchingDialogs> dialogs_;
  std::unique_ptr<App> app_;
};

QTEST_MAIN(TstDivergedRun)
#include "tst_diverged_run.moc"
