/*
 * Checks the log from the formatting of a line to the file, the mirror window and the lock between
 * threads. File tests write into a temporary folder and read the result back through lines(). A
 * TAA_Log with a file name still set writes two closing lines when destroyed, so tests that count
 * lines or drop the folder clear the name first. The lock functions are free functions that
 * AppendLine uses too, which lets a caller hold the lock around its own writes.
 */
#include "Comp/AA_Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty list. Written lines end in CR LF, so the split
// leaves one empty item at the end, which is removed; an empty file thus gives no lines either.
QStringList lines(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n"));
  QStringList result = text.split("\r\n");
  result.removeLast();
  return result;
}

// A type tag is seven padded characters in brackets, nine in all, which keeps the columns of the
// log aligned. Numbers outside the known range give an empty tag instead of an error.
TEST(Log, Tags) {
  struct Case {
    int value;
    const char* type;
    const char* level;
  } cases[] = {{0, "[Info   ]", "[Main  ]"}, {1, "[Warning]", "[Std   ]"}, {2, "[Error  ]", "[Detail]"},
               {3, "[Except ]", ""},         {4, "[Info   ]", ""},         {7, "[Reg    ]", ""},
               {8, "[IniFile]", ""},         {13, "[Stop   ]", ""},        {14, "", ""},
               {-1, "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(TAA_Log::GetTypeTag(c.value), QString(c.type)) << c.value;
    EXPECT_EQ(TAA_Log::GetLevelTag(c.value), QString(c.level)) << c.value;
    if (*c.type) {
      EXPECT_EQ(TAA_Log::GetTypeTag(c.value).size(), 9);
    }
  }
}

// A line break in the text becomes one space, CR LF included, so a message stays on one line. An
// unknown type or level drops its tag, but the space before the text remains.
TEST(Log, LineFormat) {
  struct Case {
    const char* text;
    int type, level;
    const char* tail;
  } cases[] = {
      {"hello", 0, 1, "[Info   ][Std   ] hello"},
      {"two\r\nlines", 2, 0, "[Error  ][Main  ] two lines"},
      {"unix\nbreak", 6, 2, "[System ][Detail] unix break"},
      {"no type", 14, 1, "[Std   ] no type"},
      {"none", 14, 5, " none"},
  };
  const QRegularExpression stamp(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \d{3}\])");
  for (const Case& c : cases) {
    const QString line = TAA_Log::FormatLine(c.text, c.type, c.level);
    EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    // The stamp is 25 characters long: two brackets, 10 for the date, 8 for the time, 3 for the
    // milliseconds and two spaces. What follows does not depend on the clock.
    EXPECT_EQ(line.mid(25), QString(c.tail)) << line.toStdString();
  }
}

TEST(Log, WritesOnlyOnceAFileNameIsSet) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/log.txt";
  TAA_Log log;
  // No file name is set yet, so these two calls must neither fail nor be kept for later: the file
  // ends up with two lines, not four.
  log.WriteMessage("dropped", 0, 0);
  log.WriteSeparator();
  EXPECT_FALSE(QFile::exists(file));
  log.SetFileName(file);
  log.WriteMessage("kept", 0, 0);
  log.WriteSeparator();
  log.SetFileName(QString());  // the destructor's lines are dropped too
  const QStringList written = lines(file);
  ASSERT_EQ(written.size(), 2);
  EXPECT_TRUE(written[0].endsWith("[Info   ][Main  ] kept"));
  EXPECT_EQ(written[1], QString(100, '*'));
}

TEST(Log, AppendLineRaisesWhenTheFileCannotBeMadeAndSafeSwallows) {
  TAA_Log log;
  // The folder does not exist and is not created. AppendLine lets the error out, while
  // AppendLineSafe and WriteMessage keep it from the caller.
  log.SetFileName("/no/such/folder/log.txt");
  EXPECT_THROW(log.AppendLine("x"), std::runtime_error);
  EXPECT_NO_THROW(log.AppendLineSafe("x"));
  EXPECT_NO_THROW(log.WriteMessage("x", 0, 0));
  log.SetFileName(QString());
}

TEST(Log, DestroyWritesTheProgramAndASeparator) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/log.txt";
  {
    // The inner block destroys the log while its file name is set, which is what writes the
    // closing lines.
    TAA_Log log;
    log.SetFileName(file);
  }
  const QStringList written = lines(file);
  ASSERT_EQ(written.size(), 2);
  EXPECT_TRUE(written[0].contains("[Stop   ][Std   ] /")) << written[0].toStdString();
  EXPECT_TRUE(written[0].endsWith(QCoreApplication::applicationFilePath().section('/', -1)));
  EXPECT_EQ(written[1], QString(100, '*'));
}

// A window kept in memory: the test presets its lines and visibility, then reads back what the log
// did to it.
struct Window : TAA_LogWindow {
  bool visible = true;
  QStringList text;
  int scrolls = 0;
  bool IsVisible() const override { return visible; }
  int LineCount() const override { return int(text.size()); }
  void AddLine(const QString& line) override { text << line; }
  void DeleteFirstLine() override { text.removeFirst(); }
  void ScrollToEnd() override { ++scrolls; }
};

TEST(Log, MirrorsIntoAVisibleWindowKeepingTheLatestLines) {
  QTemporaryDir dir;
  TAA_Log log;
  log.SetFileName(dir.path() + "/log.txt");
  Window window;
  log.SetLogForm(&window);
  // Filled to the limit, so one more line must push out the oldest and leave the count unchanged.
  for (int i = 0; i < TAA_Log::MaxWindowLines; ++i) window.text << "old";
  log.AppendLine("new");
  EXPECT_EQ(window.text.size(), TAA_Log::MaxWindowLines);
  EXPECT_EQ(window.text.last(), "new");
  EXPECT_EQ(window.scrolls, 1);
  // A hidden window gets no lines; the last one shown stays "new".
  window.visible = false;
  log.AppendLine("hidden");
  EXPECT_EQ(window.text.last(), "new");
  // The window is declared after the log and so destroyed before it; the log must let go of the
  // pointer first.
  log.SetLogForm(nullptr);
  log.SetFileName(QString());
}

// Lines from several threads, nested lock holders included, come out whole.
TEST(Log, ThreadsNeverInterleaveLines) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/log.txt";
  TAA_Log log;
  log.SetFileName(file);
  // Long lines make it likelier that a gap in the locking shows as mixed text.
  const QString payload(2000, 'p');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        EnterLogLock();  // re-entrant: AppendLine takes it again
        log.AppendLine(QStringLiteral("%1:%2:").arg(t).arg(i) + payload);
        LeaveLogLock();
      }
    });
  }
  // The threads use the log and payload by reference, so they must end before the name is cleared
  // and the file is counted: 4 threads x 200 lines = 800.
  for (auto& t : threads) t.join();
  log.SetFileName(QString());
  const QStringList written = lines(file);
  ASSERT_EQ(written.size(), 800);
  const QRegularExpression whole(QStringLiteral("^[0-3]:\\d+:p{2000}$"));
  for (const QString& line : written) ASSERT_TRUE(whole.match(line).hasMatch());
}

TEST(Log, LockIsHeldAgainstOtherThreadsUntilLeftAsOftenAsEntered) {
  EnterLogLock();
  // Entered twice, so the first leave must not release the lock.
  EnterLogLock();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    EnterLogLock();
    entered = true;
    LeaveLogLock();
  });
  // Gives the other thread time to reach the lock; the second pause gives it time to get in
  // wrongly after a single leave.
  QThread::msleep(50);
  LeaveLogLock();
  QThread::msleep(50);
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that is not joined, which
  // ends the program.
  EXPECT_FALSE(entered.load());
  LeaveLogLock();
  other.join();
  EXPECT_TRUE(entered.load());
}

}  // namespace
