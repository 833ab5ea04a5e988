#pragma once
// The launcher's flow: Start asks, Uninstall finds the log and the uninstaller, NotFound lets
// the user point to it; then the uninstaller is started, or a message says why not, and the
// program ends. It never waits for the uninstaller.

#include <QObject>
#include <QPointer>

#include "uninstall/public.h"

namespace uninstall {

class MessageBoxes;
class NotFound;
class Start;
class Uninstall;
class UninstallPlatform;

class Launcher : public QObject {
  Q_OBJECT
 public:
  Launcher(UninstallPlatform& platform, MessageBoxes& messages);
  ~Launcher() override;

  // Loads and shows the Start window.
  void Run();

  Public& Shared() { return shared_; }
  UninstallPlatform& Platform() { return platform_; }
  MessageBoxes& Messages() { return messages_; }
  // The loaded windows; null when a window is not loaded.
  Start* StartWindow() const { return start_; }
  Uninstall* UninstallWindow() const { return uninstall_; }
  NotFound* NotFoundWindow() const { return notFound_; }
  // True once the program has ended.
  bool Ended() const { return ended_; }

  // Start's Yes: loads Uninstall, whose load step runs, then unloads Start.
  void ConfirmUninstall();
  // Ends the program without doing anything more.
  void End();
  // Hides Uninstall (NotFound's load does).
  void HideUninstall();
  // NotFound is done (the uninstaller located, or the user gave up): shows Uninstall, unloads
  // NotFound, and Uninstall's activate step follows.
  void ReturnFromNotFound();

 signals:
  // The program has ended; the application should quit.
  void ended();

 private:
  void LoadStep();
  void ActivateStep();
  void LoadNotFound();
  void Failure();
  // Starts the uninstaller at `path` on the log, each as its own argument.
  bool StartUninstaller(const QString& path);

  UninstallPlatform& platform_;
  MessageBoxes& messages_;
  Public shared_;
  QPointer<Start> start_;
  QPointer<Uninstall> uninstall_;
  QPointer<NotFound> notFound_;
  bool ended_ = false;
};

}  // namespace uninstall
