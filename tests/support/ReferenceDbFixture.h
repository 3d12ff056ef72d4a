#pragma once
// Both databases made for the test, the user one seeded with the test's rows, the main data
// module connected to them, the reference data module in memory and the core services answered
// by a stub.
#include <QStringList>

#include <memory>

#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"

namespace qvtest {

class ReferenceDbTest : public AppDbTest {
 protected:
  // The rows the user database starts with.
  virtual QStringList Seed() const = 0;

  void SetUp() override {
    AppDbTest::SetUp();
    refPath = CreateReferenceDatabase();
    userPath = CreateUserDatabase();
    ASSERT_FALSE(HasFailure());
    Connect(dm->IBDatabase_Reference, refPath);
    Connect(dm->IBDatabase_User, userPath);
    Exec(dm->IBDatabase_User, Seed());  // committed before the module reads
    previous = SetCoreServices(&services);
    reference = std::make_unique<TDataModule_Reference>(nullptr, true);
    DataModule_Reference = reference.get();
  }
  void TearDown() override {
    SetCoreServices(previous);
    DataModule_Reference = nullptr;
    reference.reset();
    AppDbTest::TearDown();
  }

  QString refPath, userPath;
  std::unique_ptr<TDataModule_Reference> reference;
  CoreServicesStub services;
  TCoreServices* previous = nullptr;
};

}  // namespace qvtest
