#pragma once
// The platform uninstaller's windows, behind a seam so tests can answer them and read them.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTextStream;
class QWidget;

namespace platform_uninstaller {

// The caption of every window of the uninstaller.
inline constexpr const char* kTitle = "Uninstall Quorvel Lite";

class UninstallerDialogs {
 public:
  virtual ~UninstallerDialogs() = default;
  // Shows what will be removed and what stays (`details`, one line each); true on Yes.
  virtual bool Confirm(const QString& text, const QString& details) = 0;
  // Shows what was removed and what stays.
  virtual void Report(const QString& text, const QString& details) = 0;
  // Says why nothing can be done.
  virtual void Refuse(const QString& text) = 0;
};

// The real windows: a text, the lines in a scrolling box, and Yes and No or OK.
class QtUninstallerDialogs : public UninstallerDialogs {
 public:
  bool Confirm(const QString& text, const QString& details) override;
  void Report(const QString& text, const QString& details) override;
  void Refuse(const QString& text) override;
  // Runs while a window is up, before it waits for the user (to look at it or grab it).
  std::function<void(QWidget*)> OnShown;
};

// No windows: answers Yes and writes every text to `out` (for scripted uninstalls).
class AnsweringYes : public UninstallerDialogs {
 public:
  explicit AnsweringYes(QTextStream& out) : out_(out) {}
  bool Confirm(const QString& text, const QString& details) override;
  void Report(const QString& text, const QString& details) override;
  void Refuse(const QString& text) override;

 private:
  QTextStream& out_;
};

// A test double: answers with `Answer` and records what each window said.
class RecordingDialogs : public UninstallerDialogs {
 public:
  bool Confirm(const QString& text, const QString& details) override;
  void Report(const QString& text, const QString& details) override;
  void Refuse(const QString& text) override;
  bool Answer = true;
  struct Shown {
    QString Kind, Text, Details;  // Kind: "confirm", "report" or "refuse"
  };
  std::vector<Shown> Windows;
};

}  // namespace platform_uninstaller
