// The known causes of a failure, said in the user's language: the engine's codes and the
// system's error numbers each lead to their cause, and the raw text goes to the program's log.
#include "app/uFailureCause.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/i18n/LangManager.h"
#include "platform/ibx/IBError.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TestManager.h"

namespace {

// The rows with code 335544344 show why the engine code alone can't decide: the same code leads to
// DiskFull with ENOSPC and to NotWritable with EACCES or EROFS, so the system error number in the
// last argument settles the cause.
TEST(FailureCause, EngineCodesAndSystemErrorsLeadToTheirCause) {
  const struct {
    const char* what;
    // Held as a plain EIBError, so whatever EIBDiskFull gives is judged by what an EIBError
    // carries, like the other rows.
    EIBError error;
    TFailureCause cause;
  } cases[] = {
      {"a lock", EIBError("lock conflict on no wait transaction", {ibx::kLockConflict}), TFailureCause::LockHeld},
      {"an update conflict", EIBError("update conflicts", {ibx::kUpdateConflict}), TFailureCause::LockHeld},
      {"a check", EIBError("Operation violates CHECK constraint", {ibx::kCheckConstraint}), TFailureCause::ValueRefused},
      {"a trigger's exception", EIBError("exception 1", {ibx::kUserException}), TFailureCause::ValueRefused},
      {"a required value", EIBError("validation error", {ibx::kNotValidFor}), TFailureCause::ValueRefused},
      {"a duplicate", EIBError("violation of PRIMARY or UNIQUE KEY", {ibx::kUniqueViolation}), TFailureCause::ValueRefused},
      {"a text too long", EIBError("arithmetic exception", {ibx::kArithmeticException, ibx::kStringTruncation}),
       TFailureCause::ValueRefused},
      {"a full disk", EIBError("I/O error during write", {335544344}, 0, {ENOSPC}), TFailureCause::DiskFull},
      {"a lock file without room", EIBDiskFull("/data/lock"), TFailureCause::DiskFull},
      {"a lost connection", EIBError("connection lost", {ibx::kNetReadError}), TFailureCause::ConnectionLost},
      {"a folder refused", EIBError("I/O error during open", {335544344}, 0, {EACCES}), TFailureCause::NotWritable},
      {"a read-only disk", EIBError("I/O error during write", {335544344}, 0, {EROFS}), TFailureCause::NotWritable},
      {"anything else", EIBError("token unknown", {ibx::kDsqlError, ibx::kSyntaxError}), TFailureCause::Unknown},
  };
  for (const auto& c : cases) {
    // The rows share one expectation, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CauseOfError(c.error), c.cause);
  }
  // An exception without engine codes must still get a cause: it falls to Unknown, and its text
  // decides nothing.
  EXPECT_EQ(CauseOfError(std::runtime_error("vector::_M_range_check")), TFailureCause::Unknown);
  // A used-up quota and a file grown past its limit count as a full disk, though neither number is
  // ENOSPC. A missing path counts as a place that can't be written, and an interrupted call has no
  // cause of its own.
  EXPECT_EQ(CauseOfSystemError(EDQUOT), TFailureCause::DiskFull);
  EXPECT_EQ(CauseOfSystemError(EFBIG), TFailureCause::DiskFull);
  EXPECT_EQ(CauseOfSystemError(ENOENT), TFailureCause::NotWritable);
  EXPECT_EQ(CauseOfSystemError(EINTR), TFailureCause::Unknown);
}

// Each cause in English, French and German; the headline first, the cause on its own line, and
// the engine's words only in the log.
TEST(FailureCause, TheTableSpeaksEachLanguage) {
  // A manager made here goes with the test: later tests read texts without one.
  const bool hadManager = Manager != nullptr;
  qvtest::TestManager();
  // Guards run in reverse order of declaration: the one declared below puts WorkingDir back
  // through Manager first, and this one may delete Manager only after that. A manager that was
  // there before the test is kept.
  const auto dropManager = qScopeGuard([hadManager] {
    if (hadManager) return;
    delete Manager;
    Manager = nullptr;
  });
  QTemporaryDir working;
  ASSERT_TRUE(working.isValid());
  const QString savedWorking = Manager->WorkingDir;
  // The log is written under WorkingDir, so pointing it at the temporary folder gives the test a
  // log holding only its own lines. The path ends with a slash.
  Manager->WorkingDir = working.path() + '/';
  const auto restore = qScopeGuard([&] { Manager->WorkingDir = savedWorking; });
  const qvtest::ShippedLanguages languages;
  const struct {
    quint32 language;
    QString value, disk, printer, unknown;
  } cases[] = {
      {i18n::DefaultLanguageID,
       "The database refused a value: it is outside the allowed values, too long, missing or already used.",
       "The disk is full: free some space on it and try again.",
       "No printer is installed on this computer: install one, or print to a PDF file.",
       "The details are written in the program's log."},
      {1036,
       "La base de données a refusé une valeur : elle est hors des valeurs permises, trop longue, manquante ou déjà "
       "utilisée.",
       "Le disque est plein : libérez de la place sur ce disque et réessayez.",
       "Aucune imprimante n'est installée sur cet ordinateur : installez-en une, ou imprimez dans un fichier PDF.",
       "Les détails sont écrits dans le journal du programme."},
      {1031,
       "Die Datenbank hat einen Wert abgelehnt: Er liegt außerhalb der erlaubten Werte, ist zu lang, fehlt oder ist "
       "bereits vergeben.",
       "Der Datenträger ist voll: Schaffen Sie dort Platz und versuchen Sie es erneut.",
       "Auf diesem Computer ist kein Drucker installiert: Installieren Sie einen oder drucken Sie in eine PDF-Datei.",
       "Die Einzelheiten stehen im Protokoll des Programms."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Without the language the comparisons below would say nothing, so a failed change ends the
    // test here.
    ASSERT_TRUE((*languages).SetLanguageID(c.language));
    EXPECT_EQ(CauseText(TFailureCause::ValueRefused), c.value);
    EXPECT_EQ(CauseText(TFailureCause::DiskFull), c.disk);
    EXPECT_EQ(CauseText(TFailureCause::NoPrinter), c.printer);
    EXPECT_EQ(CauseText(TFailureCause::Unknown), c.unknown);
    // Every cause has a text of its own in the language.
    QStringList texts;
    for (TFailureCause cause : {TFailureCause::Unknown, TFailureCause::LockHeld, TFailureCause::ValueRefused,
                                TFailureCause::DiskFull, TFailureCause::ConnectionLost, TFailureCause::NotWritable,
                                TFailureCause::NoPrinter})
      texts << CauseText(cause);
    // Seven causes go in, so two sharing one text would leave six and fail the count.
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 7);
    const QString raw = "Operation violates CHECK constraint  on view or table ROOM At trigger 'CHECK_2'";
    // FailureText does two things at once: it returns the headline and the translated cause, and
    // it writes the headline with the raw text to the log read at the end.
    const QString said = FailureText("Headline.", EIBError(raw, {ibx::kCheckConstraint}));
    EXPECT_EQ(said, "Headline.\n" + c.value);
  }
  QFile log(working.filePath("Quarvelon.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString logged = QString::fromUtf8(log.readAll());
  // One line for each of the three languages. The headline and the raw text are joined by a space,
  // and the raw text stays as it came, its double space included.
  EXPECT_EQ(logged.count("Headline. Operation violates CHECK constraint  on view or table ROOM At trigger 'CHECK_2'"), 3)
      << logged.toStdString();
  // The mask 0x7077 keeps the owner, group and other bits and drops Qt's separate bits for the
  // current user (0x0700). Only reading and writing by the owner may remain, 0x6000; a log the
  // group and others could read would give 0x6044 and fail.
  EXPECT_EQ(log.permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace
