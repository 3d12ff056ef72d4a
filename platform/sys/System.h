#pragma once
// Operating-system services: folders, unique temporary names, the single-instance lock,
// the host name, and opening a document or folder with the desktop's default program.

#include <QString>

#include <functional>
#include <memory>

class QLockFile;

namespace sys {

QString TempDir();       // the system temporary folder, ending with "/"
QString DocumentsDir();  // the user's documents folder, ending with "/"
QString HostName();      // this machine's host name

// A new empty file in the temporary folder whose name starts with prefix; empty on failure.
QString UniqueTempFileName(const QString& prefix);

// A lock file "<name>.lock" in the temporary folder, held while the object lives. A lock
// left by a crashed process is taken over.
class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();
  bool Acquire(const QString& name);  // false when another live process holds it
 private:
  std::unique_ptr<QLockFile> m_lock;
};

// Opens a document, folder or address with the desktop's default program, without waiting.
// By default "xdg-open" is started with the path as its only argument; a program with a
// window installs the desktop services' opener (UseDesktopServices in SystemGui.h).
using ShellOpener = std::function<bool(const QString& path)>;
bool ShellOpen(const QString& path);
void SetShellOpener(ShellOpener opener);  // an empty function restores the default

}  // namespace sys
