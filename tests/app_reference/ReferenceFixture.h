#pragma once
// The catalogue's reference database loaded into a reference data module.
#include <memory>

#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "platform/data/TMemTable.h"
#include "tests/support/AppDbFixture.h"

namespace qvtest {

class ReferenceTest : public AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    referencePath = CreateReferenceDatabase();
    ASSERT_FALSE(HasFailure());
    Connect(dm->IBDatabase_Reference, referencePath);
    manager->LanguageCode = "EN";
  }
  void TearDown() override {
    DataModule_Reference = nullptr;
    ref.reset();
    AppDbTest::TearDown();
  }
  void LoadReference() {
    ref = std::make_unique<TDataModule_Reference>(nullptr, false);
    DataModule_Reference = ref.get();
    ref->LoadData();
  }
  // Every row of the statement, first column first, read on a connection of its own.
  QList<QVariantList> Rows(const QString& sql) { return ReadRows(referencePath, sql); }

  // Runs statements on a connection of their own, committed.
  void Exec(const QStringList& statements) { AppDbTest::Exec(referencePath, statements); }

  QString referencePath;
  std::unique_ptr<TDataModule_Reference> ref;
};

}  // namespace qvtest
