#include "uninstall/launcher.h"

#include <QLabel>
#include <exception>

#include "uninstall/messages.h"
#include "uninstall/platform.h"
#include "uninstall/windows.h"

namespace uninstall {

namespace {

// Unloads a window: hides it now and deletes it once its handlers have returned.
template <typename Window>
void Unload(QPointer<Window>& window) {
  if (window.isNull()) return;
  Window* gone = window.data();
  window.clear();
  gone->hide();
  gone->deleteLater();
}

}  // namespace

Launcher::Launcher(UninstallPlatform& platform, MessageBoxes& messages) : platform_(platform), messages_(messages) {}

Launcher::~Launcher() {
  delete notFound_.data();
  delete uninstall_.data();
  delete start_.data();
}

void Launcher::Run() {
  start_ = new Start(*this);
  start_->show();
}

void Launcher::End() {
  if (ended_) return;
  ended_ = true;
  Unload(notFound_);
  Unload(uninstall_);
  Unload(start_);
  emit ended();
}

void Launcher::ConfirmUninstall() {
  if (ended_ || !uninstall_.isNull()) return;
  uninstall_ = new Uninstall(*this);
  try {
    LoadStep();
  } catch (const std::exception&) {
    Failure();
  }
  // Uninstall becomes the active window once loaded, if it is still shown. Its activate step
  // has nothing to do before NotFound has been opened.
  if (!ended_ && uninstall_ && uninstall_->isVisible()) {
    uninstall_->activateWindow();
    ActivateStep();
  }
  if (!ended_) Unload(start_);
}

void Launcher::LoadStep() {
  shared_.ExeName = QString::fromLatin1(kUninstallerName);
  const QString ownFolder = platform_.OwnFolder();
  shared_.LogPath = ownFolder.isEmpty() ? QString() : JoinPath(ownFolder, QString::fromLatin1(kLogName));
  uninstall_->show();
  uninstall_->Label2()->setText(text::kCheckingLog);

  if (shared_.LogPath.isEmpty() || !platform_.FileExists(shared_.LogPath)) {
    messages_.Show(uninstall_, text::kLogMissing);
    End();
    return;
  }

  // Only the installation's own uninstaller runs on its log; the disk is never searched for
  // another one. When it is absent the user may point to it on NotFound, which checks the
  // choice; when it is there but someone else could have planted or changed it, nothing runs.
  const QString systemFolder = platform_.SystemFolder();
  const QString exePath = systemFolder.isEmpty() ? QString() : JoinPath(systemFolder, shared_.ExeName);
  if (exePath.isEmpty() || !platform_.FileExists(exePath)) {
    LoadNotFound();
    return;
  }
  if (const QString problem = platform_.UninstallerProblem(exePath); !problem.isEmpty()) {
    uninstall_->Label2()->setText(text::kFileNotFound);
    messages_.Show(uninstall_, text::UntrustedUninstaller(exePath, problem));
    End();
    return;
  }

  uninstall_->Label2()->setText(text::kRunning);
  if (!StartUninstaller(exePath)) {
    Failure();
    return;
  }
  End();
}

void Launcher::LoadNotFound() {
  notFound_ = new NotFound(*this);
  notFound_->FormLoad();
  notFound_->show();
  notFound_->activateWindow();
}

void Launcher::HideUninstall() {
  if (uninstall_) uninstall_->hide();
}

void Launcher::ReturnFromNotFound() {
  if (ended_) return;
  if (uninstall_) uninstall_->show();
  Unload(notFound_);
  if (!uninstall_) return;
  uninstall_->activateWindow();
  try {
    ActivateStep();
  } catch (const std::exception&) {
    Failure();
  }
}

void Launcher::ActivateStep() {
  if (shared_.LocatePageOpened != 1) return;
  if (shared_.ExeLocated == 0) {
    uninstall_->Label2()->setText(text::kFileNotFound);
    messages_.Show(uninstall_, text::kNotLocated);
    End();
    return;
  }
  uninstall_->Label2()->setText(text::kRunning);
  if (!StartUninstaller(shared_.LocatedExePath)) {
    Failure();
    return;
  }
  End();
}

void Launcher::Failure() {
  if (ended_) return;
  messages_.Show(uninstall_, text::kFailure);
  Unload(uninstall_);
  End();
}

bool Launcher::StartUninstaller(const QString& path) {
  // Program and arguments go over as a list, never through a shell: quotes or blanks in a
  // path cannot change what runs.
  return platform_.StartMinimized(path, {QStringLiteral("-n"), shared_.LogPath});
}

}  // namespace uninstall
