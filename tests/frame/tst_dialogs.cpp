// The real message and input boxes (QtDialogs): each box is found on screen from a timer while
// it waits for the user, read as the user sees it, and answered through its own buttons.

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>

#include "frame/dialogs.h"

using quorvel::DialogAnswer;
using quorvel::MessageButtons;
using quorvel::MessageIcon;
using quorvel::QtDialogs;

Q_DECLARE_METATYPE(MessageIcon)
Q_DECLARE_METATYPE(MessageButtons)
Q_DECLARE_METATYPE(DialogAnswer)
Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

namespace {

// Waits from a timer for the application's modal box of type T, hands it to `act` (which must
// answer it) and closes it anyway if `act` did not, so a wrong answer fails instead of hanging.
template <class T>
class BoxWatcher {
 public:
  explicit BoxWatcher(std::function<void(T*)> act) : act_(std::move(act)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<T*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      timer_.stop();
      seen_ = true;
      act_(box);
      if (box->isVisible()) box->done(0);
    });
    timer_.start();
  }
  bool Seen() const { return seen_; }

 private:
  std::function<void(T*)> act_;
  QTimer timer_;
  bool seen_ = false;
};

// What a message box showed.
struct Seen {
  QString Title, WindowTitle, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton Default = QMessageBox::NoButton;
};

Seen Read(QMessageBox* box) {
  Seen s;
  s.Title = box->windowTitle();
  s.WindowTitle = box->windowHandle() != nullptr ? box->windowHandle()->title() : QString();
  s.Text = box->text();
  s.Icon = box->icon();
  s.Buttons = box->standardButtons();
  if (auto* d = qobject_cast<QPushButton*>(box->defaultButton())) s.Default = box->standardButton(d);
  return s;
}

}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { quorvel::SetApplicationTitle(); }

  // Icon, buttons, default button and the answer of each button, as the pages' boxes use them.
  void messageBoxForm_data() {
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<DialogAnswer>("defaultAnswer");
    QTest::addColumn<QMessageBox::Icon>("qtIcon");
    QTest::addColumn<QMessageBox::StandardButtons>("qtButtons");
    QTest::addColumn<QMessageBox::StandardButton>("qtDefault");
    QTest::addColumn<QMessageBox::StandardButton>("press");
    QTest::addColumn<DialogAnswer>("answer");

    QTest::newRow("no icon, OK") << MessageIcon::None << MessageButtons::Ok << DialogAnswer::Ok << QMessageBox::NoIcon
                                 << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Ok << QMessageBox::Ok
                                 << DialogAnswer::Ok;
    QTest::newRow("exclamation") << MessageIcon::Exclamation << MessageButtons::Ok << DialogAnswer::Ok
                                 << QMessageBox::Warning << QMessageBox::StandardButtons(QMessageBox::Ok)
                                 << QMessageBox::Ok << QMessageBox::Ok << DialogAnswer::Ok;
    QTest::newRow("critical, OK pressed") << MessageIcon::Critical << MessageButtons::OkCancel << DialogAnswer::Ok
                                          << QMessageBox::Critical << (QMessageBox::Ok | QMessageBox::Cancel)
                                          << QMessageBox::Ok << QMessageBox::Ok << DialogAnswer::Ok;
    QTest::newRow("critical, Cancel pressed") << MessageIcon::Critical << MessageButtons::OkCancel << DialogAnswer::Ok
                                              << QMessageBox::Critical << (QMessageBox::Ok | QMessageBox::Cancel)
                                              << QMessageBox::Ok << QMessageBox::Cancel << DialogAnswer::Cancel;
    QTest::newRow("question, No default, Yes pressed")
        << MessageIcon::Question << MessageButtons::YesNo << DialogAnswer::No << QMessageBox::Question
        << (QMessageBox::Yes | QMessageBox::No) << QMessageBox::No << QMessageBox::Yes << DialogAnswer::Yes;
    QTest::newRow("question, No pressed") << MessageIcon::Question << MessageButtons::YesNo << DialogAnswer::No
                                          << QMessageBox::Question << (QMessageBox::Yes | QMessageBox::No)
                                          << QMessageBox::No << QMessageBox::No << DialogAnswer::No;
    QTest::newRow("information") << MessageIcon::Information << MessageButtons::Ok << DialogAnswer::Ok
                                 << QMessageBox::Information << QMessageBox::StandardButtons(QMessageBox::Ok)
                                 << QMessageBox::Ok << QMessageBox::Ok << DialogAnswer::Ok;
  }
  void messageBoxForm() {
    QFETCH(MessageIcon, icon);
    QFETCH(MessageButtons, buttons);
    QFETCH(DialogAnswer, defaultAnswer);
    QFETCH(QMessageBox::StandardButton, press);

    QWidget parent;
    parent.show();
    Seen seen;
    BoxWatcher<QMessageBox> watcher([&](QMessageBox* box) {
      seen = Read(box);
      if (QAbstractButton* b = box->button(press)) QTest::mouseClick(b, Qt::LeftButton);
    });
    QtDialogs dialogs;
    const DialogAnswer answer = dialogs.Message(&parent, "Some text", "Some Title", icon, buttons, defaultAnswer);
    QVERIFY(watcher.Seen());
    QTEST(seen.Icon, "qtIcon");
    QTEST(seen.Buttons, "qtButtons");
    QTEST(seen.Default, "qtDefault");
    QTEST(answer, "answer");
  }

  // Escape (or the close box) answers as the box's way out: No, Cancel or OK.
  void escapeAnswers_data() {
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<DialogAnswer>("answer");
    QTest::newRow("OK") << MessageButtons::Ok << DialogAnswer::Ok;
    QTest::newRow("OK and Cancel") << MessageButtons::OkCancel << DialogAnswer::Cancel;
    QTest::newRow("Yes and No") << MessageButtons::YesNo << DialogAnswer::No;
  }
  void escapeAnswers() {
    QFETCH(MessageButtons, buttons);
    BoxWatcher<QMessageBox> watcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QtDialogs dialogs;
    const DialogAnswer answer =
        dialogs.Message(nullptr, "Leave?", "Title", MessageIcon::Question, buttons, DialogAnswer::Ok);
    QVERIFY(watcher.Seen());
    QTEST(answer, "answer");
  }

  // A box given no title carries the application's title; a given title is shown exactly, on
  // the widget and on its window, with nothing appended.
  void titles_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no title") << QString() << QString("Quorvel-lite");
    QTest::newRow("own title") << QString("Pre-existing Filename") << QString("Pre-existing Filename");
  }
  void titles() {
    QFETCH(QString, title);
    QFETCH(QString, shown);
    Seen seen;
    BoxWatcher<QMessageBox> watcher([&](QMessageBox* box) {
      seen = Read(box);
      box->button(QMessageBox::Ok)->click();
    });
    QtDialogs dialogs;
    dialogs.Message(nullptr, "Text", title, MessageIcon::None, MessageButtons::Ok, DialogAnswer::Ok);
    QVERIFY(watcher.Seen());
    QCOMPARE(seen.Title, shown);
    QCOMPARE(seen.WindowTitle, shown);
  }

  // Lines of a message may be separated by CR, CR LF or LF; each becomes one line of the box.
  void lineBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR") << QString("Out of memory error: \rPlease try again.")
                        << QString("Out of memory error: \nPlease try again.");
    QTest::newRow("CR LF") << QString("one\r\ntwo\r\nthree") << QString("one\ntwo\nthree");
    QTest::newRow("LF") << QString("one\ntwo") << QString("one\ntwo");
    QTest::newRow("CR CR") << QString("one\r\rtwo") << QString("one\n\ntwo");
  }
  void lineBreaks() {
    QFETCH(QString, text);
    Seen seen;
    int lines = 0;
    BoxWatcher<QMessageBox> watcher([&](QMessageBox* box) {
      seen = Read(box);
      // What the user reads: the label's text has no CR left.
      for (QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == box->text()) lines = static_cast<int>(label->text().count('\n')) + 1;
      box->button(QMessageBox::Ok)->click();
    });
    QtDialogs dialogs;
    dialogs.Message(nullptr, text, QString(), MessageIcon::None, MessageButtons::Ok, DialogAnswer::Ok);
    QVERIFY(watcher.Seen());
    QTEST(seen.Text, "shown");
    QVERIFY(!seen.Text.contains('\r'));
    QCOMPARE(lines, static_cast<int>(text.count('\r') + (text.count('\n') - text.count("\r\n"))) + 1);
  }

  // The input box: prompt, title (or the application's), default text; OK gives the typed
  // answer (also an empty one), Cancel gives none.
  void inputBox_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::newRow("typed and OK") << QString("Name File") << QString("Name File") << QString() << QString("results")
                                  << true;
    QTest::newRow("empty and OK") << QString("Name File") << QString("Name File") << QString() << QString() << true;
    QTest::newRow("cancelled") << QString("Create Directory") << QString("Create Directory") << QString("old")
                               << QString("typed") << false;
    QTest::newRow("no title") << QString() << QString("Quorvel-lite") << QString("0.5") << QString("0.7") << true;
  }
  void inputBox() {
    QFETCH(QString, title);
    QFETCH(QString, defaultText);
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QString shownTitle, shownPrompt, shownDefault;
    BoxWatcher<QInputDialog> watcher([&](QInputDialog* box) {
      shownTitle = box->windowTitle();
      shownPrompt = box->labelText();
      shownDefault = box->textValue();
      QLineEdit* edit = box->findChild<QLineEdit*>();
      QVERIFY(edit != nullptr);
      edit->selectAll();
      if (typed.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
      else
        QTest::keyClicks(edit, typed);
      QTest::keyClick(edit, accept ? Qt::Key_Return : Qt::Key_Escape);
    });
    QtDialogs dialogs;
    const std::optional<QString> answer = dialogs.Input(nullptr, "Enter name of file to save:", title, defaultText);
    QVERIFY(watcher.Seen());
    QTEST(shownTitle, "shownTitle");
    QCOMPARE(shownPrompt, QString("Enter name of file to save:"));
    QCOMPARE(shownDefault, defaultText);
    QCOMPARE(answer.has_value(), accept);
    if (accept) QCOMPARE(*answer, typed);
  }

  // The program sets no display name: the window system would append one to every title. A
  // display name that follows the application name is one that was never set.
  void noDisplayNameAppended() {
    QCOMPARE(QCoreApplication::applicationName(), QString("Quorvel-lite"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Quorvel-lite"));
    QCoreApplication::setApplicationName("probe");
    const QString follows = QGuiApplication::applicationDisplayName();
    quorvel::SetApplicationTitle();
    QCOMPARE(follows, QString("probe"));
  }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
