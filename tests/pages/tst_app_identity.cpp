// The trainer's window is matched to its menu entry: the desktop file name it declares is the
// entry the install puts down, and its window icon is that entry's picture.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QtTest>

#include "pages/app_identity.h"

using namespace quorvel;

class AppIdentityTest : public QObject {
  Q_OBJECT

 private slots:
  void declaresTheInstalledEntryAndItsIcon() {
    SetApplicationIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.quorvel.QuorvelLite"));
    const QString entry = QDir(QStringLiteral(QUORVEL_TEST_DATA)).filePath("../../packaging/" + QGuiApplication::desktopFileName() + ".desktop.in");
    QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));

    const QIcon icon = QGuiApplication::windowIcon();
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(48, 48));
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    QVERIFY2(drawn > 48 * 48 / 4, qPrintable(QString::number(drawn)));  // a picture, not an empty square
  }
};

QTEST_MAIN(AppIdentityTest)
#include "tst_app_identity.moc"
