#pragma once
// The platform uninstaller's road, started as "ST6UNST.EXE -n LOG": read the log, show what will
// be removed and ask, remove it, show what was removed and what stays.

#include <QString>
#include <QStringList>

namespace platform_uninstaller {

class UninstallerDialogs;
struct Outcome;
struct Plan;

// Exit statuses of the uninstaller.
inline constexpr int kAllRemoved = 0;     // everything the install put there is gone
inline constexpr int kSomethingStays = 1;  // something was kept, refused or could not be removed
inline constexpr int kNothingDone = 2;     // the log was refused, the answer was No, or the call was wrong

// Runs the road for `arguments` (without the program's name: "-n", the log's path), with
// `selfPath` the running uninstaller's file. Returns one of the exit statuses above.
int RunUninstaller(const QStringList& arguments, UninstallerDialogs& dialogs, const QString& selfPath);

// The question's text and its lines: what goes, what is already gone, what stays and why.
void DescribePlan(const Plan& plan, QString& text, QString& details);
// The report's text and its lines.
void DescribeOutcome(const Plan& plan, const Outcome& outcome, QString& text, QString& details);

}  // namespace platform_uninstaller
