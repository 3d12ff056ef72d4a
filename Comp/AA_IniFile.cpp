#include "Comp/AA_IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
bool createEmpty(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || QFileInfo(name).isFile();
}
}  // namespace

TAA_IniFile::TAA_IniFile(const QString& fileName) : sys::TIniFile(fileName) { EnsureFileExists(); }

void TAA_IniFile::EnsureFileExists() {
  const QString name = FileName();
  if (QFileInfo(name).isFile()) return;
  if (createEmpty(name)) return;
  if (QDir().mkpath(QFileInfo(name).absolutePath()) && createEmpty(name)) return;
  throw aa::EInOutError(QStringLiteral("Impossible de créer le fichier d'initialisation ") + name);
}
