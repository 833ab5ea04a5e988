/*
 * Turns an installation log into an ordered list of entries, or into a message saying what is
 * wrong with it. ReadInstallLog opens the path, checks what it opened and passes the bytes to
 * ParseInstallLog, which checks the header and then walks the lines. The prefix and user lines
 * must both come before the first entry. The first line that is not understood ends the parse, and
 * the entries gathered so far are dropped with it.
 */
#include "packaging/uninstaller/install_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>

namespace platform_uninstaller {

namespace {

// 1,048,576 bytes; the refusal in ReadInstallLog spells this out as 1 MiB, so the two change
// together.
constexpr qint64 kLargestLog = 1 << 20;

LogReadResult Refused(const QString& message) {
  LogReadResult result;
  result.Message = message;
  return result;
}

// Upper-case digits are refused too, so a digest has just one accepted spelling.
bool IsHexDigest(const QByteArray& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Eighteen digits at most keep toLongLong from overflowing: 999999999999999999 is below the qint64
// limit of about 9.22e18. Signs and spaces are refused, and on failure the value is left as it
// was.
bool ReadNumber(const QByteArray& text, qint64& value) {
  if (text.isEmpty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = text.toLongLong();
  return true;
}

}  // namespace

LogReadResult ParseInstallLog(const QByteArray& text, const QString& name) {
  // Without this check a path cut off in the last line could pass for a whole one. Empty text is
  // refused here too.
  if (!text.endsWith('\n')) return Refused(QStringLiteral("The installation log %1 is cut short: its last line has no end.").arg(name));
  QList<QByteArray> lines = text.split('\n');
  lines.removeLast();  // after the final line break
  if (lines.isEmpty() || lines.first() != kLogHeader)
    return Refused(QStringLiteral("%1 is not an installation log of Quorvel-lite: its first line is not \"%2\".")
                       .arg(name, QLatin1String(kLogHeader)));
  LogReadResult result;
  bool havePrefix = false, haveUser = false;
  for (int index = 1; index < lines.size(); ++index) {
    const int lineNumber = index + 1;
    const QByteArray& line = lines[index];
    const auto bad = [&](const QString& what) {
      // Name and text go in through one arg call, so a "%3" inside the file name is not taken for
      // a placeholder.
      return Refused(QStringLiteral("Line %1 of the installation log %2 %3.").arg(lineNumber).arg(name, what));
    };
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QList<QByteArray> fields = line.split('\t');
    const QByteArray& keyword = fields.first();
    const QString lastField = QString::fromUtf8(fields.last());
    if (keyword == "prefix" || keyword == "user") {
      if (fields.size() != 2) return bad(QStringLiteral("must hold \"%1\", a tab and one value").arg(QString::fromLatin1(keyword)));
      if (keyword == "prefix") {
        if (havePrefix) return bad(QStringLiteral("names a second prefix"));
        const QString prefix = lastField;
        // cleanPath has to leave the prefix unchanged: "/opt/" and "/opt/../usr" both come out
        // different and are refused.
        if (!QDir::isAbsolutePath(prefix) || QDir::cleanPath(prefix) != prefix)
          return bad(QStringLiteral("names a prefix that is not an absolute, plain path"));
        // The root is kept as an empty text, so a prefix followed by "/bin" gives "/bin" and not
        // "//bin".
        result.Log.Prefix = prefix == "/" ? QString() : prefix;
        havePrefix = true;
      } else {
        qint64 user = 0;
        // A second user line gets this message too. The largest id taken is 4294967294, since
        // 4294967295 is what -1 becomes in a 32-bit user id.
        if (haveUser || !ReadNumber(fields[1], user) || user > 0xFFFFFFFE) return bad(QStringLiteral("names no user id"));
        result.Log.InstallingUser = static_cast<uint>(user);
        haveUser = true;
      }
      continue;
    }
    if (!havePrefix || !haveUser) return bad(QStringLiteral("comes before the lines \"prefix\" and \"user\""));
    LogEntry entry;
    entry.Line = lineNumber;
    // The path comes last in all three kinds of entry. A tab inside it raises the field count, so
    // the checks below refuse the line.
    entry.Path = lastField;
    if (keyword == "file") {
      if (fields.size() != 4) return bad(QStringLiteral("must hold \"file\", the size, the SHA-256 and the path, split by tabs"));
      if (!ReadNumber(fields[1], entry.Size)) return bad(QStringLiteral("gives no size"));
      if (!IsHexDigest(fields[2])) return bad(QStringLiteral("gives no SHA-256 (64 hexadecimal digits)"));
      entry.Sha256 = fields[2];
      entry.What = LogEntry::Kind::File;
    } else if (keyword == "link") {
      if (fields.size() != 3 || fields[1].isEmpty())
        return bad(QStringLiteral("must hold \"link\", the link's target and the path, split by tabs"));
      entry.Target = QString::fromUtf8(fields[1]);
      entry.What = LogEntry::Kind::Link;
    } else if (keyword == "folder") {
      if (fields.size() != 2) return bad(QStringLiteral("must hold \"folder\" and the path, split by a tab"));
      entry.What = LogEntry::Kind::Folder;
    } else {
      return bad(QStringLiteral("begins with \"%1\", which is not one of prefix, user, file, link or folder")
                     .arg(QString::fromUtf8(keyword.left(40))));
    }
    // Catches a line such as "folder" and a tab, which has the right number of fields but an empty
    // last one.
    if (entry.Path.isEmpty()) return bad(QStringLiteral("names no path"));
    result.Log.Entries.push_back(entry);
  }
  // Just a log without entries gets here with one of them missing, as an entry would have been
  // refused in the loop.
  if (!havePrefix || !haveUser)
    return Refused(QStringLiteral("The installation log %1 names no prefix or no user.").arg(name));
  result.Ok = true;
  return result;
}

LogReadResult ReadInstallLog(const QString& path) {
  // Opened without blocking and judged by what was opened: a pipe or device is no log.
  const QByteArray native = QFile::encodeName(path);
  // O_NOCTTY keeps a terminal named by mistake from becoming the controlling one.
  const int descriptor = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0)
    return Refused(QStringLiteral("The installation log \"%1\" cannot be opened: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return Refused(QStringLiteral("The installation log \"%1\" is not a regular file.").arg(path));
  }
  if (info.st_size > kLargestLog) {
    ::close(descriptor);
    return Refused(QStringLiteral("The installation log \"%1\" is larger than 1 MiB; it is not one the install wrote.").arg(path));
  }
  QFile file;
  // Once this succeeds the QFile owns the descriptor and closes it on the later returns; the
  // failure branch still closes it by hand.
  if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    return Refused(QStringLiteral("The installation log \"%1\" cannot be read: %2.").arg(path, file.errorString()));
  }
  const QByteArray text = file.read(kLargestLog + 1);
  // A read that fails partway can still return bytes, so the error is checked before the text is
  // parsed.
  if (file.error() != QFileDevice::NoError)
    return Refused(QStringLiteral("The installation log \"%1\" cannot be read: %2.").arg(path, file.errorString()));
  return ParseInstallLog(text, QStringLiteral("\"%1\"").arg(path));
}

}  // namespace platform_uninstaller
