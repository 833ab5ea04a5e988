#include "frame/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

QString Reason(const char* step, int error) {
  return QString("%1 (%2)").arg(QString::fromLatin1(step), QString::fromLocal8Bit(std::strerror(error)));
}

// The file a write to `path` replaces: the target of a symbolic link, else `path` itself.
QString FinalTarget(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) {
    const QString resolved = info.canonicalFilePath();
    if (!resolved.isEmpty()) return resolved;
    return info.symLinkTarget();
  }
  return info.absoluteFilePath();
}

}  // namespace

QString WriteWholeFile(const QString& path, const QByteArray& bytes) {
  const QString target = FinalTarget(path);
  const QByteArray targetName = QFile::encodeName(target);
  struct stat old {};
  const bool exists = ::stat(targetName.constData(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return Reason("cannot replace the file", EISDIR);
  if (exists && !S_ISREG(old.st_mode)) return QStringLiteral("cannot replace the file (it is not a regular file)");

  // mkostemp makes the temporary file private (0600); the finished file gets the old file's
  // bits, or those of a newly created file: 0666 less the umask.
  QByteArray temporary = QFile::encodeName(QFileInfo(target).absolutePath() + "/." + QFileInfo(target).fileName() +
                                           ".XXXXXX");
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Reason("cannot create a temporary file beside it", errno);
  auto abandon = [&](const char* step, int error) {
    ::close(fd);
    ::unlink(temporary.constData());
    return Reason(step, error);
  };
  mode_t mode = old.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) return abandon("cannot set the file's permissions", errno);

  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("cannot write the file", errno);
    }
    if (n == 0) return abandon("cannot write the file", EIO);
    data += n;
    left -= n;
  }
  if (::fsync(fd) != 0) return abandon("cannot flush the file to disk", errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return Reason("cannot close the file", error);
  }
  if (::rename(temporary.constData(), targetName.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return Reason("cannot replace the file", error);
  }
  // The rename itself made durable; the new file is complete and in place whatever this gives.
  const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

}  // namespace quorvel
