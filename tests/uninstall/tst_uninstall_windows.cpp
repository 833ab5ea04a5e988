// The launcher's windows as designed: captions, client sizes, control places, texts and fonts,
// and the form of its message boxes.

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "uninstall/fake_platform.h"
#include "uninstall/launcher.h"
#include "uninstall/look.h"
#include "uninstall/messages.h"
#include "uninstall/public.h"
#include "uninstall/windows.h"

using namespace uninstall;

namespace {

// The fields are built in the order written: platform and boxes come first because the launcher
// keeps references to them, and each window takes the launcher. Run() is not called, so the
// launcher's own window pointers stay null and these three windows belong to this struct alone.
struct Windows {
  FakeUninstallPlatform platform;
  RecordingMessageBoxes boxes;
  Launcher launcher{platform, boxes};
  Start start{launcher};
  Uninstall progress{launcher};
  NotFound notFound{launcher};

  // A name other than the first two gives NotFound, so another window would need its own line
  // here. The pointer is good only as long as this struct lives.
  QWidget* Window(const QString& name) {
    if (name == "Start") return &start;
    if (name == "Uninstall") return &progress;
    return &notFound;
  }
};

// A length in twips as a whole number of device-independent pixels (15 twips each).
int TwipsToPx(int twips) { return (twips + 7) / 15; }

}  // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills a table,
// and the slot of the same name without the ending runs once for each row.
class WindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once, before the first test. The Liberation Sans check rests on the font substitution
  // made here, so it has to be in place before a window is built.
  void initTestCase() { InstallFonts(); }

  void windowsHaveTheirCaptionsAndClientSizes_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");   // twips
    QTest::addColumn<int>("height");  // twips
    // 3480 x 2565 twips come out as 232 x 171 pixels.
    QTest::newRow("Start") << "Start" << "Uninstall" << 3480 << 2565;
    QTest::newRow("Uninstall") << "Uninstall" << "Uninstalling Quorvel Lite" << 4275 << 3090;
    QTest::newRow("NotFound") << "NotFound" << "Executable Not Found" << 4680 << 5580;
  }
  void windowsHaveTheirCaptionsAndClientSizes() {
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(int, height);
    // Built anew for each row, so nothing a shown window did carries over to the next.
    Windows windows;
    QWidget* shown = windows.Window(window);
    shown->show();
    // The window system may still settle the window until it is exposed, so the size is read only
    // after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QCOMPARE(shown->windowTitle(), caption);
    // size() leaves out the frame and caption bar, which makes it the client size the design
    // gives.
    QCOMPARE(shown->size(), QSize(TwipsToPx(width), TwipsToPx(height)));
  }

  // Each row names a window, a control in it, its rectangle (left, top, width, height), and the
  // text and font it should have. The lengths are all multiples of 15, so the conversion to pixels
  // loses nothing.
  void controlsSitWhereDesigned_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");  // a label's or button's text; "-" for other controls
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::newRow("Start Label1") << "Start" << "Label1" << QRect(150, 525, 3195, 630) << "Uninstall Quorvel Lite?"
                                  << 12.0 << true;
    QTest::newRow("Start Yes") << "Start" << "Yes" << QRect(210, 1425, 1260, 525) << "Yes" << 12.0 << false;
    QTest::newRow("Start Cancel") << "Start" << "Cancel" << QRect(1620, 1410, 1320, 540) << "Cancel" << 12.0 << false;
    QTest::newRow("Uninstall Label1") << "Uninstall" << "Label1" << QRect(540, 210, 3060, 735)
                                      << "Uninstalling Quorvel Lite ...." << 9.75 << false;
    // The blanks count: texts are compared exactly, with the three after "Locating" included.
    QTest::newRow("Uninstall Label2") << "Uninstall" << "Label2" << QRect(735, 1545, 2565, 945)
                                      << "Locating   ST6UNST.EXE ..." << 8.25 << false;
    QTest::newRow("NotFound Label1")
        << "NotFound" << "Label1" << QRect(120, 240, 4575, 1455)
        << "The executable file \"ST6UNST.EXE\" could not be found.  Please indicate its location.  (It is "
           "normally found in the \"Windows\" directory.)"
        << 12.0 << true;
    QTest::newRow("NotFound Drive1") << "NotFound" << "Drive1" << QRect(120, 1680, 2235, 315) << "-" << 8.25 << false;
    QTest::newRow("NotFound Dir1") << "NotFound" << "Dir1" << QRect(120, 2040, 2175, 2115) << "-" << 8.25 << false;
    QTest::newRow("NotFound File1") << "NotFound" << "File1" << QRect(2400, 2145, 2175, 2040) << "-" << 8.25 << false;
    QTest::newRow("NotFound ExecutableText") << "NotFound" << "ExecutableText" << QRect(120, 4200, 4455, 540)
                                             << "File not found." << 8.25 << false;
    QTest::newRow("NotFound Label2") << "NotFound" << "Label2" << QRect(75, 4845, 2400, 690)
                                     << "If unable to find file please press continue." << 12.0 << false;
    QTest::newRow("NotFound Continue") << "NotFound" << "Continue" << QRect(2550, 4845, 2055, 645) << "Continue"
                                       << 12.0 << false;
  }
  void controlsSitWhereDesigned() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    QFETCH(double, points);
    QFETCH(bool, bold);
    Windows windows;
    QWidget* parent = windows.Window(window);
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent));
    // Searches by object name, through nested children too, so each control must carry its design
    // name as its object name. A missing one gives null, and the next check ends the row before
    // the pointer is used.
    auto* widget = parent->findChild<QWidget*>(control);
    QVERIFY2(widget != nullptr, qPrintable(control));
    // geometry() is relative to the control's parent, not the screen. Start's Yes, at 210, 1425
    // and 1260 x 525 twips, must lie at 14, 95 and measure 84 x 35 pixels.
    QCOMPARE(widget->geometry(), QRect(TwipsToPx(twips.x()), TwipsToPx(twips.y()), TwipsToPx(twips.width()), TwipsToPx(twips.height())));
    // A cast to a type the control does not have gives null, so at most one of these three
    // comparisons applies, and for a list none does.
    if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) QCOMPARE(button->text(), text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) QCOMPARE(edit->text(), text);
    // A font whose size was set in pixels would answer -1 here, so this also requires a size given
    // in points.
    QCOMPARE(widget->font().pointSizeF(), points);
    QCOMPARE(widget->font().bold(), bold);
    // MS Sans Serif is drawn in Liberation Sans, which has its widths.
    QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
  }

  void messageBoxesHaveOkNoIconAndTheProgramsTitle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // The closing line shared by the three messages.
    const QString panel = "Please try using the add/remove programs option in the control panel.";
    QTest::newRow("log missing") << text::kLogMissing
                                 << QStringList{"The installation log file is not in the expected location.",
                                                "Uninstall cannot run.", panel};
    QTest::newRow("not located") << text::kNotLocated
                                 << QStringList{"A necessary executable file cannot be found.",
                                                "Uninstall cannot run.", panel};
    QTest::newRow("failure") << text::kFailure << QStringList{"Error - Uninstall cannot run.", panel};
  }
  void messageBoxesHaveOkNoIconAndTheProgramsTitle() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    // Pins the stored form: three lines are one string with two carriage returns between them.
    QCOMPARE(text, lines.join('\r'));
    // Build() only makes the box. Show() would run it and block the test until somebody pressed
    // OK.
    std::unique_ptr<QMessageBox> box = QtMessageBoxes::Build(nullptr, text);
    QCOMPARE(box->windowTitle(), QStringLiteral("uninstall"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // Holds only because Build() turns each carriage return into a line feed; without that, the
    // split would give a single element.
    QCOMPARE(box->text().split('\n'), lines);
  }
};

// Makes the QApplication that widgets and fonts need, then runs the slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(WindowsTest)
#include "tst_uninstall_windows.moc"
