/*
 * Builds CSV text from a network's recorded responses and saves a view as an SVG or PNG file. Rows
 * are gathered as text fields, quoted one by one and appended to a byte array. A picture is drawn
 * into a memory buffer first, and the disk is touched only once the drawing has succeeded. The
 * saving functions return no value on success and otherwise a message for the user.
 */
#include "explore/explore_export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QSvgGenerator>

#include "engine/csv.h"
#include "frame/whole_file.h"
#include "explore/explore_views.h"

namespace quorvel {

// The std::string argument selects the engine's overload; passing the QString on would call this
// function again.
QString CsvField(const QString& text) { return QString::fromStdString(quorvel::CsvField(text.toStdString())); }

// Rows end in CRLF, as RFC 4180 writes them.
void AddCsvRow(QByteArray& csv, const QStringList& fields) {
  QStringList quoted;
  // Each field is quoted before the join, so a comma inside a field does not split it into two
  // columns.
  for (const QString& f : fields) quoted << CsvField(f);
  csv += quoted.join(QLatin1Char(',')).toUtf8();
  csv += "\r\n";
}

QString CsvNumberText(double value) { return QString::fromStdString(CsvNumber(value)); }

namespace {
void AddRow(QByteArray& csv, const QStringList& fields) { AddCsvRow(csv, fields); }
}  // namespace

QByteArray ResponsesCsv(const NetworkState& state) {
  const auto number = [](double value) { return QString::fromStdString(CsvNumber(value)); };
  QByteArray csv;
  // The header order must match the row loops below. With 2 inputs, 1 output and 2 hidden units,
  // both have 1 + 2 + 1 + 1 + 2 = 7 fields.
  QStringList header{QStringLiteral("Pattern")};
  for (int i = 1; i <= state.NumInputs; ++i) header << QStringLiteral("Input %1").arg(i);
  for (int o = 1; o <= state.NumOutputs; ++o) header << QStringLiteral("Target %1").arg(o);
  for (int o = 1; o <= state.NumOutputs; ++o) header << QStringLiteral("Output %1").arg(o);
  for (int h = 1; h <= state.NumHidden; ++h) header << QStringLiteral("Hidden %1").arg(h);
  AddRow(csv, header);
  // Only what the tables hold: a pattern set read after the recording may be larger.
  const auto fits = [](const Matrix& m, int rows, int cols) { return m.LastRow() >= rows && m.LastCol() >= cols; };
  const bool ok = fits(state.InputPatterns, state.NumPatterns, state.NumInputs) &&
                  fits(state.TargetPatterns, state.NumPatterns, state.NumOutputs) &&
                  fits(state.OutputResponses, state.NumPatterns, state.NumOutputs) &&
                  (state.NumHidden == 0 || fits(state.HiddenResponses, state.NumPatterns, state.NumHidden));
  // When a table is too small for the counts, the result is the header row alone.
  if (!ok) return csv;
  for (int p = 1; p <= state.NumPatterns; ++p) {
    QStringList row{QString::number(p)};
    for (int i = 1; i <= state.NumInputs; ++i) row << number(state.InputPatterns(p, i));
    for (int o = 1; o <= state.NumOutputs; ++o) row << number(state.TargetPatterns(p, o));
    for (int o = 1; o <= state.NumOutputs; ++o) row << number(state.OutputResponses(p, o));
    for (int h = 1; h <= state.NumHidden; ++h) row << number(state.HiddenResponses(p, h));
    AddRow(csv, row);
  }
  return csv;
}

std::optional<QString> WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
  const QString name = QFileInfo(path).fileName();
  // The content is made in memory first, so nothing on disk changes unless it was made whole.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // A false result from the callback ends here, before the file at path is opened.
  if (!write(buffer))
    return QStringLiteral("Could not write the file %1: the data could not be written; the file was not changed.")
        .arg(name);
  // The byte array argument selects the overload that writes to disk, which gives an empty reason
  // on success.
  const QString reason = quorvel::WriteWholeFile(path, buffer.data());
  if (!reason.isEmpty()) return QStringLiteral("Could not write the file %1: %2; the file was not changed.").arg(name, reason);
  return std::nullopt;
}

std::optional<QString> SavePicture(const ExploreView& view, const QString& path) {
  const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  return WriteWholeFile(path, [&](QIODevice& device) {
    // Any ending other than .svg, in either case, gets PNG data, even a name such as plot.jpg.
    if (!svg) return view.Picture().save(&device, "PNG");
    QSvgGenerator generator;
    generator.setOutputDevice(&device);
    const QSize size = view.PictureSize();
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QStringLiteral("Quorvel-lite"));
    QPainter painter;
    if (!painter.begin(&generator)) return false;
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    view.RenderPicture(painter, size);
    // Ending the painter here completes the SVG before the buffer is read, and a failure to finish
    // counts as a failed write.
    return painter.end();
  });
}

}  // namespace quorvel
