/*
 * Takes the uninstaller from its command line to an exit status in one pass: plan, question,
 * removal, report. The plan that MakePlan builds from the log is worded for the user by
 * DescribePlan, and the same object then goes to CarryOut, so the question and the removal rest on
 * one reading of the log. DescribeOutcome words what CarryOut gives back. Nothing is removed
 * before Confirm answers true, and the ways out before that point all return kNothingDone.
 */
#include "packaging/uninstaller/run.h"

#include "packaging/uninstaller/dialogs.h"
#include "packaging/uninstaller/removal.h"

namespace platform_uninstaller {

namespace {

using Verdict = JudgedEntry::Verdict;

// A heading and its lines, indented; nothing when there are none.
void AddSection(QString& details, const QString& heading, const QStringList& lines) {
  if (lines.isEmpty()) return;
  // The section before already ends in a newline, so this one leaves exactly one blank line
  // between two sections.
  if (!details.isEmpty()) details += '\n';
  details += heading + '\n';
  for (const QString& line : lines) details += QStringLiteral("    ") + line + '\n';
}

// An empty prefix stands for the root folder; shown as it is, the texts would name "" as the
// place.
QString PrefixText(const Plan& plan) { return plan.Log.Prefix.isEmpty() ? QStringLiteral("/") : plan.Log.Prefix; }

}  // namespace

void DescribePlan(const Plan& plan, QString& text, QString& details) {
  QStringList remove, gone, keep, refuse, folders;
  for (const JudgedEntry& judged : plan.Entries) {
    // Folders go on a list of their own, because they are removed only when empty and come after
    // the files and the log.
    if (judged.What == Verdict::Remove && judged.Entry.What == LogEntry::Kind::Folder) {
      folders << judged.Entry.Path + QStringLiteral(" (when empty)");
      continue;
    }
    const QString line = judged.Entry.Path + (judged.Reason.isEmpty() ? QString() : QStringLiteral(": ") + judged.Reason);
    switch (judged.What) {
      case Verdict::Remove: remove << judged.Entry.Path; break;
      case Verdict::Missing: gone << judged.Entry.Path; break;
      case Verdict::Keep: keep << line; break;
      case Verdict::Refuse: refuse << QStringLiteral("line %1: ").arg(judged.Entry.Line) + line; break;
    }
  }
  // The log is not taken from the entries, so it is added here and counts in the number shown: 3
  // files and 2 folders marked Remove give 3 + 1 + 2 = 6.
  remove << plan.LogPath << folders;
  text = QStringLiteral("Remove Quorvel-lite from \"%1\"?\n%2 files and folders that the install made will be removed.")
             .arg(PrefixText(plan))
             .arg(remove.size());
  // Entries already gone are left out of this count, since they neither stay nor get removed.
  if (!keep.isEmpty() || !refuse.isEmpty())
    text += QStringLiteral("\n%1 entries of the installation log stay where they are, as listed below.")
                .arg(keep.size() + refuse.size());
  details.clear();
  AddSection(details, QStringLiteral("Will be removed (unchanged since the install):"), remove);
  AddSection(details, QStringLiteral("Already gone:"), gone);
  AddSection(details, QStringLiteral("Kept, changed or replaced since the install:"), keep);
  AddSection(details, QStringLiteral("Refused, not the install's to remove:"), refuse);
}

void DescribeOutcome(const Plan& plan, const Outcome& outcome, QString& text, QString& details) {
  // Complete() is asked before Removed, so a run that removed nothing because nothing was left
  // still reads as a finished removal.
  if (outcome.Complete())
    text = QStringLiteral("Quorvel-lite was removed from \"%1\".").arg(PrefixText(plan));
  else if (outcome.Removed.isEmpty())
    text = QStringLiteral("Nothing was removed from \"%1\": Quorvel-lite stays installed there, as listed below.")
               .arg(PrefixText(plan));
  else
    text = QStringLiteral("Quorvel-lite was removed from \"%1\", except for what is listed below as kept, refused "
                          "or not removable.")
               .arg(PrefixText(plan));
  details.clear();
  AddSection(details, QStringLiteral("Removed:"), outcome.Removed);
  AddSection(details, QStringLiteral("Already gone:"), outcome.AlreadyGone);
  AddSection(details, QStringLiteral("Kept, changed or replaced since the install:"), outcome.Kept);
  AddSection(details, QStringLiteral("Refused, not the install's to remove:"), outcome.Refused);
  AddSection(details, QStringLiteral("Could not be removed:"), outcome.Failed);
}

int RunUninstaller(const QStringList& arguments, UninstallerDialogs& dialogs, const QString& selfPath) {
  // The size is tested first, because the later tests index both arguments. The switch matches in
  // either case, so "-N" works too.
  if (arguments.size() != 2 || arguments[0].compare(QStringLiteral("-n"), Qt::CaseInsensitive) != 0 || arguments[1].isEmpty()) {
    dialogs.Refuse(QStringLiteral("The uninstaller is started as: ST6UNST.EXE -n <installation log>.\n"
                                  "It was given: %1")
                       .arg(arguments.join(' ')));
    return kNothingDone;
  }
  const Plan plan = MakePlan(arguments[1], selfPath);
  if (!plan.Ok) {
    dialogs.Refuse(plan.Message + QStringLiteral("\nNothing was removed."));
    return kNothingDone;
  }
  QString text, details;
  DescribePlan(plan, text, details);
  if (!dialogs.Confirm(text, details)) return kNothingDone;
  const Outcome outcome = CarryOut(plan);
  // The report is worded from the outcome and not from the plan, as CarryOut judges the entries
  // again and may end differently from what the question listed. Both strings are overwritten.
  DescribeOutcome(plan, outcome, text, details);
  dialogs.Report(text, details);
  // A single file kept because the user changed it is enough for kSomethingStays, even when no
  // removal failed.
  return outcome.Complete() ? kAllRemoved : kSomethingStays;
}

}  // namespace platform_uninstaller
