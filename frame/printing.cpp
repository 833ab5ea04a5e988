#include "frame/printing.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include "frame/dialogs.h"
#include "frame/whole_file.h"

namespace quorvel {
namespace {

// Paints the document on an open painter, page after page. Lines flow from the top of the
// printable area; a picture is placed at its position on the current page.
bool Render(QPainter& painter, QPagedPaintDevice& printer, const PrintDocument& document) {
  const QRect area = painter.viewport();
  const double scale = printer.logicalDpiY() / 96.0;  // device-independent pixels to printer dots
  int y = 0;
  for (const PrintItem& item : document.Items) {
    if (item.Type == PrintItem::Kind::Picture) {
      painter.setRenderHint(QPainter::LosslessImageRendering);
      const QRect target(QPoint(static_cast<int>(item.Position.x() * scale), static_cast<int>(item.Position.y() * scale)),
                         // A grab on a high-density screen has more pixels than its on-screen size.
                         (item.Image.deviceIndependentSize() * scale).toSize());
      painter.drawImage(target, item.Image);
      y = std::max(y, target.bottom());
      continue;
    }
    QFont font(item.FontFamily.isEmpty() ? QString("Courier") : item.FontFamily);
    font.setPointSizeF(item.PointSize);
    font.setBold(item.Bold);
    painter.setFont(font);
    const QFontMetrics metrics(font, &printer);
    const QStringList lines = item.Text.split('\n');
    for (QString line : lines) {
      line.remove('\r');
      if (y + metrics.height() > area.height()) {
        if (!printer.newPage()) return false;
        y = 0;
      }
      // Tabs to the next multiple of eight characters, as a text editor shows them.
      QString expanded;
      for (QChar c : line) {
        if (c == '\t') {
          do expanded += ' '; while (expanded.size() % 8 != 0);
        } else {
          expanded += c;
        }
      }
      painter.drawText(0, y + metrics.ascent(), expanded);
      y += metrics.height();
    }
  }
  return painter.end();
}

}  // namespace

PrintOutcome QtPrinting::PrintToPdf(const PrintDocument& document, const QString& path) {
  // Qt's PDF printer writes straight into the file and does not report a full disk, so the
  // document is made in memory and then written whole: an older file of that name survives a
  // failed write. The page size and margins are those of the PDF printer.
  auto failed = [&path](const QString& reason) {
    return PrintOutcome{false, QString("The PDF file \"%1\" could not be written: %2. Any older file of that name is "
                                       "unchanged.")
                                   .arg(path, reason)};
  };
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(QPrinter(QPrinter::HighResolution).resolution());
    QPrinter layout(QPrinter::HighResolution);
    layout.setOutputFormat(QPrinter::PdfFormat);
    writer.setPageLayout(layout.pageLayout());
    writer.setTitle(document.Title);
    writer.setCreator(kApplicationTitle);
    QPainter painter;
    if (!painter.begin(&writer)) return failed("the document could not be started");
    if (!Render(painter, writer, document)) return failed("the document could not be completed");
  }
  if (!bytes.startsWith("%PDF") || !bytes.trimmed().endsWith("%%EOF")) return failed("the document is incomplete");
  const QString reason = WriteWholeFile(path, bytes);
  if (!reason.isEmpty()) return failed(reason);
  return {true, {}};
}

PrintOutcome QtPrinting::Print(QWidget* parent, const PrintDocument& document) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) {
    const auto answer = QMessageBox::question(
        parent, "Print", "No printer is available on this computer.\nSave the print-out as a PDF file instead?",
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) return {false, {}};
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/print-out.pdf";
    const QString path = QFileDialog::getSaveFileName(parent, "Save The Print-Out As PDF", start, "PDF files (*.pdf)");
    if (path.isEmpty()) return {false, {}};
    return PrintToPdf(document, path);
  }
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setDocName(document.Title);
  QPainter painter;
  if (!painter.begin(&printer))
    return {false, QString("The printer \"%1\" could not be started.").arg(info.printerName())};
  if (!Render(painter, printer, document))
    return {false, QString("The print-out on \"%1\" could not be completed.").arg(info.printerName())};
  return {true, {}};
}

}  // namespace quorvel
