#pragma once
// What the Explore page hands out: pictures as PNG or SVG and tables as CSV (header row, decimal
// point, RFC 4180 quoting), every file written whole or not at all.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>

#include "engine/network_state.h"

namespace quorvel {

class ExploreView;

// One CSV field: quoted, with inner quotes doubled, when it holds a comma, a quote, CR or LF.
QString CsvField(const QString& text);

// Adds one row of fields to a CSV table, each quoted where it must be, ending in CRLF.
void AddCsvRow(QByteArray& csv, const QStringList& fields);
// A number as the tables write it: shortest text that reads back exactly, decimal point.
QString CsvNumberText(double value);

// The recorded responses: one row per pattern with its inputs, targets, the recorded output
// activities and the recorded hidden activities.
QByteArray ResponsesCsv(const NetworkState& state);

// Writes `path` whole or not at all: `write` fills a buffer in memory, which replaces the target
// (through a temporary file beside it) only when `write` returned true. Returns nullopt
// on success, else a message naming the file and what went wrong; an older file is kept then.
std::optional<QString> WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write);

// The picture of `view` as SVG when `path` ends in .svg (any case), else as PNG.
std::optional<QString> SavePicture(const ExploreView& view, const QString& path);

}  // namespace quorvel
