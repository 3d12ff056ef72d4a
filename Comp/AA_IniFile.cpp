#include "Comp/AA_IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/i18n/LangManager.h"

namespace {
bool createEmpty(const QString& name) {
  QFile f(name);
  // Its owner's only: the file may hold the database server's password.
  return f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
         QFileInfo(name).isFile();
}
}  // namespace

TAA_IniFile::TAA_IniFile(const QString& fileName) : sys::TIniFile(fileName) { EnsureFileExists(); }

void TAA_IniFile::EnsureFileExists() {
  const QString name = FileName();
  if (QFileInfo(name).isFile()) return;
  if (createEmpty(name)) return;
  if (QDir().mkpath(QFileInfo(name).absolutePath()) && createEmpty(name)) return;
  // In the language in use; the companions, without the program's texts, say it in English.
  QString text = i18n::LangManager().GetConstant(QStringLiteral("_MsgErr_Ini_File_Create"));
  if (text.isEmpty()) text = QStringLiteral("The initialization file %1 cannot be created.");
  throw aa::EInOutError(text.replace(QStringLiteral("%1"), name));
}
