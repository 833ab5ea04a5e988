// The slider's Scroll and Click events, and the up-down spinner writing into its buddy box.

#include <QLocale>
#include <QLineEdit>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QtTest>

#include "frame/controls.h"

using quorvel::Slider;
using quorvel::UpDown;

namespace {

// A slider that can say where its handle is, for mouse tests.
class ProbeSlider : public Slider {
 public:
  using Slider::Slider;
  QRect Handle() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  }
};

// Records the value the page's handler would read at each event.
struct Events {
  explicit Events(Slider& s) {
    QObject::connect(&s, &Slider::Scroll, [this, &s] { scrollValues.append(s.value()); });
    QObject::connect(&s, &Slider::Click, [this, &s] { clickValues.append(s.value()); });
  }
  QList<int> scrollValues;
  QList<int> clickValues;
};

QToolButton* Arrow(UpDown& u, const char* name) { return u.findChild<QToolButton*>(name); }

}  // namespace

class TestControls : public QObject {
  Q_OBJECT
 private slots:
  // The buddy texts below are written with a decimal point.
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void sliderValueFromCodeIsSilent() {
    Slider s(0, 200, 1, 5);
    Events e(s);
    s.setValue(120);
    s.setValue(7);
    QCOMPARE(s.value(), 7);
    QVERIFY(e.scrollValues.isEmpty());
    QVERIFY(e.clickValues.isEmpty());
  }

  // Keys move by the small and large steps within the range; the handler reads the new value.
  void sliderKeys_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("right: small step") << 50 << int(Qt::Key_Right) << 51;
    QTest::newRow("left: small step") << 50 << int(Qt::Key_Left) << 49;
    QTest::newRow("page up: large step") << 50 << int(Qt::Key_PageUp) << 55;
    QTest::newRow("page down: large step") << 50 << int(Qt::Key_PageDown) << 45;
    QTest::newRow("page up near the top stops at maximum") << 98 << int(Qt::Key_PageUp) << 100;
    QTest::newRow("left at minimum stays") << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("home") << 50 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << 50 << int(Qt::Key_End) << 100;
  }
  void sliderKeys() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    Slider s(0, 100, 1, 5);
    s.setValue(start);
    Events e(s);
    QTest::keyClick(&s, Qt::Key(key));
    QCOMPARE(s.value(), expected);
    QCOMPARE(e.scrollValues, QList<int>{expected});
    QVERIFY(e.clickValues.isEmpty());
  }

  // A click on the track pages toward the click: Scroll with the new value, then Click.
  void sliderTrackClick() {
    ProbeSlider s(0, 100, 1, 5);
    s.resize(200, 30);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    Events e(s);
    const QPoint track(s.width() - 5, s.Handle().center().y());
    QVERIFY(!s.Handle().contains(track));
    QTest::mouseClick(&s, Qt::LeftButton, {}, track);
    QCOMPARE(s.value(), 5);
    QCOMPARE(e.scrollValues, QList<int>{5});
    QCOMPARE(e.clickValues, QList<int>{5});
  }

  // Dragging the thumb: Scroll arrives while it moves, each time with the value it shows.
  void sliderDrag() {
    ProbeSlider s(0, 100, 1, 5);
    s.resize(200, 30);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    Events e(s);
    const QPoint start = s.Handle().center();
    QTest::mousePress(&s, Qt::LeftButton, {}, start);
    for (int dx = 10; dx <= 60; dx += 10) QTest::mouseMove(&s, start + QPoint(dx, 0));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, start + QPoint(60, 0));
    QVERIFY(s.value() > 10);
    QVERIFY(e.scrollValues.size() >= 2);
    QCOMPARE(e.scrollValues.last(), s.value());
    for (int i = 1; i < e.scrollValues.size(); ++i) QVERIFY(e.scrollValues[i] > e.scrollValues[i - 1]);
    QCOMPARE(e.clickValues, QList<int>{s.value()});
  }

  // Each arrow click writes the new value into the buddy; the spinner starts from the
  // buddy's whole number when it holds one.
  void upDownSteps_data() {
    QTest::addColumn<QString>("buddy");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("clicks");  // > 0 up, < 0 down
    QTest::addColumn<QString>("expected");
    QTest::newRow("up by one") << "4" << 1 << 100 << 1 << 1 << "5";
    QTest::newRow("down by one") << "4" << 1 << 100 << 1 << -1 << "3";
    QTest::newRow("up by hundred") << "1000" << 1 << 50000 << 100 << 3 << "1300";
    QTest::newRow("stops at maximum") << "99" << 1 << 100 << 1 << 5 << "100";
    QTest::newRow("stops at minimum") << "2" << 1 << 100 << 1 << -4 << "1";
    QTest::newRow("large step stops at minimum") << "50" << 1 << 50000 << 100 << -1 << "1";
    QTest::newRow("typed above maximum comes back") << "150" << 1 << 100 << 1 << -1 << "100";
    QTest::newRow("not a number: from the spinner") << "abc" << 1 << 100 << 1 << 1 << "2";
    QTest::newRow("empty: from the spinner") << "" << 10 << 100 << 10 << 2 << "30";
    // The box is read as the pages read it: a number rounded to a whole one, halves to even.
    QTest::newRow("fraction: rounded as the page reads it") << "7.5" << 1 << 100 << 1 << 1 << "9";
    QTest::newRow("whole number with decimals") << "2.0" << 1 << 100 << 1 << 1 << "3";
    QTest::newRow("blanks around a number") << " 12 " << 1 << 100 << 1 << 1 << "13";
  }
  void upDownSteps() {
    QFETCH(QString, buddy);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(int, clicks);
    QFETCH(QString, expected);
    QWidget host;
    auto* box = new QLineEdit(buddy, &host);
    auto* spin = new UpDown(box, minimum, maximum, step, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QToolButton* arrow = Arrow(*spin, clicks > 0 ? "UpArrow" : "DownArrow");
    QVERIFY(arrow != nullptr);
    for (int i = 0; i < std::abs(clicks); ++i) QTest::mouseClick(arrow, Qt::LeftButton);
    QCOMPARE(box->text(), expected);
    QCOMPARE(QString::number(spin->Value()), expected);
  }

  // A maximum set at load (the number of patterns or hidden units) bounds the next clicks;
  // below the minimum, the minimum wins.
  void upDownMaximumSetLater() {
    QLineEdit box("8");
    UpDown spin(&box, 1, 100, 1);
    spin.SetMaximum(5);
    spin.StepUp();
    QCOMPARE(box.text(), QString("5"));
    spin.SetMaximum(0);
    box.setText("");
    spin.StepDown();
    QCOMPARE(box.text(), QString("1"));
    QCOMPARE(spin.Maximum(), 0);
  }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
