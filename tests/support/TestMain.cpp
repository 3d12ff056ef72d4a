// Test main: a QApplication on the offscreen platform and the process's Firebird root.
#include <QApplication>

#include <gtest/gtest.h>

#include "tests/support/FirebirdServer.h"
#include "tests/support/FirebirdTest.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  qvtest::SetUpFirebirdRoot();
  const int result = RUN_ALL_TESTS();
  qvtest::FirebirdServer::StopShared();
  qvtest::TearDownFirebirdRoot();
  return result;
}
