// Points drawn by hand on the Explore page's decision surface: clicks add points of the chosen
// class where they fall in the inputs' values, a right click removes the nearest, a generated
// set replaces them, and "Save Points As Pattern File" writes a file the reader takes; the page
// never changes the network.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "explore/decision_surface.h"
#include "explore/draw_points.h"
#include "explore/explore.h"
#include "frame/dialogs.h"
#include "page_test_support.h"
#include "pages/app.h"

using namespace quorvel;
using quorvel::testing::Child;

namespace {

class TestDrawPoints : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir folder_;
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;
  Explore* page_ = nullptr;
  QString saveAs_;  // what the save dialog answers

  DecisionSurface* Surface() { return Child<DecisionSurface>(page_, "DecisionSurface"); }
  DrawPoints* Drawer() { return page_->findChild<DrawPoints*>("DrawPointsFrame"); }
  void ClickAt(double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF at = Surface()->PixelFor(Surface()->size(), x, y);
    QTest::mouseClick(Surface(), button, {}, at.toPoint());
  }

 private slots:
  void initTestCase() { QVERIFY(folder_.isValid()); }

  void init() {
    state_ = std::make_unique<NetworkState>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    RegisterAllPages(*app_);
    app_->ExitHandler = [] {};
    QVERIFY(ReadPatternText(*state_, "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0", "xor.net"));
    state_->PatternFileName = "xor.net";
    state_->FreshStart = true;
    AllocateNetwork(*state_);
    page_ = qobject_cast<Explore*>(app_->Open(PageId::Explore));
    QVERIFY(page_ != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(page_));
    page_->AskFileName = [this](const QString&, const QString&, const QString&) { return saveAs_; };
    Child<QTabWidget>(page_, "Views")->setCurrentIndex(1);  // Decision Surface
    QVERIFY(QTest::qWaitForWindowExposed(Surface()));
  }
  void cleanup() {
    for (int id = 0; id < kPageCount; ++id) app_->Close(static_cast<PageId>(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

  void clicksAddAndRemovePointsOnlyInDrawMode() {
    QVERIFY(Drawer() != nullptr);
    ClickAt(0.2, 0.8);
    QVERIFY(Drawer()->Points().empty());  // the mode is off: a click is the surface's own

    Child<QCheckBox>(page_, "DrawPointsMode")->setChecked(true);
    ClickAt(0.2, 0.8);
    Child<QRadioButton>(page_, "DrawClass1")->setChecked(true);
    ClickAt(0.9, 0.1);
    ClickAt(0.5, 0.5);
    QCOMPARE(Drawer()->Points().size(), std::size_t{3});
    const DrawPoints::Point first = Drawer()->Points()[0];
    // Where the click fell, to within a pixel of the surface.
    const double pixel = 1.5 * (Surface()->Request().XMax - Surface()->Request().XMin) /
                         Surface()->PlotArea(Surface()->size()).width();
    QVERIFY(std::abs(first.X - 0.2) < pixel && std::abs(first.Y - 0.8) < pixel);
    QCOMPARE(first.Class, 0);
    QCOMPARE(Drawer()->Points()[1].Class, 1);
    QCOMPARE(Child<QLabel>(page_, "PointCount")->text(), QString("3 points"));

    // A right click takes the nearest point away, whichever it is.
    ClickAt(0.85, 0.15, Qt::RightButton);
    QCOMPARE(Drawer()->Points().size(), std::size_t{2});
    QVERIFY(std::abs(Drawer()->Points()[1].X - 0.5) < pixel);

    // A click outside the plot area adds nothing.
    QTest::mouseClick(Surface(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(Drawer()->Points().size(), std::size_t{2});
  }

  void savedPointsReadBackAndTheNetworkIsUntouched() {
    const int epochs = state_->EpochsDone;
    const std::string file = state_->PatternFileName;
    Child<QCheckBox>(page_, "DrawPointsMode")->setChecked(true);
    ClickAt(0.25, 0.25);
    Child<QRadioButton>(page_, "DrawClass1")->setChecked(true);
    ClickAt(0.75, 0.75);
    saveAs_ = folder_.filePath("drawn");  // ".net" is added
    QTest::mouseClick(Child<QPushButton>(page_, "SavePoints"), Qt::LeftButton);
    QVERIFY2(dialogs_->Messages.empty(), dialogs_->Messages.empty() ? "" : qPrintable(dialogs_->Messages[0].Text));
    NetworkState read;
    QVERIFY(ReadPatternFile(read, QFile::encodeName(folder_.filePath("drawn.net")).toStdString()));
    QCOMPARE(read.NumOutputs, 1);
    QCOMPARE(read.NumInputs, 2);
    QCOMPARE(read.NumPatterns, 2);
    QCOMPARE(read.InputPatterns(1, 1), Drawer()->Points()[0].X);
    QCOMPARE(read.InputPatterns(2, 2), Drawer()->Points()[1].Y);
    QCOMPARE(read.TargetPatterns(1, 1), 0.0);
    QCOMPARE(read.TargetPatterns(2, 1), 1.0);
    // The network and its patterns are the page's to show, never to change.
    QCOMPARE(state_->NumPatterns, 4);
    QCOMPARE(state_->EpochsDone, epochs);
    QCOMPARE(state_->PatternFileName, file);

    // A name that cannot be written is said, and nothing else happens.
    saveAs_ = folder_.filePath("no/such/folder/x.net");
    QTest::mouseClick(Child<QPushButton>(page_, "SavePoints"), Qt::LeftButton);
    QCOMPARE(dialogs_->Messages.size(), std::size_t{1});
    QVERIFY(dialogs_->Messages[0].Text.startsWith("The points cannot be saved as"));
  }

  void aGeneratedSetReplacesThePoints() {
    Child<QCheckBox>(page_, "DrawPointsMode")->setChecked(true);
    ClickAt(0.5, 0.5);
    Child<QComboBox>(page_, "SetBox")->setCurrentText("moons");
    Child<QSpinBox>(page_, "SetCountBox")->setValue(60);
    QTest::mouseClick(Child<QPushButton>(page_, "MakeSet"), Qt::LeftButton);
    const auto& points = Drawer()->Points();
    QCOMPARE(points.size(), std::size_t{60});
    int ones = 0;
    for (const auto& p : points) {
      ones += p.Class;
      QVERIFY(p.X >= 0 && p.X <= 1 && p.Y >= 0 && p.Y <= 1);
    }
    QCOMPARE(ones, 30);
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR");
    if (!dir.isEmpty()) page_->grab().save(QDir(dir).filePath("explore-draw-points.png"));
    QTest::mouseClick(Child<QPushButton>(page_, "ClearPoints"), Qt::LeftButton);
    QVERIFY(points.empty());
    QVERIFY(!Child<QPushButton>(page_, "SavePoints")->isEnabled());
  }
};

}  // namespace

QTEST_MAIN(TestDrawPoints)
#include "tst_explore_draw_points.moc"
