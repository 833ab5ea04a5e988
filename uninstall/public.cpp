/*
 * Puts together the messages that carry a path or a reason, with kCR between lines as in the fixed
 * texts.
 */
#include "uninstall/public.h"

namespace uninstall {

QString text::DriveUnreadable(const QString& drive) {
  return QStringLiteral("The drive \"") + drive + QStringLiteral("\" cannot be read.") + kCR +
         QStringLiteral("Please choose another drive.");
}

QString text::UntrustedUninstaller(const QString& path, const QString& problem) {
  // `problem` is a phrase without a full stop, such as "the file "/a/b" is not executable"; the
  // stop is added here.
  return kNotLocated + kCR + QStringLiteral("\"") + path + QStringLiteral("\" is not started: ") + problem + QStringLiteral(".");
}

QString text::UnsafeUninstaller(const QString& path, const QString& problem) {
  return QStringLiteral("The file \"") + path + QStringLiteral("\" is not started: ") + problem + QStringLiteral(".") +
         kCR + QStringLiteral("Only a program that no other user can have placed or changed is run.") + kCR +
         QStringLiteral("Please choose another folder.");
}

}  // namespace uninstall
