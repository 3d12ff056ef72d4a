#pragma once
// The library's log: tagged lines appended to a text file and optionally mirrored in a
// window. Nothing is written until FileName is set. One instance per program (AA_Log()),
// guarded by one process-wide re-entrant lock.

#include <QString>

// The optional log window, implemented by a program that shows one.
class TAA_LogWindow {
 public:
  virtual ~TAA_LogWindow() = default;
  virtual bool IsVisible() const = 0;
  virtual int LineCount() const = 0;
  virtual void AddLine(const QString& line) = 0;
  virtual void DeleteFirstLine() = 0;
  virtual void ScrollToEnd() = 0;
};

void EnterLogLock();  // the holder may enter again; others wait until it left as often
void LeaveLogLock();

class TAA_Log {
 public:
  static constexpr int MaxWindowLines = 100000;

  TAA_Log() = default;
  ~TAA_Log();  // Destroy: the program's file name (type 13, level 1), then a separator
  TAA_Log(const TAA_Log&) = delete;
  TAA_Log& operator=(const TAA_Log&) = delete;

  // Set under the log lock; read by the writers under it.
  void SetFileName(const QString& fileName);
  QString FileName() const;
  void SetLogForm(TAA_LogWindow* window);
  TAA_LogWindow* LogForm() const;

  static QString GetTypeTag(int type);    // "[Info   ]" ... "[Stop   ]", "" for others
  static QString GetLevelTag(int level);  // "[Main  ]", "[Std   ]", "[Detail]", "" for others
  // The text with each line break (CR LF, LF or CR) turned into one blank.
  static QString OneLine(const QString& text);
  // "[yyyy/mm/dd hh:nn:ss zzz]" + type tag + level tag + " " + text, line breaks as blanks.
  static QString FormatLine(const QString& text, int type, int level);

  void WriteMessage(const QString& text, int type, int level);
  void WriteSeparator();                     // 100 "*"
  void AppendLine(const QString& line);      // raises std::runtime_error "Cannot create file <name>"
  void AppendLineSafe(const QString& line);  // AppendLine with every failure swallowed

 private:
  QString fileName_;
  TAA_LogWindow* logForm_ = nullptr;
};

// The program's log; at program end it writes "AA_Log finalization" and is freed.
TAA_Log& AA_Log();
