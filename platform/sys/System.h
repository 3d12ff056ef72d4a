#pragma once
// Operating-system services: folders, unique temporary names, files written whole, the
// single-instance lock, the host name, and opening a document or folder with the desktop's
// default program.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace sys {

QString TempDir();       // the system temporary folder, ending with "/"
QString DocumentsDir();  // the user's documents folder, ending with "/"
QString HostName();      // this machine's host name

// Makes the folder with every missing parent, as a file manager does. False when it cannot, with
// why in the system's words, naming the level that failed when it is not the folder itself
// ("/home/ann/Documents: Permission denied").
[[nodiscard]] bool MakeFolder(const QString& path, QString* why = nullptr);

// A file written whole or not at all, the one way the program writes a file: what is written
// goes into a new file beside the name, each write checked to its last byte (a disk that takes
// only part of one fails it); Commit puts the new file on the disk (fsync), renames it over the
// name and syncs the folder. Whatever fails, and when Commit is never called, an earlier file of
// that name stays as it was and the new one goes; once a write failed, the later ones fail too.
// A file that replaces an existing one keeps its owner and group (when the writer may give them:
// a companion run as root edits a user's file and leaves it the user's) and its mode; a new file
// takes the user's umask, or only its owner's read and write with OwnerOnly (a file holding a
// password or the user's data).
// A Scratch file is the program's own working file in its private temporary folder, read back
// within the same run and deleted after it: it is written whole or not at all as any other, but
// not forced to the disk (a crash loses only what the next run makes again).
enum class TFileAccess { AsUmask, OwnerOnly };
enum class TFileDurability { Durable, Scratch };
class TWholeFile : public QIODevice {
 public:
  explicit TWholeFile(const QString& path, TFileAccess access = TFileAccess::AsUmask,
                      TFileDurability durability = TFileDurability::Durable);
  ~TWholeFile() override;
  TWholeFile(const TWholeFile&) = delete;
  TWholeFile& operator=(const TWholeFile&) = delete;

  // Makes the new file; false with ErrorString() when it cannot be made.
  [[nodiscard]] bool Open();
  // True once the new file replaced the name; false with why in the system's words ("No space
  // left on device", "File too large"), as after a failed Open or write.
  [[nodiscard]] bool Commit(QString* why = nullptr);
  const QString& Path() const { return m_path; }
  // The bytes handed to write, taken or not: what the file would have held.
  qint64 BytesOffered() const { return m_offered; }
  // Moves within the new file (to write a header again once the rest is known).
  bool seek(qint64 pos) override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 size) override;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> m_impl;
  QString m_path;
  TFileAccess m_access;
  TFileDurability m_durability;
  qint64 m_offered = 0;
  bool fail(const QString& why);
};

// Writes the parts one after another into the file through TWholeFile. False with why in the
// system's words; the earlier file is then as it was.
[[nodiscard]] bool WriteWholeFile(const QString& path, const QList<QByteArray>& parts, QString* why = nullptr,
                                  TFileAccess access = TFileAccess::AsUmask,
                                  TFileDurability durability = TFileDurability::Durable);

// Copies the source into the target through TWholeFile. False with why in the system's words
// (a source that cannot be read is named); the earlier target is then as it was.
[[nodiscard]] bool CopyWholeFile(const QString& source, const QString& target, QString* why = nullptr);

// Puts the names a folder holds on the disk (fsync of the folder), so that a file renamed or made
// in it is found under its name after a crash. A folder that cannot be synced is no failure: the
// file itself is already whole.
void SyncFolder(const QString& folder);

// A new empty file in the temporary folder whose name starts with prefix; empty on failure.
QString UniqueTempFileName(const QString& prefix);

// Keeps freed memory for the next allocation instead of handing blocks of up to 32 MB back to
// the system at each free (glibc only; once per process). Pictures of a whole window or page
// are made and dropped one after another, and each fresh block costs its page faults again.
void KeepFreedMemoryForReuse();

// The user's runtime folder ($XDG_RUNTIME_DIR when it is the user's private folder, else a
// private folder Qt makes for the user), ending with "/"; empty when none can be had.
QString RuntimeDir();

// One running copy per user and session: an exclusive lock on the file
// "<name>[-<session>].lock" in the user's runtime folder, held by the open file itself. The lock
// ends with the process whatever the way out (a crash, _exit, SIGKILL), so it is never left
// behind; other users and other sessions have locks of their own.
class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  bool Acquire(const QString& name);  // false when another copy holds it
  QString LockFileName(const QString& name) const;

 private:
  int m_fd = -1;
};

// Opens a document, folder or address with the desktop's default program, without waiting.
// By default "xdg-open" is started with the path as its only argument; a program with a
// window installs the desktop services' opener (UseDesktopServices in SystemGui.h).
using ShellOpener = std::function<bool(const QString& path)>;
bool ShellOpen(const QString& path);
void SetShellOpener(ShellOpener opener);  // an empty function restores the default

}  // namespace sys
