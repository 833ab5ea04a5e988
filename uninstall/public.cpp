/*
 * Turns a failed tree search into an empty result, and builds the message texts that carry a drive
 * name or a refused path with its reason.
 */
#include "uninstall/public.h"

#include <exception>

#include "uninstall/platform.h"

namespace uninstall {

QString SearchForFile(UninstallPlatform& platform, const QString& root, const QString& name) {
  try {
    return platform.SearchTreeForFile(root, name);
  } catch (const std::exception&) {
    // Callers see the same empty text as for a search without a match; exceptions not derived from
    // std::exception still pass through.
    return {};
  }
}

QString text::DriveUnreadable(const QString& drive) {
  return QStringLiteral("The drive \"") + drive + QStringLiteral("\" cannot be read.") + kCR +
         QStringLiteral("Please choose another drive.");
}

QString text::UnsafeUninstaller(const QString& path, const QString& problem) {
  return QStringLiteral("The file \"") + path + QStringLiteral("\" is not started: ") + problem + QStringLiteral(".") +
         kCR + QStringLiteral("Only a program that no other user can have placed or changed is run.") + kCR +
         QStringLiteral("Please choose another folder.");
}

}  // namespace uninstall
