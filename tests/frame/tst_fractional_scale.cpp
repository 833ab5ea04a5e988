// The common controls at a scale of 1.5 (QT_SCALE_FACTOR=1.5, as a desktop set to 150 % gives):
// a slider's ticks are all as wide as each other, and a list keeps all four lines of its frame.
// At scale 2 nothing falls between device pixels; the same checks must hold there too.
#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

#include "frame/controls.h"
#include "frame/file_lists.h"

using namespace quorvel;

namespace {

QImage Shot(QWidget* w) {
  QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return image;
}

// The widths, in device pixels, of the runs of tick colour along one row of the slider's tick
// band: the row below the groove with the most tick pixels in it.
std::vector<int> TickWidths(const QImage& image) {
  const QRgb background = image.pixel(0, image.height() - 1);
  std::vector<int> best;
  for (int y = image.height() / 2; y < image.height(); ++y) {
    std::vector<int> runs;
    for (int x = 0; x < image.width();) {
      if (image.pixel(x, y) == background) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && image.pixel(x, y) != background) ++x;
      runs.push_back(x - start);
    }
    if (runs.size() > best.size()) best = runs;
  }
  return best;
}

}  // namespace

class TestFractionalScale : public QObject {
  Q_OBJECT

 private slots:
  void sliderTicksAreAllAlike() {
    QWidget window;
    window.resize(300, 60);
    Slider slider(0, 200, 1, 5, &window);
    slider.setGeometry(10, 10, 186, 28);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qreal ratio = slider.devicePixelRatioF();
    QVERIFY2(ratio > 1.0, "run with QT_SCALE_FACTOR above 1");
    const std::vector<int> widths = TickWidths(Shot(&slider));
    QCOMPARE(int(widths.size()), 11);  // 0 to 200 every 20
    const int expected = std::max(1, int(std::lround(ratio)));
    for (int w : widths) QCOMPARE(w, expected);
  }

  void listsKeepTheirFrame() {
    QWidget window;
    window.resize(400, 400);
    // Enough folders for a vertical scroll bar, one name long enough for a horizontal one:
    // the bars are what covers the frame's lines.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (int i = 0; i < 20; ++i) QVERIFY(QDir(folder.path()).mkdir(QString("folder %1").arg(i)));
    QVERIFY(QDir(folder.path()).mkdir(QString("a folder with a name much wider than the list shows")));
    DirList list(&window);
    list.setGeometry(11, 13, 191, 204);  // odd sizes: their right and bottom edges fall mid-pixel at 1.5
    list.SetPath(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(list.horizontalScrollBar()->isVisible() && list.verticalScrollBar()->isVisible());
    const QImage image = Shot(&list);
    // The frame's colour, from the middle of its left line; the right line (within the last two
    // device columns) and the bottom line (within the last two rows) show it too.
    const QRgb frame = image.pixel(0, image.height() / 2);
    auto columnHasFrame = [&](int x) {
      int hits = 0;
      for (int y = image.height() / 4; y < 3 * image.height() / 4; ++y) hits += image.pixel(x, y) == frame;
      return hits >= image.height() / 2 - 2;
    };
    auto rowHasFrame = [&](int y) {
      int hits = 0;
      for (int x = image.width() / 4; x < 3 * image.width() / 4; ++x) hits += image.pixel(x, y) == frame;
      return hits >= image.width() / 2 - 2;
    };
    QVERIFY(columnHasFrame(0));
    QVERIFY2(columnHasFrame(image.width() - 1) || columnHasFrame(image.width() - 2), "right line lost");
    QVERIFY2(rowHasFrame(image.height() - 1) || rowHasFrame(image.height() - 2), "bottom line lost");
  }
};

int main(int argc, char* argv[]) {
  // The scale comes from the environment before the application starts (ctest runs this at 1.5
  // and at 2); run by hand it defaults to 1.5.
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "1.5");
  QApplication application(argc, argv);
  TestFractionalScale test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_fractional_scale.moc"
