/*
 * Turns a view or a plain widget into a PNG image or SVG text and saves it to a file. Views are
 * laid out afresh for a logical size and the painter is scaled to fill the picture, so their
 * labels grow with it; widgets keep their on-screen layout and are only scaled. Both SVG paths go
 * through Svg, which answers an empty array on failure, and the save callbacks turn that into
 * false for WriteWholeFile. SavePictureMenu drives the widget path: file name, type, size, then
 * writing, with its questions asked through a borrowed PictureQuestions.
 */
#include "explore/picture_export.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "explore/explore_export.h"
#include "explore/explore_view.h"

namespace quorvel {
namespace {

// The smallest label height, as a share of the picture's height.
constexpr double kLabelShare = 0.02;

const char* const kPngFilter = "PNG picture (*.png)";
// PictureTypeOfFilter finds the type by looking for *.svg in the chosen filter, so that pattern
// must stay in this text alone.
const char* const kSvgFilter = "SVG drawing (*.svg)";

// The font as drawn: its family as this machine resolves it, so a file that names it can be
// shown anywhere the family exists (and falls back to a sans-serif elsewhere).
QFont ResolvedFont(const QFont& font) {
  QFont resolved = font;
  resolved.setFamily(QFontInfo(font).family());
  return resolved;
}

// Every font-family the generator wrote gets the generic family after it.
QByteArray WithGenericFamily(QByteArray svg) {
  // Turns font-family="Arial" into font-family="Arial, sans-serif"; the pattern is built once and
  // shared by later calls.
  static const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
  QString text = QString::fromUtf8(svg);
  text.replace(family, QStringLiteral("font-family=\"\\1, sans-serif\""));
  return text.toUtf8();
}

// Draws into memory through draw, on a white background with the font set beforehand. An empty
// result means that the painter could not begin or end, so callers must check for it.
QByteArray Svg(const QSize& size, const QFont& font, const std::function<void(QPainter&)>& draw) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(QStringLiteral("Quorvel-lite"));
  QPainter painter;
  if (!painter.begin(&generator)) return {};
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setFont(ResolvedFont(font));
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  draw(painter);
  // The generator writes the document to the buffer when painting ends, so the buffer is read only
  // after end().
  if (!painter.end()) return {};
  return WithGenericFamily(buffer.data());
}

}  // namespace

QString PictureFilter() { return QString::fromLatin1(kPngFilter) + QStringLiteral(";;") + QString::fromLatin1(kSvgFilter); }

PictureType PictureTypeOfFilter(const QString& filter) {
  return filter.contains(QLatin1String("*.svg"), Qt::CaseInsensitive) ? PictureType::Svg : PictureType::Png;
}

QString WithPictureSuffix(const QString& path, PictureType type) {
  if (!QFileInfo(path).suffix().isEmpty()) return path;
  return path + (type == PictureType::Svg ? QStringLiteral(".svg") : QStringLiteral(".png"));
}

// With a 12 px font, a picture 1080 high needs labels of 0.02 * 1080 = 21.6 px, so the scale is
// 1.8. At 400 high the quotient is 0.67 and the scale stays 1. The lower bound of 1 px keeps the
// divisor from being zero or negative.
double PictureScale(const QSize& size, const QFont& font) {
  const QFontInfo info(font);
  const double labelPx = std::max(1, info.pixelSize());
  return std::max(1.0, kLabelShare * size.height() / labelPx);
}

QImage ViewImage(const ExploreView& view, const QSize& size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(view.font());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const double scale = PictureScale(size, view.font());
  painter.scale(scale, scale);
  // The view lays itself out for the unscaled size: 1920 x 1080 at scale 1.8 becomes 1067 x 600,
  // which the painter enlarges to the full picture.
  view.RenderPicture(painter, QSize(static_cast<int>(std::lround(size.width() / scale)),
                                    static_cast<int>(std::lround(size.height() / scale))));
  return image;
}

QByteArray ViewSvg(const ExploreView& view) {
  const QSize size = view.PictureSize();
  return Svg(size, view.font(), [&](QPainter& painter) {
    const double scale = PictureScale(size, view.font());
    painter.scale(scale, scale);
    view.RenderPicture(painter, QSize(static_cast<int>(std::lround(size.width() / scale)),
                                      static_cast<int>(std::lround(size.height() / scale))));
  });
}

QImage WidgetImage(QWidget& widget, const QSize& size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  // An empty widget counts as 1 x 1 so that the divisions below have no zero divisor.
  const QSize own = widget.size().isEmpty() ? QSize(1, 1) : widget.size();
  // The smaller ratio fits the whole widget: 400 x 300 into 1920 x 1080 gives min(4.8, 3.6) = 3.6,
  // a drawing 1440 wide with 240 px of white on either side.
  const double scale = std::min(static_cast<double>(size.width()) / own.width(),
                                static_cast<double>(size.height()) / own.height());
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Moved before scaling, so that the margins are in picture pixels; the other way round they
  // would be multiplied by the scale.
  painter.translate((size.width() - own.width() * scale) / 2, (size.height() - own.height() * scale) / 2);
  painter.scale(scale, scale);
  widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QByteArray WidgetSvg(QWidget& widget) {
  return Svg(widget.size(), widget.font(),
             [&](QPainter& painter) { widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren); });
}

std::optional<QString> SaveViewPicture(const ExploreView& view, const QString& path, PictureType type,
                                       const QSize& size) {
  // The size counts for PNG only; an SVG takes the view's own PictureSize(). A short write counts
  // as a failure, as does an empty SVG.
  return WriteWholeFile(path, [&](QIODevice& device) {
    if (type == PictureType::Png) return ViewImage(view, size).save(&device, "PNG");
    const QByteArray svg = ViewSvg(view);
    return !svg.isEmpty() && device.write(svg) == svg.size();
  });
}

// --- The size dialog ---------------------------------------------------------------------------

PictureSizeDialog::PictureSizeDialog(const QSize& own, QWidget* parent) : QDialog(parent), own_(own) {
  setWindowTitle(QStringLiteral("Picture Size"));
  auto* grid = new QGridLayout(this);
  ownSize_ = new QRadioButton(QStringLiteral("As on the screen, %1 x %2").arg(own.width()).arg(own.height()));
  fullHd_ = new QRadioButton(QStringLiteral("1920 x 1080 (a slide, full HD)"));
  ultraHd_ = new QRadioButton(QStringLiteral("3840 x 2160 (4K)"));
  custom_ = new QRadioButton(QStringLiteral("Width and height:"));
  for (QRadioButton* b : {ownSize_, fullHd_, ultraHd_, custom_}) b->setObjectName(b == ownSize_ ? "OwnSize" : b == fullHd_ ? "FullHd" : b == ultraHd_ ? "UltraHd" : "CustomSize");
  width_ = new QSpinBox;
  height_ = new QSpinBox;
  width_->setObjectName(QStringLiteral("PictureWidth"));
  height_->setObjectName(QStringLiteral("PictureHeight"));
  for (QSpinBox* box : {width_, height_}) {
    box->setRange(16, kLargestSide);
    box->setSuffix(QStringLiteral(" px"));
  }
  // Set before the valueChanged connections below are made; otherwise these defaults alone would
  // tick the custom choice.
  width_->setValue(2560);
  height_->setValue(1440);
  fullHd_->setChecked(true);
  grid->addWidget(ownSize_, 0, 0, 1, 4);
  grid->addWidget(fullHd_, 1, 0, 1, 4);
  grid->addWidget(ultraHd_, 2, 0, 1, 4);
  grid->addWidget(custom_, 3, 0);
  grid->addWidget(width_, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("x")), 3, 2);
  grid->addWidget(height_, 3, 3);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  grid->addWidget(buttons, 4, 0, 1, 4);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  for (QSpinBox* box : {width_, height_})
    connect(box, &QSpinBox::valueChanged, custom_, [this] { custom_->setChecked(true); });
}

QSize PictureSizeDialog::Chosen() const {
  if (ownSize_->isChecked()) return own_;
  if (fullHd_->isChecked()) return {1920, 1080};
  if (ultraHd_->isChecked()) return {3840, 2160};
  return {width_->value(), height_->value()};
}

PictureQuestions::PictureQuestions() {
  FileName = [](QWidget* parent, const QString& caption, const QString& suggested, QString* chosenFilter) {
    return QFileDialog::getSaveFileName(parent, caption, suggested, PictureFilter(), chosenFilter);
  };
  Size = [](QWidget* parent, const QSize& own) -> std::optional<QSize> {
    PictureSizeDialog dialog(own, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
  };
}

// --- A context menu of a page's own picture ------------------------------------------------------

namespace {

// Event filter that belongs to the widget as its QObject child and so goes away with it.
// questions_ is only borrowed and must outlive the widget.
class SavePictureMenu : public QObject {
 public:
  SavePictureMenu(QWidget* widget, PictureQuestions* questions, std::function<void(const QString&)> report)
      : QObject(widget), widget_(widget), questions_(questions), report_(std::move(report)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ContextMenu || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target != widget_ && !widget_->isAncestorOf(target)) return false;
    QMenu menu;
    QAction* save = menu.addAction(QStringLiteral("Save Picture..."));
    if (menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos()) == save) Save();
    // The event ends here even if nothing was saved, so the widget's own context menu handling
    // does not run.
    return true;
  }

 private:
  void Save() {
    QString filter;
    QString path = questions_->FileName(widget_, QStringLiteral("Save Picture"), QStringLiteral("picture.png"), &filter);
    if (path.isEmpty()) return;
    const PictureType type = PictureTypeOfFilter(filter);
    path = WithPictureSuffix(path, type);
    // For SVG this only has to hold a value, as WidgetSvg reads the widget's size itself; for PNG
    // a cancelled size dialog leaves nullopt and no file is written.
    std::optional<QSize> size = widget_->size();
    if (type == PictureType::Png) size = questions_->Size(widget_, widget_->size());
    if (!size) return;
    const std::optional<QString> failure = WriteWholeFile(path, [&](QIODevice& device) {
      if (type == PictureType::Png) return WidgetImage(*widget_, *size).save(&device, "PNG");
      const QByteArray svg = WidgetSvg(*widget_);
      return !svg.isEmpty() && device.write(svg) == svg.size();
    });
    if (failure && report_) report_(*failure);
  }

  QWidget* widget_;
  PictureQuestions* questions_;
  std::function<void(const QString&)> report_;
};

}  // namespace

void AddSavePictureMenu(QWidget* widget, PictureQuestions* questions, std::function<void(const QString&)> report) {
  // On the widget and its parts (a chart's viewport takes the clicks of a chart view).
  auto* menu = new SavePictureMenu(widget, questions, std::move(report));
  widget->installEventFilter(menu);
  // Covers just the parts that exist now, so call this once the widget is fully built.
  for (QWidget* part : widget->findChildren<QWidget*>()) part->installEventFilter(menu);
}

}  // namespace quorvel
