#pragma once
// Pictures for slides: a view drawn at any size with its text, lines and points grown with it
// (labels at least 2 % of the picture's height), as PNG or as SVG whose font is one the machine
// has; the size asked for in a small dialog; and any widget's picture saved the same way from a
// context menu of its own.
//
// A view takes part through ExploreView::Render alone: it lays itself out for the `size` it is
// given, in pixels of its screen font, and the exporter scales the painter so that size fills
// the picture. Images a view draws are smoothed when scaled (bilinear), unless the view turns
// that off for an image whose every pixel is a number of its own (a weight).

#include <QByteArray>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QPainter;
class QRadioButton;
class QSpinBox;

namespace quorvel {

class ExploreView;

// The file types a picture is saved as.
enum class PictureType { Png, Svg };
// The file dialog's filter for them, and the type a chosen filter stands for (PNG unless SVG).
QString PictureFilter();
PictureType PictureTypeOfFilter(const QString& filter);
// `path` with the type's suffix added when its name has none.
QString WithPictureSuffix(const QString& path, PictureType type);

// How much a picture of `size` scales what is drawn at the screen's font `font`, so that its
// labels are at least 2 % of its height (and never smaller than on the screen).
double PictureScale(const QSize& size, const QFont& font);
// The view drawn as a `size` image on white.
QImage ViewImage(const ExploreView& view, const QSize& size);
// The view as SVG at its own size, its text in `font` resolved to a family of this machine
// with the generic sans-serif after it.
QByteArray ViewSvg(const ExploreView& view);
// A widget's own painting, scaled into a `size` image on white (centred, proportions kept).
QImage WidgetImage(QWidget& widget, const QSize& size);
QByteArray WidgetSvg(QWidget& widget);

// Writes the picture whole or not at all; nullopt on success, else the message to show.
std::optional<QString> SaveViewPicture(const ExploreView& view, const QString& path, PictureType type,
                                       const QSize& size);

// Asks for a picture's size: the view's own, 1920 x 1080, 3840 x 2160, or a width and height.
class PictureSizeDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kLargestSide = 16384;
  PictureSizeDialog(const QSize& own, QWidget* parent = nullptr);
  QSize Chosen() const;

 private:
  QSize own_;
  QRadioButton* ownSize_ = nullptr;
  QRadioButton* fullHd_ = nullptr;
  QRadioButton* ultraHd_ = nullptr;
  QRadioButton* custom_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
};

// The seams a page uses to ask: a file name with its chosen filter, and a size (nullopt: the
// user cancelled). By default a file dialog and PictureSizeDialog; tests replace them.
struct PictureQuestions {
  std::function<QString(QWidget* parent, const QString& caption, const QString& suggested, QString* chosenFilter)>
      FileName;
  std::function<std::optional<QSize>(QWidget* parent, const QSize& own)> Size;
  PictureQuestions();
};

// Gives `widget` a context menu "Save Picture..." that saves its painting as PNG (at a size the
// user chooses) or SVG; `report` shows a failure's message.
void AddSavePictureMenu(QWidget* widget, PictureQuestions* questions,
                        std::function<void(const QString& message)> report);

}  // namespace quorvel
