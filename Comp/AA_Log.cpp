#include "Comp/AA_Log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRecursiveMutex>

#include <stdexcept>
#include <sys/file.h>

namespace {
QRecursiveMutex& logLock() {
  static QRecursiveMutex lock;  // constructed before, so destroyed after, the log itself
  return lock;
}

struct LockGuard {
  LockGuard() { EnterLogLock(); }
  ~LockGuard() { LeaveLogLock(); }
};
}  // namespace

void EnterLogLock() { logLock().lock(); }
void LeaveLogLock() { logLock().unlock(); }

void TAA_Log::SetFileName(const QString& fileName) {
  LockGuard guard;
  fileName_ = fileName;
}

QString TAA_Log::FileName() const {
  LockGuard guard;
  return fileName_;
}

void TAA_Log::SetLogForm(TAA_LogWindow* window) {
  LockGuard guard;
  logForm_ = window;
}

TAA_LogWindow* TAA_Log::LogForm() const {
  LockGuard guard;
  return logForm_;
}

QString TAA_Log::GetTypeTag(int type) {
  static const char* const tags[] = {"[Info   ]", "[Warning]", "[Error  ]", "[Except ]", "[Info   ]",
                                     "[Action ]", "[System ]", "[Reg    ]", "[IniFile]", "[Begin  ]",
                                     "[End    ]", "[Output ]", "[Start  ]", "[Stop   ]"};
  return type >= 0 && type < 14 ? QString::fromLatin1(tags[type]) : QString();
}

QString TAA_Log::GetLevelTag(int level) {
  static const char* const tags[] = {"[Main  ]", "[Std   ]", "[Detail]"};
  return level >= 0 && level < 3 ? QString::fromLatin1(tags[level]) : QString();
}

QString TAA_Log::OneLine(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String(" "));
  // A lone line feed (the usual break here) or carriage return would split the line too.
  t.replace(QLatin1Char('\n'), QLatin1Char(' '));
  t.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return t;
}

QString TAA_Log::FormatLine(const QString& text, int type, int level) {
  const QString t = OneLine(text);
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss zzz"));
  return QLatin1Char('[') + stamp + QLatin1Char(']') + GetTypeTag(type) + GetLevelTag(level) + QLatin1Char(' ') + t;
}

void TAA_Log::WriteMessage(const QString& text, int type, int level) {
  if (FileName().isEmpty()) return;
  AppendLineSafe(FormatLine(text, type, level));
}

void TAA_Log::WriteSeparator() { AppendLineSafe(QString(100, QLatin1Char('*'))); }

void TAA_Log::AppendLine(const QString& line) {
  LockGuard guard;
  if (fileName_.isEmpty()) return;
  QFile file(fileName_);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    throw std::runtime_error(QStringLiteral("Cannot create file %1").arg(fileName_).toStdString());
  // Other processes writing the same log wait for the whole line.
  const int fd = file.handle();
  ::flock(fd, LOCK_EX);
  const QByteArray bytes = line.toUtf8() + "\r\n";
  file.write(bytes);  // a write failure is ignored, as the log must never stop the program
  file.flush();
  ::flock(fd, LOCK_UN);
  file.close();
  if (logForm_ && logForm_->IsVisible()) {
    logForm_->AddLine(line);
    while (logForm_->LineCount() > MaxWindowLines) logForm_->DeleteFirstLine();
    logForm_->ScrollToEnd();
  }
}

void TAA_Log::AppendLineSafe(const QString& line) {
  try {
    AppendLine(line);
  } catch (...) {
    // The log must never break what it records; nothing else could say it.
  }
}

TAA_Log::~TAA_Log() {
  // The program file's name without needing the application object, which is gone by now.
  WriteMessage(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), 13, 1);
  WriteSeparator();
}

namespace {
struct GlobalLog {
  TAA_Log log;
  GlobalLog() { logLock(); }  // make sure the lock outlives the log
  ~GlobalLog() { log.WriteMessage(QStringLiteral("AA_Log finalization"), 0, 1); }
};
}  // namespace

TAA_Log& AA_Log() {
  static GlobalLog global;
  return global.log;
}
