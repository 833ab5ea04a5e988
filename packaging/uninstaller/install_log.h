#pragma once
// The installation log that the install leaves in the installation folder as ST6UNST.LOG: what
// the install put where, so that the platform uninstaller can take exactly that away again.
// The format is described in packaging/README.md.

#include <QByteArray>
#include <QString>
#include <vector>

namespace platform_uninstaller {

// The first line of every log of this format.
inline constexpr const char* kLogHeader = "Quorvel-lite installation log 1";

struct LogEntry {
  enum class Kind { File, Link, Folder };
  Kind What = Kind::File;
  QString Path;        // absolute, as the log gives it
  qint64 Size = 0;     // files: the size at install time
  QByteArray Sha256;   // files: the SHA-256 at install time, 64 lower-case hex digits
  QString Target;      // links: what the link pointed to
  int Line = 0;        // the entry's line in the log, from 1
};

struct InstallLog {
  QString Prefix;      // the installation prefix, absolute, without a trailing "/"
  uint InstallingUser = 0;  // the user id that installed
  std::vector<LogEntry> Entries;  // in the log's order
};

struct LogReadResult {
  bool Ok = false;
  InstallLog Log;
  QString Message;  // when not Ok: which file or line is wrong, and how
};

// Reads the log at `path`: a regular file of at most 1 MiB in the format above. Any line that is
// not understood refuses the whole log, with the line named.
LogReadResult ReadInstallLog(const QString& path);

// Reads a log from its text; `name` is the file name used in messages.
LogReadResult ParseInstallLog(const QByteArray& text, const QString& name);

}  // namespace platform_uninstaller
