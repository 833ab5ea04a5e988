/*
 * Compares what an installation log lists with what is on disk now and removes the entries that
 * still match. MakePlan checks the log itself, judges its entries and changes nothing; CarryOut
 * takes the resulting plan and judges each removable entry again just before deleting it. Both
 * rely on JudgeEntry, which works from the prefix and installing user named in the log. CarryOut's
 * order matters: files and links go first, then the log, then the running program, and folders
 * last, deepest first.
 */
#include "packaging/uninstaller/removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform_uninstaller {

namespace {

using Verdict = JudgedEntry::Verdict;

// Reads errno, so call it before another system call can overwrite the cause.
QString SystemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Callers pass constData() of the returned temporary straight to a system call; the pointer dies
// with that statement and must not be stored.
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// The path with every link resolved, or empty text when it does not exist.
QString RealPath(const QString& path) {
  // realpath allocates the result with malloc when given no buffer, hence the free deleter. Empty
  // text stands for any failure, including a folder that may not be searched.
  std::unique_ptr<char, void (*)(void*)> real(::realpath(Native(path).constData(), nullptr), &std::free);
  return real ? QFile::decodeName(real.get()) : QString();
}

// Works on the text alone: "/a/b" gives "/a", and "/a" gives "/". The climb in LogFolderProblem
// ends because repeated calls arrive at "/".
QString ParentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// SHA-256 of the regular file at `path` in lower-case hex, opened without following a link or
// blocking; empty with `error` set when it cannot be read.
QByteArray Sha256Of(const QString& path, QString& error) {
  // JudgeEntry has already seen a regular file here, but the name may have come to mean a link or
  // a pipe since; the flags make a link fail and keep a pipe from hanging the open.
  const int descriptor = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    error = SystemReason();
    return {};
  }
  QFile file;
  // The QFile owns the descriptor only once open succeeds, so the failure branch closes it by
  // hand.
  if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    error = file.errorString();
    return {};
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read error midway would leave a digest of only part of the file, so the file's error state
  // is checked as well.
  if (!hash.addData(&file) || file.error() != QFileDevice::NoError) {
    error = file.errorString();
    return {};
  }
  // toHex gives lower-case digits, the form in LogEntry::Sha256. A successful digest is never
  // empty, so JudgeEntry can take empty as failure.
  return hash.result().toHex();
}

JudgedEntry Judged(const LogEntry& entry, Verdict what, const QString& reason = {}) {
  return JudgedEntry{entry, what, reason};
}

int Depth(const QString& path) { return static_cast<int>(path.count('/')); }

// Why someone other than the running user and root could have changed or replaced the log at
// `log` through one of the folders above it, or empty text. The folders are judged both as
// written (a link among them is judged by the folder that holds it) and as they really are,
// links followed. Whoever can write the log chooses what is removed, with the rights of the one
// who runs the uninstaller.
QString LogFolderProblem(const QString& log) {
  const uid_t self = ::geteuid();
  // Climbs from the folder holding `start` up to "/" and returns the first problem met.
  const auto judge = [self](const QString& start, bool followLinks) -> QString {
    QString folder = ParentOf(start);
    while (true) {
      struct stat info {};
      const int rc = followLinks ? ::stat(Native(folder).constData(), &info) : ::lstat(Native(folder).constData(), &info);
      if (rc != 0) return QStringLiteral("its folder \"%1\" cannot be examined: %2").arg(folder, SystemReason());
      // A link's own mode bits say nothing about who may replace it; the folder holding it decides
      // that, and the climb reaches that folder next.
      if (!S_ISLNK(info.st_mode)) {
        if (info.st_uid != 0 && info.st_uid != self)
          return QStringLiteral("its folder \"%1\" belongs to user %2, neither to the user running the uninstaller nor to root")
              .arg(folder)
              .arg(info.st_uid);
        // One write bit for group or others is enough: 0775 & 0022 leaves 0020. The sticky bit
        // makes no difference, so a log below a folder of mode 1777 is refused too.
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
          return QStringLiteral("its folder \"%1\" can be changed by other users").arg(folder);
      }
      if (folder == "/") return {};
      folder = ParentOf(folder);
    }
  };
  // Cleaning first matters because ParentOf only cuts text and would treat ".." as a folder name.
  if (QString problem = judge(QDir::cleanPath(log), false); !problem.isEmpty()) return problem;
  const QString real = RealPath(log);
  if (real.isEmpty()) return QStringLiteral("it cannot be found: %1").arg(SystemReason());
  return judge(real, true);
}

}  // namespace

// Checks the text of the path first and the disk only afterwards, and changes nothing, so it can
// be run both for the plan and again before removal. Every check must pass before the verdict is
// Remove.
JudgedEntry JudgeEntry(const InstallLog& log, const LogEntry& entry) {
  const QString& path = entry.Path;
  // Compares whole path components, so a name such as "a..b" passes.
  if (path.split('/').contains(QStringLiteral(".."))) return Judged(entry, Verdict::Refuse, QStringLiteral("contains \"..\""));
  // The prefix test below compares text, so each path must have a single spelling: doubled
  // slashes, "." and a trailing slash are refused.
  if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
    return Judged(entry, Verdict::Refuse, QStringLiteral("is not a plain absolute path"));
  // The added slash keeps "/opt/app2" from counting as inside "/opt/app". A prefix of "/" is held
  // as empty text, which makes this "/"; the size test then refuses "/" itself.
  const QString inside = log.Prefix + '/';
  if (!path.startsWith(inside) || path.size() == inside.size())
    return Judged(entry, Verdict::Refuse, QStringLiteral("is not inside the installation prefix \"%1\"").arg(log.Prefix.isEmpty() ? "/" : log.Prefix));

  // The folders between the prefix and the entry must be the real ones: a link among them
  // would lead the removal somewhere the install never wrote.
  const QString parent = ParentOf(path);
  // Only the parent is resolved, because the entry may itself be an installed link.
  const QString realParent = RealPath(parent);
  if (realParent.isEmpty()) return Judged(entry, Verdict::Missing, QStringLiteral("its folder is gone"));
  const QString realPrefix = RealPath(log.Prefix.isEmpty() ? QStringLiteral("/") : log.Prefix);
  if (realPrefix.isEmpty()) return Judged(entry, Verdict::Missing, QStringLiteral("the prefix is gone"));
  // Links above the prefix are accepted, links below it are not. If "/opt" leads to "/data/opt",
  // the prefix "/opt/app" resolves to "/data/opt/app", and an entry in "/opt/app/lib" must have
  // the real parent "/data/opt/app/lib".
  QString expected = (realPrefix == "/" ? QString() : realPrefix) + parent.mid(log.Prefix.size());
  // Happens when the prefix is a link to "/" and the entry lies directly in it.
  if (expected.isEmpty()) expected = QStringLiteral("/");
  if (realParent != expected) {
    JudgedEntry judged = Judged(entry, Verdict::Refuse,
                                QStringLiteral("lies behind a symbolic link that leads to \"%1\"; it is not followed").arg(realParent));
    // Tells CarryOut to keep the log, since the installed item may still exist elsewhere.
    judged.BehindLink = true;
    return judged;
  }

  struct stat info {};
  if (::lstat(Native(path).constData(), &info) != 0) {
    if (errno == ENOENT) return Judged(entry, Verdict::Missing, QStringLiteral("already gone"));
    return Judged(entry, Verdict::Refuse, QStringLiteral("cannot be examined: %1").arg(SystemReason()));
  }
  if (info.st_uid != log.InstallingUser && info.st_uid != 0)
    return Judged(entry, Verdict::Refuse,
                  QStringLiteral("belongs to user %1, neither to the installing user nor to root").arg(info.st_uid));

  switch (entry.What) {
    case LogEntry::Kind::File: {
      if (S_ISLNK(info.st_mode)) return Judged(entry, Verdict::Keep, QStringLiteral("was replaced by a symbolic link"));
      if (!S_ISREG(info.st_mode)) return Judged(entry, Verdict::Refuse, QStringLiteral("is not a regular file"));
      // The size comparison spares hashing a file that plainly differs.
      if (info.st_size != entry.Size) return Judged(entry, Verdict::Keep, QStringLiteral("was changed since the install"));
      QString error;
      const QByteArray digest = Sha256Of(path, error);
      if (digest.isEmpty()) return Judged(entry, Verdict::Keep, QStringLiteral("cannot be read to check it: %1").arg(error));
      if (digest != entry.Sha256) return Judged(entry, Verdict::Keep, QStringLiteral("was changed since the install"));
      return Judged(entry, Verdict::Remove);
    }
    case LogEntry::Kind::Link: {
      if (!S_ISLNK(info.st_mode)) return Judged(entry, Verdict::Keep, QStringLiteral("was replaced since the install"));
      char target[4096];
      const ssize_t length = ::readlink(Native(path).constData(), target, sizeof target);
      // readlink adds no terminator and cuts long targets silently, so a completely filled buffer
      // counts as a mismatch. The target is compared as text, so a dangling link still matches.
      if (length < 0 || length == static_cast<ssize_t>(sizeof target) ||
          QFile::decodeName(QByteArray(target, static_cast<int>(length))) != entry.Target)
        return Judged(entry, Verdict::Keep, QStringLiteral("points elsewhere now"));
      return Judged(entry, Verdict::Remove);
    }
    case LogEntry::Kind::Folder:
      if (!S_ISDIR(info.st_mode)) return Judged(entry, Verdict::Refuse, QStringLiteral("is no longer a folder"));
      // Whether the folder is empty is not asked here; rmdir settles that in CarryOut.
      return Judged(entry, Verdict::Remove);
  }
  return Judged(entry, Verdict::Refuse, QStringLiteral("is of an unknown kind"));
}

// Ok is set only after every check on the log has passed; each earlier return carries a Message
// instead. Refused entries do not fail the plan, they are only recorded in it.
Plan MakePlan(const QString& logPath, const QString& selfPath) {
  Plan plan;
  plan.LogPath = logPath;
  plan.SelfPath = selfPath;
  if (!QDir::isAbsolutePath(logPath)) {
    plan.Message = QStringLiteral("The installation log \"%1\" is not given by an absolute path.").arg(logPath);
    return plan;
  }
  struct stat info {};
  if (::lstat(Native(logPath).constData(), &info) != 0) {
    plan.Message = QStringLiteral("The installation log \"%1\" cannot be found: %2.").arg(logPath, SystemReason());
    return plan;
  }
  // Reading comes before the owner check because that check needs the installing user named in the
  // log.
  LogReadResult read = ReadInstallLog(logPath);
  if (!read.Ok) {
    plan.Message = read.Message;
    return plan;
  }
  plan.Log = std::move(read.Log);
  if (S_ISLNK(info.st_mode) || !S_ISREG(info.st_mode)) {
    plan.Message = QStringLiteral("The installation log \"%1\" is not a regular file.").arg(logPath);
    return plan;
  }
  if (info.st_uid != plan.Log.InstallingUser && info.st_uid != 0) {
    plan.Message = QStringLiteral("The installation log \"%1\" belongs to user %2, neither to the user who installed nor to root.")
                       .arg(logPath)
                       .arg(info.st_uid);
    return plan;
  }
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
    plan.Message = QStringLiteral("The installation log \"%1\" belongs to user %2: only that user or root may uninstall with it.")
                       .arg(logPath)
                       .arg(info.st_uid);
    return plan;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    plan.Message = QStringLiteral("The installation log \"%1\" can be changed by other users than its owner and root "
                                  "(its mode is %2).")
                       .arg(logPath)
                       .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return plan;
  }
  const QString realLog = RealPath(logPath);
  const QString realPrefix = plan.Log.Prefix.isEmpty() ? QStringLiteral("/") : RealPath(plan.Log.Prefix);
  // Both sides are resolved, so a link above the prefix does not matter. No slash is added to "/",
  // since "//" would match no path.
  if (realPrefix.isEmpty() || !realLog.startsWith(realPrefix == "/" ? realPrefix : realPrefix + '/')) {
    plan.Message = QStringLiteral("The installation log \"%1\" does not lie inside the prefix \"%2\" it names.")
                       .arg(logPath, plan.Log.Prefix.isEmpty() ? "/" : plan.Log.Prefix);
    return plan;
  }
  if (const QString problem = LogFolderProblem(logPath); !problem.isEmpty()) {
    plan.Message = QStringLiteral("The installation log \"%1\" is not trusted: %2.").arg(logPath, problem);
    return plan;
  }
  // Device and inode identify the file, so CarryOut can notice another one under the same name.
  plan.LogDevice = static_cast<qint64>(info.st_dev);
  plan.LogInode = static_cast<qint64>(info.st_ino);
  for (const LogEntry& entry : plan.Log.Entries) plan.Entries.push_back(JudgeEntry(plan.Log, entry));
  plan.Ok = true;
  return plan;
}

Outcome CarryOut(const Plan& plan) {
  Outcome outcome;
  if (!plan.Ok) return outcome;
  // Resolved before anything is removed, because realpath fails once the program's file is gone.
  const QString realSelf = plan.SelfPath.isEmpty() ? QString() : RealPath(plan.SelfPath);
  const auto named = [](const JudgedEntry& judged) { return judged.Entry.Path + QStringLiteral(": ") + judged.Reason; };
  bool behindLink = false;  // something the install wrote stays behind a link
  const auto record = [&](const JudgedEntry& judged) {
    switch (judged.What) {
      case Verdict::Keep: outcome.Kept << named(judged); break;
      case Verdict::Missing: outcome.AlreadyGone << judged.Entry.Path; break;
      case Verdict::Refuse:
        outcome.Refused << named(judged);
        behindLink = behindLink || judged.BehindLink;
        break;
      case Verdict::Remove: break;
    }
  };
  // Judged again right before it goes, so that nothing changed since the question is removed.
  const auto removeFile = [&](const JudgedEntry& planned) {
    if (planned.What != Verdict::Remove) return record(planned);
    const JudgedEntry now = JudgeEntry(plan.Log, planned.Entry);
    if (now.What != Verdict::Remove) return record(now);
    // unlink takes away a link itself and never its target, so files and links share this path.
    if (::unlink(Native(now.Entry.Path).constData()) != 0)
      outcome.Failed << now.Entry.Path + QStringLiteral(": cannot be removed: ") + SystemReason();
    else
      outcome.Removed << now.Entry.Path;
  };

  const JudgedEntry* self = nullptr;
  std::vector<const JudgedEntry*> folders;
  for (const JudgedEntry& judged : plan.Entries) {
    if (judged.Entry.What == LogEntry::Kind::Folder) {
      folders.push_back(&judged);
    } else if (!realSelf.isEmpty() && judged.What == Verdict::Remove && RealPath(judged.Entry.Path) == realSelf) {
      self = &judged;
    } else {
      removeFile(judged);
    }
  }

  // The log: only the very file that was read. While an installed file could not be removed
  // (a busy file, a read-only folder) or lies behind a symbolic link, the log and the
  // uninstaller stay, so that the uninstall can be run again once that is mended: the log is
  // the only record of what the install put where.
  const bool retry = !outcome.Failed.isEmpty() || behindLink;
  struct stat info {};
  // Entries kept because they were changed do not count: such a file stays while the log still
  // goes.
  if (retry) {
    outcome.Kept << plan.LogPath + QStringLiteral(": stays, so that the uninstall can be run again");
    if (self != nullptr) outcome.Kept << self->Entry.Path + QStringLiteral(": stays, so that the uninstall can be run again");
    // Keeps the uninstaller from being removed below.
    self = nullptr;
  } else if (::lstat(Native(plan.LogPath).constData(), &info) != 0) {
    outcome.AlreadyGone << plan.LogPath;
  } else if (static_cast<qint64>(info.st_dev) != plan.LogDevice || static_cast<qint64>(info.st_ino) != plan.LogInode) {
    outcome.Kept << plan.LogPath + QStringLiteral(": was replaced while the uninstaller ran");
  } else if (::unlink(Native(plan.LogPath).constData()) != 0) {
    outcome.Failed << plan.LogPath + QStringLiteral(": cannot be removed: ") + SystemReason();
  } else {
    outcome.Removed << plan.LogPath;
  }
  // Linux lets a running program's file be unlinked; its contents last until the process ends.
  if (self != nullptr) removeFile(*self);

  // rmdir needs an empty folder, so "/opt/app/share/doc" (four slashes) must go before
  // "/opt/app/share" (three). Equal depths keep the log's order.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const JudgedEntry* a, const JudgedEntry* b) { return Depth(a->Entry.Path) > Depth(b->Entry.Path); });
  for (const JudgedEntry* planned : folders) {
    if (planned->What != Verdict::Remove) {
      record(*planned);
      continue;
    }
    const JudgedEntry now = JudgeEntry(plan.Log, planned->Entry);
    if (now.What != Verdict::Remove) {
      record(now);
    } else if (::rmdir(Native(now.Entry.Path).constData()) == 0) {
      outcome.Removed << now.Entry.Path;
    } else if (errno == ENOTEMPTY || errno == EEXIST) {
      // Files the install did not write, or that were kept above, leave the folder in place; POSIX
      // allows either error code for this.
      outcome.Kept << now.Entry.Path + QStringLiteral(": is not empty, so it stays");
    } else {
      outcome.Failed << now.Entry.Path + QStringLiteral(": cannot be removed: ") + SystemReason();
    }
  }
  return outcome;
}

}  // namespace platform_uninstaller
