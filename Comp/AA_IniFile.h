#pragma once
// An INI file that is created (with its folders) when missing.

#include <stdexcept>

#include "platform/sys/IniFile.h"

namespace aa {
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
}  // namespace aa

class TAA_IniFile : public sys::TIniFile {
 public:
  // Raises aa::EInOutError "Impossible de créer le fichier d'initialisation <name>" when the
  // file can be created neither as it is nor after creating its folders; the caller shows it.
  explicit TAA_IniFile(const QString& fileName);
  void EnsureFileExists();
};
