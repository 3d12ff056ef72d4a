#include "selection/uDataModule_Load_Calculation.h"

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"

namespace {

const QStringList kUser1 = {"C1_CODE", "C1_SHORT_NAME", "C1_SORT_ORDER"};
const QStringList kUser2 = {"C1_CODE", "C2_CODE", "C2_SHORT_NAME", "C2_SORT_ORDER"};
const QStringList kUser3 = {"C1_CODE",       "C2_CODE",           "C3_CODE",           "C3_SHORT_NAME",
                            "C3_SORT_ORDER", "C3_COOLING_FACTOR", "C3_HEATING_FACTOR", "C3_UNIT"};
const QStringList kRoom1 = {"RO_ID", "R1_CODE", "R1_SHORT_NAME", "R1_SORT_ORDER"};
const QStringList kRoom2 = {"RO_ID", "R1_CODE", "R2_CODE", "R2_SHORT_NAME", "R2_SORT_ORDER"};
const QStringList kRoom3 = {"RO_ID",        "R1_CODE",          "R2_CODE",           "R3_CODE",
                            "R3_SHORT_NAME", "R3_SORT_ORDER",    "R3_VOLUME",         "R3_SURFACE",
                            "R3_COOLING_FACTOR", "R3_HEATING_FACTOR", "R3_COOLING_CAPACITY", "R3_HEATING_CAPACITY",
                            "R3_UNIT"};

}  // namespace

TDataModule_Load_Calculation::TDataModule_Load_Calculation(QObject* owner) : TDataModule_Ancestor(owner) {
  IBQuery_Ref_Calc1 = makeQuery("IBQuery_Ref_Calc1", false, QStringLiteral("SELECT * FROM LOAD_CALCULATION_1 ORDER BY C1_SORT_ORDER"));
  IBQuery_Ref_Calc2 = makeQuery("IBQuery_Ref_Calc2", false, QStringLiteral("SELECT * FROM LOAD_CALCULATION_2 ORDER BY C2_SORT_ORDER"));
  IBQuery_Ref_Calc3 = makeQuery("IBQuery_Ref_Calc3", false, QStringLiteral("SELECT * FROM LOAD_CALCULATION_3 ORDER BY C3_SORT_ORDER"));

  upd1_ = std::make_unique<TIBUpdateSQL>();
  upd2_ = std::make_unique<TIBUpdateSQL>();
  upd3_ = std::make_unique<TIBUpdateSQL>();
  upd1_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_1"), kUser1, {QStringLiteral("C1_CODE")});
  upd2_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_2"), kUser2,
                            {QStringLiteral("C1_CODE"), QStringLiteral("C2_CODE")});
  upd3_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_3"), kUser3,
                            {QStringLiteral("C1_CODE"), QStringLiteral("C2_CODE"), QStringLiteral("C3_CODE")});
  IBQuery_User_Calc1 = makeQuery("IBQuery_User_Calc1", true, QStringLiteral("SELECT * FROM LOAD_CALCULATION_1 ORDER BY C1_SORT_ORDER"));
  IBQuery_User_Calc2 = makeQuery("IBQuery_User_Calc2", true, QStringLiteral("SELECT * FROM LOAD_CALCULATION_2 ORDER BY C2_SORT_ORDER"));
  IBQuery_User_Calc3 = makeQuery("IBQuery_User_Calc3", true, QStringLiteral("SELECT * FROM LOAD_CALCULATION_3 ORDER BY C3_SORT_ORDER"));
  IBQuery_User_Calc1->SetUpdateObject(upd1_.get());
  IBQuery_User_Calc2->SetUpdateObject(upd2_.get());
  IBQuery_User_Calc3->SetUpdateObject(upd3_.get());

  // Level 3 hangs under its level-2 category of the same level-1 category.
  IBQuery_visu = makeQuery(
      "IBQuery_visu", true,
      QStringLiteral("SELECT L1.C1_CODE, L1.C1_SHORT_NAME, L1.C1_SORT_ORDER, L2.C2_CODE, L2.C2_SHORT_NAME, "
                     "L2.C2_SORT_ORDER, L3.C3_SHORT_NAME, L3.C3_CODE, L3.C3_SORT_ORDER, L3.C3_COOLING_FACTOR, "
                     "L3.C3_HEATING_FACTOR, L3.C3_UNIT FROM LOAD_CALCULATION_1 L1 "
                     "LEFT JOIN LOAD_CALCULATION_2 L2 ON L2.C1_CODE = L1.C1_CODE "
                     "LEFT JOIN LOAD_CALCULATION_3 L3 ON L3.C1_CODE = L2.C1_CODE AND L3.C2_CODE = L2.C2_CODE "
                     "ORDER BY L1.C1_SORT_ORDER, L2.C2_SORT_ORDER, L3.C3_SORT_ORDER"));

  TMemTable* units = DataModule_Reference ? DataModule_Reference->kbmMemTable_Units : nullptr;
  const auto defineGrid = [units](TMemTable* t, const char* prefix3, bool room) {
    const auto add = [t](const QString& name, TFieldType type, int size) { new TField(t, name, type, size); };
    if (room) add(QStringLiteral("RO_ID"), ftInteger, 0);
    add(QStringLiteral("C1_CODE"), ftString, 20);
    add(QStringLiteral("C1_SHORT_NAME"), ftString, 50);
    add(QStringLiteral("C1_SORT_ORDER"), ftInteger, 0);
    add(QStringLiteral("C2_CODE"), ftString, 20);
    add(QStringLiteral("C2_SHORT_NAME"), ftString, 50);
    add(QStringLiteral("C2_SORT_ORDER"), ftInteger, 0);
    add(QStringLiteral("C3_SHORT_NAME"), ftString, 50);
    add(QStringLiteral("C3_CODE"), ftString, 20);
    add(QStringLiteral("C3_SORT_ORDER"), ftInteger, 0);
    add(QStringLiteral("First_C1"), ftBoolean, 0);
    add(QStringLiteral("Second_C2"), ftBoolean, 0);
    const QString p = QString::fromLatin1(prefix3);
    add(p + QStringLiteral("_COOLING_FACTOR"), ftFloat, 0);
    add(p + QStringLiteral("_HEATING_FACTOR"), ftFloat, 0);
    add(p + QStringLiteral("_UNIT"), ftString, 10);
    if (room) {
      for (const char* n : {"R3_VOLUME", "R3_SURFACE", "R3_COOLING_CAPACITY", "R3_HEATING_CAPACITY"})
        add(QString::fromLatin1(n), ftFloat, 0);
      add(QStringLiteral("FI_CF_HEAT"), ftFloat, 0);
      add(QStringLiteral("FI_CF_COOL"), ftFloat, 0);
    }
    auto* unit = new TField(t, QStringLiteral("lkup_unit"), ftString, 20, fkLookup);
    unit->SetKeyFields(p + QStringLiteral("_UNIT"));
    unit->SetLookupDataSet(units);
    unit->SetLookupKeyFields(QStringLiteral("UN_CODE"));
    unit->SetLookupResultField(QStringLiteral("UN_LABEL"));
  };
  kbmMemTable_visu = new TMemTable(this);
  kbmMemTable_visu->setObjectName(QStringLiteral("kbmMemTable_visu"));
  defineGrid(kbmMemTable_visu, "C3", false);
  kbmMemTable_visu->FieldByName(QStringLiteral("C1_SHORT_NAME"))->SetDisplayLabel(QStringLiteral("Level 1 title"));
  kbmMemTable_visu->FieldByName(QStringLiteral("C2_SHORT_NAME"))->SetDisplayLabel(QStringLiteral("Level 2 title"));
  kbmMemTable_visu->FieldByName(QStringLiteral("C3_SHORT_NAME"))->SetDisplayLabel(QStringLiteral("Level 3 title"));
  kbmMemTable_visu->AfterInsert = [this](TDataSet* ds) { kbmMemTable_visuAfterInsert(ds); };
  kbmMemTable_visu->AfterPost = [this](TDataSet* ds) { kbmMemTable_visuAfterPost(ds); };
  kbmMemTable_visu->AfterCancel = [this](TDataSet* ds) { kbmMemTable_visuAfterCancel(ds); };
  const auto hook = [this](const char* name, void (TDataModule_Load_Calculation::*handler)(TField*)) {
    kbmMemTable_visu->FieldByName(QString::fromLatin1(name))->OnChange = [this, handler](TField* f) {
      (this->*handler)(f);
    };
  };
  hook("C1_SHORT_NAME", &TDataModule_Load_Calculation::kbmMemTable_visuC1_SHORT_NAMEChange);
  hook("C2_SHORT_NAME", &TDataModule_Load_Calculation::kbmMemTable_visuC2_SHORT_NAMEChange);
  hook("C3_SHORT_NAME", &TDataModule_Load_Calculation::kbmMemTable_visuC3_SHORT_NAMEChange);
  hook("C3_COOLING_FACTOR", &TDataModule_Load_Calculation::kbmMemTable_visuC3_COOLING_FACTORChange);
  hook("C3_HEATING_FACTOR", &TDataModule_Load_Calculation::kbmMemTable_visuC3_HEATING_FACTORChange);
  hook("C3_UNIT", &TDataModule_Load_Calculation::kbmMemTable_visuC3_UNITChange);

  updRoom1_ = std::make_unique<TIBUpdateSQL>();
  updRoom2_ = std::make_unique<TIBUpdateSQL>();
  updRoom3_ = std::make_unique<TIBUpdateSQL>();
  updRoom1_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_1_ROOM"), kRoom1,
                                {QStringLiteral("RO_ID"), QStringLiteral("R1_CODE")});
  updRoom2_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_2_ROOM"), kRoom2,
                                {QStringLiteral("RO_ID"), QStringLiteral("R1_CODE"), QStringLiteral("R2_CODE")});
  updRoom3_->SetTableStatements(QStringLiteral("LOAD_CALCULATION_3_ROOM"), kRoom3,
                                {QStringLiteral("RO_ID"), QStringLiteral("R1_CODE"), QStringLiteral("R2_CODE"), QStringLiteral("R3_CODE")});
  IBQuery_Room_Calc1 = makeQuery("IBQuery_Room_Calc1", true,
                                 QStringLiteral("SELECT * FROM LOAD_CALCULATION_1_ROOM WHERE RO_ID = :RO_ID ORDER BY R1_SORT_ORDER"));
  IBQuery_Room_Calc2 = makeQuery("IBQuery_Room_Calc2", true,
                                 QStringLiteral("SELECT * FROM LOAD_CALCULATION_2_ROOM WHERE RO_ID = :RO_ID ORDER BY R2_SORT_ORDER"));
  IBQuery_Room_Calc3 = makeQuery("IBQuery_Room_Calc3", true,
                                 QStringLiteral("SELECT * FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = :RO_ID ORDER BY R3_SORT_ORDER"));
  IBQuery_Room_Calc1->SetUpdateObject(updRoom1_.get());
  IBQuery_Room_Calc2->SetUpdateObject(updRoom2_.get());
  IBQuery_Room_Calc3->SetUpdateObject(updRoom3_.get());
  IBQuery_Visu_Room = makeQuery(
      "IBQuery_Visu_Room", true,
      QStringLiteral("SELECT L1.RO_ID, L1.R1_CODE C1_CODE, L1.R1_SHORT_NAME C1_SHORT_NAME, L1.R1_SORT_ORDER C1_SORT_ORDER, "
                     "L2.R2_CODE C2_CODE, L2.R2_SHORT_NAME C2_SHORT_NAME, L2.R2_SORT_ORDER C2_SORT_ORDER, "
                     "L3.R3_SHORT_NAME C3_SHORT_NAME, L3.R3_CODE C3_CODE, L3.R3_SORT_ORDER C3_SORT_ORDER, "
                     "L3.R3_VOLUME, L3.R3_SURFACE, L3.R3_COOLING_FACTOR, L3.R3_HEATING_FACTOR, L3.R3_COOLING_CAPACITY, "
                     "L3.R3_HEATING_CAPACITY, L3.R3_UNIT FROM LOAD_CALCULATION_1_ROOM L1 "
                     "LEFT JOIN LOAD_CALCULATION_2_ROOM L2 ON L2.RO_ID = L1.RO_ID AND L2.R1_CODE = L1.R1_CODE "
                     "LEFT JOIN LOAD_CALCULATION_3_ROOM L3 ON L3.RO_ID = L2.RO_ID AND L3.R1_CODE = L2.R1_CODE AND "
                     "L3.R2_CODE = L2.R2_CODE WHERE L1.RO_ID = :RO_ID "
                     "ORDER BY L1.R1_SORT_ORDER, L2.R2_SORT_ORDER, L3.R3_SORT_ORDER"));
  kbmMemTable_Visu_Room = new TMemTable(this);
  kbmMemTable_Visu_Room->setObjectName(QStringLiteral("kbmMemTable_Visu_Room"));
  defineGrid(kbmMemTable_Visu_Room, "R3", true);

  DataModuleCreate();
}

TDataModule_Load_Calculation::~TDataModule_Load_Calculation() {
  for (TIBQuery* q : {IBQuery_User_Calc1, IBQuery_User_Calc2, IBQuery_User_Calc3, IBQuery_Room_Calc1,
                      IBQuery_Room_Calc2, IBQuery_Room_Calc3}) {
    q->Close();
    q->SetUpdateObject(nullptr);
  }
}

TIBQuery* TDataModule_Load_Calculation::makeQuery(const char* name, bool user, const QString& sql) {
  return NewBoundQuery(this, name, user ? TDatabaseKind::User : TDatabaseKind::Reference, sql);
}

void TDataModule_Load_Calculation::DataModuleCreate() { EnsureManager()->ApplyLanguage(); }

void TDataModule_Load_Calculation::LoadVisuFromModel() {
  const bool opened = !IBQuery_visu->Active();
  if (opened) IBQuery_visu->Open();
  if (!kbmMemTable_visu->Active()) kbmMemTable_visu->CreateTable();
  kbmMemTable_visu->DisableControls();
  // Filling the grid is not an edit of the model.
  std::vector<TFieldNotifyEvent> handlers;
  for (TField* f : kbmMemTable_visu->Fields()) {
    handlers.push_back(f->OnChange);
    f->OnChange = nullptr;
  }
  const auto restore = [&] {
    int i = 0;
    for (TField* f : kbmMemTable_visu->Fields()) f->OnChange = handlers[i++];
    kbmMemTable_visu->EnableControls();
    if (opened) IBQuery_visu->Close();
  };
  try {
    kbmMemTable_visu->LoadFromDataSet(IBQuery_visu, {});
    kbmMemTable_visu->First();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TDataModule_Load_Calculation::kbmMemTable_visuAfterInsert(TDataSet*) {
  if (SetGridPopupMenu) SetGridPopupMenu(false);
}
void TDataModule_Load_Calculation::kbmMemTable_visuAfterPost(TDataSet*) {
  if (SetGridPopupMenu) SetGridPopupMenu(true);
}
void TDataModule_Load_Calculation::kbmMemTable_visuAfterCancel(TDataSet*) {
  if (SetGridPopupMenu) SetGridPopupMenu(true);
}

void TDataModule_Load_Calculation::writeThrough(int level, TField* field) {
  TMemTable* visu = kbmMemTable_visu;
  if (visu->State() != dsEdit) return;
  static const char* const endCodes[] = {CodeEnd1, CodeEnd2, CodeEnd3};
  const QString levelCode = QStringLiteral("C%1_CODE").arg(level);
  if (visu->FieldByName(levelCode)->AsString() == QLatin1String(endCodes[level - 1])) return;
  TIBQuery* user = level == 1 ? IBQuery_User_Calc1 : level == 2 ? IBQuery_User_Calc2 : IBQuery_User_Calc3;
  if (!user->Active()) user->Open();
  // A code is unique only under its parents: the whole key finds the row.
  QStringList keys;
  QVariantList values;
  for (int i = 1; i <= level; ++i) {
    const QString k = QStringLiteral("C%1_CODE").arg(i);
    keys << k;
    values << visu->FieldByName(k)->Value();
  }
  if (!user->Locate(keys.join(';'), level == 1 ? values[0] : QVariant(values))) return;
  user->Edit();
  user->FieldByName(field->FieldName())->SetValue(field->Value());
  user->Post();
}

void TDataModule_Load_Calculation::kbmMemTable_visuC1_SHORT_NAMEChange(TField* f) { writeThrough(1, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC2_SHORT_NAMEChange(TField* f) { writeThrough(2, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC3_SHORT_NAMEChange(TField* f) { writeThrough(3, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC3_COOLING_FACTORChange(TField* f) { writeThrough(3, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC3_HEATING_FACTORChange(TField* f) { writeThrough(3, f); }
void TDataModule_Load_Calculation::kbmMemTable_visuC3_UNITChange(TField* f) { writeThrough(3, f); }
