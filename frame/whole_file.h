#pragma once
// Writing a file whole or not at all: the bytes go to a temporary file beside the target, are
// flushed to the disk, and only then replace the target, so a failed write (a full disk, a
// file-size limit) leaves any older file of that name as it was.

#include <QByteArray>
#include <QString>

namespace quorvel {

// Writes `bytes` to `path` whole. Returns an empty text on success, otherwise what went wrong
// ("cannot write the file (No space left on device)"); the target is then unchanged and no
// temporary file is left. A symbolic link is followed, so the link stays and its target is
// replaced; an existing file keeps its permission bits. Folders and other non-regular files are
// never replaced.
QString WriteWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace quorvel
