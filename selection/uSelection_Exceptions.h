#pragma once
// The failures of the selection engine. Each carries its message already translated
// (looked up when it is raised); the calculation shows it once and gives up. The two
// horse-power-sum exceptions carry no text: they only restart the search.

#include <QList>
#include <QString>

#include <stdexcept>

class ESelectionException : public std::runtime_error {
 public:
  explicit ESelectionException(const QString& message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& Message() const { return m_message; }

 private:
  QString m_message;
};

// The text of a key in the current language; empty without a manager or a text.
QString SelectionText(const QString& key);
// The text to show for any failure: the engine's and the database's own messages, else what().
QString ExceptionMessage(const std::exception& e);
// Formats "%0:d", "%1:d", ... (also "%d" taking the arguments in turn) with integers.
QString FormatIndexed(const QString& format, const QList<int>& args);

class ENoOutdoorUnitFound : public ESelectionException {
 public:
  using ESelectionException::ESelectionException;
};

// Lines that may not make one grouping (two categories, or past the unit limit): nothing stored.
class EGroupingRefused : public ESelectionException {
 public:
  using ESelectionException::ESelectionException;
};

class ENoIndoorUnitFound : public ESelectionException {
 public:
  using ESelectionException::ESelectionException;
};

class EFatalError : public ESelectionException {
 public:
  using ESelectionException::ESelectionException;
};

class EIU_HP_SUM_EXCEED_MAX_OU_HP_Heat : public ESelectionException {
 public:
  EIU_HP_SUM_EXCEED_MAX_OU_HP_Heat() : ESelectionException(QString()) {}
};

class EIU_HP_SUM_EXCEED_MAX_OU_HP_Cool : public ESelectionException {
 public:
  EIU_HP_SUM_EXCEED_MAX_OU_HP_Cool() : ESelectionException(QString()) {}
};

// "_MsgErr0003".
class EFirstLineEmpty : public ESelectionException {
 public:
  EFirstLineEmpty();
};

// "_MsgErr_Only_Heat_Exchanger", CR LF, "_MsgErr_Must_Have_Other_Type".
class EALL_HEAT_EXCHANGER : public ESelectionException {
 public:
  EALL_HEAT_EXCHANGER();
};

class EIU_CHGroup_Distribution : public ESelectionException {
 public:
  using ESelectionException::ESelectionException;
  // The branch result 1 or 2 of the distribution, with its counts.
  static EIU_CHGroup_Distribution ForBranches(int result, int multiGroupCount, int maxBranches);
};

// Line break inside the engine's messages.
inline constexpr const char* kCrLf = "\r\n";
