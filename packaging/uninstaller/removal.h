#pragma once
// What the platform uninstaller removes: every entry of the installation log judged against the
// disk (still the install's and unchanged, changed by the user, gone, or not to be touched),
// and the removal itself, which names the fate of every entry.

#include <QString>
#include <QStringList>
#include <vector>

#include "packaging/uninstaller/install_log.h"

namespace platform_uninstaller {

struct JudgedEntry {
  enum class Verdict {
    Remove,   // still what the install put there
    Keep,     // changed or replaced since the install: the user's now
    Missing,  // already gone
    Refuse,   // not the install's to remove: outside the prefix, behind a link, another owner...
  };
  LogEntry Entry;
  Verdict What = Verdict::Remove;
  QString Reason;  // for Keep, Missing and Refuse: why, in a few words
  bool BehindLink = false;  // refused because a folder on its way is a symbolic link
};

struct Plan {
  bool Ok = false;
  QString Message;      // when not Ok: why nothing at all can be removed
  QString LogPath;      // the log, as given
  InstallLog Log;
  QString SelfPath;     // the running uninstaller; its entry is removed last
  std::vector<JudgedEntry> Entries;  // in the log's order
  qint64 LogDevice = 0, LogInode = 0;  // the log as read, so that only it is removed
};

struct Outcome {
  QStringList Removed, AlreadyGone, Kept, Refused, Failed;  // each "path" or "path: reason"
  // True when nothing stays that the install put there.
  bool Complete() const { return Kept.isEmpty() && Refused.isEmpty() && Failed.isEmpty(); }
};

// Reads the log at `logPath` and judges every entry. `selfPath` is the running uninstaller's
// file. Refuses the whole log when it cannot be read, is not a regular file owned by the
// installing user or root, is owned by neither the running user nor root, may be written by
// others, lies in a folder (or below one) that anyone but the running user and root may change,
// or does not lie inside the prefix it names.
Plan MakePlan(const QString& logPath, const QString& selfPath);

// Judges one entry of `log` as the disk holds it now.
JudgedEntry JudgeEntry(const InstallLog& log, const LogEntry& entry);

// Removes what the plan marks for removal, judging each entry once more right before: the
// files and links, then the log, then the uninstaller itself, then the listed folders that are
// empty, the deepest first. Never removes anything the log does not list. While something the
// install put down stays (it could not be removed, or it lies behind a symbolic link that is not
// followed), the log and the uninstaller stay too, so that nothing is left without a record.
Outcome CarryOut(const Plan& plan);

}  // namespace platform_uninstaller
