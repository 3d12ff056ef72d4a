#pragma once
// Shared types of the dataset layer: errors, the silent abort, states and options.

#include <QByteArray>
#include <QFlags>
#include <QString>

#include <stdexcept>

// Base of every database error; carries the message shown to the user.
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const QString& message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& Message() const { return m_message; }

 private:
  QString m_message;
};

// The silent abort: cancels the action in progress; the error boundary swallows it
// without showing anything.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] void Abort();
[[noreturn]] void DatabaseError(const QString& message);

// The layer's messages that a user reads come in the program's language: start-up installs the
// program's look-up of a named text; without one they stay in English.
using TDataTexts = QString (*)(const char* key, const char* english);
void SetDataTexts(TDataTexts texts);
QString DataText(const char* key, const char* english);

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftMemo,
  ftBlob,
  ftGraphic
};

enum TFieldKind { fkData, fkCalculated, fkLookup };

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields, dsFilter };

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TDataAction { daFail, daAbort, daRetry };

enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  deFocusControl
};

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TFilterOption { foCaseInsensitive = 0x1, foNoPartialCompare = 0x2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

enum TIndexOption { ixPrimary = 0x1, ixUnique = 0x2, ixDescending = 0x4, ixCaseInsensitive = 0x8 };
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

// A bookmark names one record for as long as it exists, whatever its position. It is the
// decimal text of a number above 10 that the dataset never reuses, so callers may keep it as
// an integer (toLongLong / QByteArray::number).
using TBookmark = QByteArray;

bool IsEditMode(TDataSetState state);
