#include "Comp/AA_Fonctions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class FilesTest : public ::testing::Test {
 protected:
  QString path(const QString& relative) const { return dir_.path() + '/' + relative; }
  void make(const QString& relative, const QByteArray& content = "x") {
    QDir().mkpath(QFileInfo(path(relative)).path());
    QFile f(path(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  QByteArray read(const QString& relative) const {
    QFile f(path(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static void readOnly(const QString& file) { QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser); }
  bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)) || QFileInfo(path(relative)).isSymLink(); }

  QTemporaryDir dir_;
};

TEST_F(FilesTest, ForceCopyFile) {
  make("src.txt", "new");
  make("locked.txt", "old");
  readOnly(path("locked.txt"));
  EXPECT_FALSE(ForceCopyFile(path("src.txt"), path("locked.txt"), true));
  EXPECT_EQ(read("locked.txt"), "old");
  EXPECT_TRUE(ForceCopyFile(path("src.txt"), path("locked.txt"), false));
  EXPECT_EQ(read("locked.txt"), "new");
  EXPECT_TRUE(QFileInfo(path("locked.txt")).permissions() & QFile::WriteOwner);
  EXPECT_TRUE(ForceCopyFile(path("src.txt"), path("fresh.txt"), true));
  EXPECT_EQ(read("fresh.txt"), "new");
  // A missing source or target folder fails and leaves the target alone.
  EXPECT_FALSE(ForceCopyFile(path("none.txt"), path("locked.txt"), false));
  EXPECT_EQ(read("locked.txt"), "new");
  EXPECT_FALSE(ForceCopyFile(path("src.txt"), path("no/such/folder.txt"), false));
  EXPECT_FALSE(exists("locked.txt.partial"));
}

// The copy goes beside the target first; a file of the user's that has that name is no
// scratch space.
TEST_F(FilesTest, ForceCopyFileKeepsAFileNamedLikeItsScratchCopy) {
  make("src.txt", "new");
  make("target.txt", "old");
  make("target.txt.partial", "mine");
  EXPECT_TRUE(ForceCopyFile(path("src.txt"), path("target.txt"), false));
  EXPECT_EQ(read("target.txt"), "new");
  EXPECT_EQ(read("target.txt.partial"), "mine");
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(FilesTest, CopyDirectory) {
  make("src/a.txt", "a");
  make("src/.hidden", "h");
  make("src/sub/b.txt", "b");
  make("src/sub/deeper/c", "c");
  make("outside/secret", "s");
  ASSERT_TRUE(QFile::link(path("outside"), path("src/link")));
  make("flat/a.txt", "old");
  readOnly(path("flat/a.txt"));

  EXPECT_TRUE(CopyDirectory(path("src/"), path("flat/"), false));
  EXPECT_EQ(read("flat/a.txt"), "a");
  EXPECT_EQ(read("flat/.hidden"), "h");
  EXPECT_FALSE(exists("flat/sub"));

  QDir().mkpath(path("deep"));
  EXPECT_TRUE(CopyDirectory(path("src"), path("deep"), true));
  EXPECT_EQ(read("deep/sub/b.txt"), "b");
  EXPECT_EQ(read("deep/sub/deeper/c"), "c");
  EXPECT_FALSE(exists("deep/link"));  // a linked folder is not followed

  EXPECT_FALSE(CopyDirectory(path("none/"), path("deep/"), true));
  EXPECT_FALSE(CopyDirectory(path("src/"), path("no/such/target/"), true));
}

TEST_F(FilesTest, DeleteFolderFilesWithAMaskLeavesTheFolders) {
  make("d/a.txt");
  make("d/b.TXT");
  make("d/c.log");
  make("d/noext");
  make("d/sub/d.txt");
  readOnly(path("d/a.txt"));
  EXPECT_TRUE(DeleteFolderFiles(path("d/"), "*.txt"));
  EXPECT_FALSE(exists("d/a.txt"));
  EXPECT_TRUE(exists("d/c.log"));
  EXPECT_TRUE(exists("d/sub/d.txt"));
  EXPECT_TRUE(DeleteFolderFiles(path("d"), "*.*"));  // every file, with or without extension
  EXPECT_FALSE(exists("d/c.log"));
  EXPECT_FALSE(exists("d/noext"));
  EXPECT_TRUE(exists("d/sub/d.txt"));
  EXPECT_TRUE(QFileInfo(path("d")).isDir());
  EXPECT_TRUE(DeleteFolderFiles(path("d/"), "*.none"));  // nothing to delete is no failure
}

TEST_F(FilesTest, DeleteFolderFilesWithoutAMaskRemovesTheTreeButNotWhatLinksPointTo) {
  make("d/a.txt");
  make("d/sub/deeper/c");
  make("outside/keep", "k");
  ASSERT_TRUE(QFile::link(path("outside"), path("d/sub/linked")));
  ASSERT_TRUE(QFile::link(path("outside/keep"), path("d/keeplink")));
  readOnly(path("d/sub/deeper/c"));
  EXPECT_TRUE(DeleteFolderFiles(path("d/"), QString()));
  EXPECT_FALSE(exists("d"));
  EXPECT_EQ(read("outside/keep"), "k");
  EXPECT_FALSE(DeleteFolderFiles(path("d/"), QString()));  // gone already
}

// A folder without write permission keeps its entries from being deleted; where the tree
// comes from, a read-only folder is no obstacle. Deleted by an ordinary user, as the
// superuser ignores permissions.
TEST_F(FilesTest, DeleteFolderFilesWithoutAMaskRemovesReadOnlyFolders) {
  make("d/ro/a.txt");
  make("d/ro/sub/b.txt");
  const auto readOnlyDir = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser;
  QFile::setPermissions(path("d/ro/sub"), readOnlyDir);
  QFile::setPermissions(path("d/ro"), readOnlyDir);
  const uid_t nobody = 65534;
  if (::getuid() == 0) {
    QStringList all = {dir_.path()};
    for (QDirIterator it(dir_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
      all << it.next();
    for (const QString& entry : all) ASSERT_EQ(::lchown(QFile::encodeName(entry).constData(), nobody, nobody), 0);
  }
  // The child runs library code between fork and exit, which is only sound while no other
  // thread can hold a lock at the fork.
  if (QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 1)
    GTEST_SKIP() << "the test program runs more than one thread";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::getuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(2);
    ::_exit(DeleteFolderFiles(path("d/"), QString()) ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(exists("d"));
}

// An empty folder text (the current folder) and file-system roots are refused.
TEST_F(FilesTest, DeleteFolderFilesRefusesEmptyPathAndRoots) {
  make("cwd/canary");
  make("cwd/x.qvtest");
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(path("cwd")));
  EXPECT_FALSE(DeleteFolderFiles("", QString()));
  EXPECT_FALSE(DeleteFolderFiles("  ", "*.qvtest"));
  QDir::setCurrent(saved);
  EXPECT_TRUE(exists("cwd/canary"));
  EXPECT_TRUE(exists("cwd/x.qvtest"));
  // Roots given directly, through "..", or through a link; a mask that matches nothing keeps
  // the check harmless should it ever fail.
  ASSERT_TRUE(QFile::link("/", path("rootlink")));
  for (const QString& root : {QStringLiteral("/"), path("../../../../../../.."), path("rootlink"), QStringLiteral("/proc/")})
    EXPECT_FALSE(DeleteFolderFiles(root, "*.qv-no-such-extension")) << root.toStdString();
  EXPECT_FALSE(DeleteFolderFiles(path("rootlink"), QString()));
}

}  // namespace
