/*
 * Hands a Qt path and byte array to the engine's writer and turns its optional error into one line
 * of text.
 */
#include "frame/whole_file.h"

#include <QFile>
#include <string_view>

#include "engine/whole_file.h"

namespace quorvel {

QString WriteWholeFile(const QString& path, const QByteArray& bytes) {
  const auto error = WriteWholeFile(QFile::encodeName(path).toStdString(),
                                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!error) return {};
  // Reason is decoded in the locale's encoding, Step as UTF-8.
  return QStringLiteral("%1 (%2)").arg(QString::fromStdString(error->Step),
                                       QString::fromLocal8Bit(error->Reason.c_str()));
}

}  // namespace quorvel
