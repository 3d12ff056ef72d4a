// The manager's settings read from the two databases.
#include "Comp/AA_Registry.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Parameters.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"

namespace {

const QString kCode = QStringLiteral("PA_CODE");

// Locates a PARAMETERS row by its code, exactly.
bool locate(TDataSet* rows, const char* code) {
  return rows && rows->Active() && rows->Locate(kCode, QString::fromLatin1(code));
}

void readNumber(TDataSet* rows, const char* code, double& target) {
  if (locate(rows, code)) target = rows->FieldByName(QStringLiteral("PA_NUMERIC_1"))->AsFloat();
}

void readFlag(TDataSet* rows, const char* code, bool& target) {
  if (locate(rows, code)) target = rows->FieldByName(QStringLiteral("PA_INTEGER_1"))->AsInteger() != 0;
}

void readNumberOr(TDataSet* rows, const char* code, double& target, double fallback) {
  target = fallback;
  readNumber(rows, code, target);
}

}  // namespace

void TManager::ReadParameters(TDataSet* reference, TDataSet* user) {
  readNumber(reference, "coolindoortemp", DefaultCoolIndoorTemp);
  readNumber(reference, "coolOutdoortemp", DefaultCoolOutdoorTemp);
  readNumber(reference, "heatindoortemp", DefaultHeatIndoorTemp);
  readNumber(reference, "heatOutdoortemp", DefaultHeatOutdoorTemp);
  readNumber(reference, "pipingmaxLength", PipingMaxLength);
  readNumber(reference, "pipingmaxheight", PipingMaxHeight);

  if (locate(user, "version")) UserDatabaseVersion = user->FieldByName(QStringLiteral("PA_SHORT_NAME"))->AsString();
  ShowHeaderPrint = true;
  readFlag(user, "ShowHeaderPrint", ShowHeaderPrint);
  readFlag(user, "sensiblecalc", SensibleCalc);
  readFlag(user, "tempcalc", TempCalc);
  readFlag(user, "pipingcalc", PipingCalc);
  readFlag(user, "defrostingcalc", DefrostingCalc);
  readNumberOr(user, "coolindoortemp", CoolIndoorTemp, DefaultCoolIndoorTemp);
  readNumberOr(user, "coolOutdoortemp", CoolOutdoorTemp, DefaultCoolOutdoorTemp);
  readNumberOr(user, "heatindoortemp", HeatIndoorTemp, DefaultHeatIndoorTemp);
  readNumberOr(user, "heatOutdoortemp", HeatOutdoorTemp, DefaultHeatOutdoorTemp);
  DisplayUnit = 1;
  if (locate(user, "displayunit")) DisplayUnit = user->FieldByName(QStringLiteral("PA_INTEGER_1"))->AsInteger();
}

void TManager::ReadReferenceMaxima() {
  // One statement for the three: each costs a prepare and a walk of the table.
  TQ_Reference q;
  q.SQL().SetText(QStringLiteral("SELECT MAX(OU_MAXIMUM_NUMBER_OF_IU), MAX(OU_MAXIMUM_NUMBER_OF_CHBOX), "
                                 "MAX(OU_MAXIMUM_HORSE_POWER) FROM OUTDOOR_UNIT"));
  q.Open();
  auto maximum = [&q](int column) {
    TField* f = q.Fields().Fields(column);
    return f->IsNull() ? 0.0 : f->AsFloat();  // no row at all counts as 0
  };
  MaxIndoorUnits = int(maximum(0));
  if (MaxIndoorUnits == 0) MaxIndoorUnits = 64;
  MaxChBoxes = int(maximum(1));
  if (MaxChBoxes == 0) MaxChBoxes = 64;
  MaxOutdoorHorsePower = maximum(2);
  if (MaxOutdoorHorsePower == 0) MaxOutdoorHorsePower = 70.2;
  q.Close();
}

void TManager::LoadDesignParameters() {
  CoreServices().InstallMinimizeHandler();
  DisplayGrid = true;
  {
    TAA_Registry registry;
    if (registry.OpenKey(QString::fromLatin1(ProductKey), true))
      DisplayGrid = registry.ReadIntegerDefault(QStringLiteral("Display_Grid"), 1) != 0;
  }

  // The reference rows are held in memory by the reference data module once it exists;
  // until then, and for the user rows without the parameters module, own queries read them.
  TDataSet* reference = DataModule_Reference ? DataModule_Reference->kbmMemTable_Parameters : nullptr;
  std::unique_ptr<TQ> ownReference;
  if (!reference) {
    ownReference = std::make_unique<TQ_Reference>();
    ownReference->SQL().SetText(QStringLiteral("SELECT * FROM PARAMETERS ORDER BY PA_CODE"));
    ownReference->Open();
    reference = ownReference.get();
  }
  TDataSet* user = DataModule_Parameters ? DataModule_Parameters->IBQuery_Parameters : nullptr;
  std::unique_ptr<TQ> ownUser;
  bool startedUserTransaction = false;
  if (!user) {
    ownUser = std::make_unique<TQ_User>();
    ownUser->SQL().SetText(QStringLiteral("SELECT * FROM PARAMETERS ORDER BY PA_CODE"));
    startedUserTransaction = ownUser->Transaction() && !ownUser->Transaction()->InTransaction();
    user = ownUser.get();
  }
  if (!user->Active()) user->Open();
  ReadParameters(reference, user);
  user->Close();
  // A read of our own leaves no user transaction behind: later statements commit on their own.
  if (startedUserTransaction && ownUser->Transaction()->InTransaction()) ownUser->Transaction()->Commit();

  ReadReferenceMaxima();
}
