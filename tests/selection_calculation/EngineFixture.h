#pragma once
// The reference catalogue as the engine sees it: a copy of the reference database on
// the program's reference connection, loaded into the reference data module. A test may
// damage its copy with statements before the data are loaded.
#include <QStringList>

#include <memory>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "selection/uSelection_Calculation.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "tests/support/TestManager.h"
#include "tests/support/FirebirdTest.h"

namespace qvtest {

class EngineTest : public FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    TestManager();
    main = std::make_unique<TDataModule_Main>(nullptr, false);
    DataModule_Main = main.get();
    Connect(main->IBDatabase_Reference, CreateReferenceDatabase());
  }
  void TearDown() override {
    calc.reset();
    DataModule_Reference = nullptr;
    reference.reset();
    DataModule_Main = nullptr;
    main.reset();
  }

  // Runs statements on the reference copy and commits them.
  void Damage(const QStringList& statements) {
    TIBTransaction* tr = main->IBTransaction_Reference;
    if (!tr->InTransaction()) tr->StartTransaction();
    for (const QString& sql : statements) {
      TIBSQL q(main->IBDatabase_Reference);
      q.SetTransaction(tr);
      q.SetSQL(sql);
      q.ExecQuery();
    }
    tr->Commit();
  }

  // Loads the reference data and makes a calculation whose worker reads one parameter row.
  void Load() {
    reference = std::make_unique<TDataModule_Reference>(nullptr, true);
    DataModule_Reference = reference.get();
    calc = std::make_unique<TSelection_Calculation>();
    Worker().Lines = calc->Lines;
    Worker().Parameters = calc->Parameters;
    TMemTable* p = calc->Parameters;
    p->Append();
    p->FieldByName("FAN_SPEED")->SetAsInteger(1);
    p->FieldByName("INDOOR_HEATING_TEMP")->SetAsFloat(20);
    p->FieldByName("OUTDOOR_HEATING_TEMP")->SetAsFloat(5);
    p->FieldByName("INDOOR_COOLING_TEMP")->SetAsFloat(19);
    p->FieldByName("OUTDOOR_COOLING_TEMP")->SetAsFloat(35);
    p->FieldByName("PIPING_MAX_LENGTH")->SetAsFloat(5);
    p->FieldByName("PIPING_MAX_HEIGHT")->SetAsFloat(0);
    p->Post();
  }

  TSelection_Calculation_Sub& Worker() { return *calc->Worker; }

  void SetParameter(const char* name, const QVariant& value) {
    calc->Parameters->First();
    calc->Parameters->Edit();
    calc->Parameters->FieldByName(name)->SetValue(value);
    calc->Parameters->Post();
  }

  // Appends a line (null loads given as negative numbers).
  void AddLine(const QString& category, const QString& type, const QString& unit, double heat = -1, double total = -1,
               double sensible = -1) {
    TMemTable* l = calc->Lines;
    l->Append();
    l->FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString(category);
    l->FieldByName("IS_IU_TYPE")->SetAsString(type);
    if (!unit.isEmpty()) l->FieldByName("IS_IU_CODE")->SetAsString(unit);
    if (heat >= 0) l->FieldByName("IS_HEAT_LOAD")->SetAsFloat(heat);
    if (total >= 0) l->FieldByName("IS_TOTAL_COOLING_LOAD")->SetAsFloat(total);
    if (sensible >= 0) l->FieldByName("IS_SENSIBLE_COOLING_LOAD")->SetAsFloat(sensible);
    l->FieldByName("FI_ORIGINAL")->SetAsBoolean(true);
    l->Post();
  }

  // Puts one candidate row into the heating table and leaves it current.
  TMemTable* Candidate(const QString& code, const QString& category, double nominalHP) {
    TMemTable* t = calc->HeatingCandidates;
    if (!t->Active()) t->Open();
    t->Append();
    t->FieldByName("GR_OU_CODE")->SetAsString(code);
    t->FieldByName("TC_CODE")->SetAsString(category);
    t->FieldByName("OU_NOMINAL_HORSE_POWER")->SetAsFloat(nominalHP);
    t->Post();
    return t;
  }

  std::unique_ptr<TDataModule_Main> main;
  std::unique_ptr<TDataModule_Reference> reference;
  std::unique_ptr<TSelection_Calculation> calc;
};

}  // namespace qvtest
