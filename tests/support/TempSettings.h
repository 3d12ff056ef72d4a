#pragma once
// Points every QSettings of the test process (user and system scope) at a temporary
// folder, so registry tests never touch the real user's settings.

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvtest {

class TempSettingsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, UserDir());
      QSettings::setPath(format, QSettings::SystemScope, dir_.path() + QStringLiteral("/system"));
    }
  }
  QString UserDir() const { return dir_.path() + QStringLiteral("/user"); }
  QString UserFile() const { return UserDir() + QStringLiteral("/Veltora/Quarvelon.conf"); }
  QString SystemDir() const { return dir_.path() + QStringLiteral("/system"); }

 private:
  QTemporaryDir dir_;
};

// The environment of this test process, registered before the tests run.
inline TempSettingsEnvironment* TempSettings() {
  static auto* env =
      static_cast<TempSettingsEnvironment*>(::testing::AddGlobalTestEnvironment(new TempSettingsEnvironment));
  return env;
}

}  // namespace qvtest
