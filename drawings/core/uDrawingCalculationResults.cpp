// The results of a calculation run brought back on the interface thread: the run's database
// writes, the piping-rule table, then each sized item's references, information and sizes into
// its row and cell, and each rule into the drawing's DRAWING row.
#include <QScopeGuard>

#include "Comp/AA_Fonctions.h"
#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/core/uTypeTc.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"

namespace {

// A reference row located by its code; false without the table.
bool locate(TMemTable* table, const QString& code) {
  return table && table->Active() && !code.isEmpty() && table->Locate(QStringLiteral("MK_CODE"), code);
}

// A size of the run in the item's text column: the millimetres written with a point; no size
// is an empty column.
QVariant sizeValue(double mm) { return mm > 0 ? QVariant(FloatToStrDot(mm)) : QVariant(); }
}  // namespace

QString TDrawingDocument::NumberedChBoxDescription(const QString& description, const QString& code, int number) {
  const QString prefix = QLatin1Char('(') + QString::number(number) + QStringLiteral(") ");
  if (!description.startsWith(QLatin1Char('('))) return prefix + description;
  const int at = code.isEmpty() ? -1 : description.indexOf(code);
  return at < 0 ? description : prefix + description.mid(at);
}

void TDrawingDocument::applyRunResults(const TDrawing_Calculation& run) {
  if (!CalculationEnabled) return;
  // An edit going on asks for a run of its own when it ends; nothing of this one is applied.
  if (IsBusy(true)) return;
  Calculation.TakeResults(run);
  // The run's writes, here on the interface thread that owns the user transaction. A failure
  // leaves the sizes to apply: the pieces are written again by the next run.
  try {
    Calculation.StoreRunWrites(IBQ_Lokring_Recap);
  } catch (const std::exception& e) {
    qCritical().noquote() << "Drawing" << DrawingId << ": the calculation's writes failed:" << e.what();
  }
  Calculation.BuildPipingControls(ReadOnly, IBQ_Drawing_Controls);

  TMemTable* t = items_.get();
  if (!t || !t->Active()) return;
  notifyViews([](TDrawingDocumentView* v) { v->ResultsStarting(); });
  const auto endPaint = qScopeGuard([this] { notifyViews([](TDrawingDocumentView* v) { v->ResultsApplied(); }); });
  TBookmarkKeeper keep(t);
  const QList<TSectionRow> sections = Calculation.Sections;
  for (const TSectionRow& row : sections) {
    if (IsBusy(true)) return;
    if (t->Locate(QStringLiteral("DI_ID"), row.Id)) ApplyItemResult(&row, false);
  }
  if (t->Locate(QStringLiteral("DI_TYPE"), ikOutdoorUnit)) ApplyItemResult(nullptr, true);
  PropertiesWarningLevel = 0;
  for (const TPipingControl& control : Calculation.Controls) ApplyRuleRow(control);
  UpdateWarningLevel();
  syncPageDrawingRow();
}

void TDrawingDocument::syncPageDrawingRow() {
  // The drawing pages' DRAWING query holds this row too and writes every column when it posts:
  // it takes what the run wrote, so that a later post does not put old measures back.
  TIBQuery* rows = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
  if (!rows || !rows->Active() || rows->IsEmpty() || DrawingId == 0) return;
  if (rows->State() == dsBrowse) {
    rows->Refresh();
    return;
  }
  if ((rows->State() != dsEdit && rows->State() != dsInsert) || !rows->FindField(QStringLiteral("DR_ID")) ||
      rows->FieldByName(QStringLiteral("DR_ID"))->AsInteger() != DrawingId)
    return;
  // Being edited: the run's columns go into the edit, the others stay the user's.
  const QStringList columns = PipingControlColumns() + QStringList{"DR_REFRIGERANT_LOAD_IU", "DR_REFRIGERANT_LOAD_OU",
                                                                   "DR_REFRIGERANT_LOAD_PIPING", "DR_REFRIGERANT_LOAD_TOTAL"};
  TQ_User stored;
  stored.SQL().SetText(QStringLiteral("SELECT %1 FROM DRAWING WHERE DR_ID = :DR_ID").arg(columns.join(QStringLiteral(", "))));
  stored.ParamByName(QStringLiteral("DR_ID")).SetValue(DrawingId);
  stored.Open();
  if (stored.IsEmpty()) return;
  for (const QString& c : columns)
    if (TField* f = rows->FindField(c)) f->SetValue(stored.FieldByName(c)->Value());
}

void TDrawingDocument::ApplyItemResult(const TSectionRow* row, bool outdoorUnitPass) {
  if (!CalculationEnabled || IsBusy(true)) return;
  TMemTable* t = items_.get();
  if (!t || !t->Active() || t->IsEmpty() || (!row && !outdoorUnitPass)) return;
  const int kind = outdoorUnitPass ? ikOutdoorUnit : row->Kind;
  const int id = t->FieldByName("DI_ID")->AsInteger();
  TDataModule_Reference* ref = DataModule_Reference;
  // The number of the item's connection piece in a press-fitted drawing; 0 when none.
  auto pieceNumber = [&]() -> int {
    TIBQuery* recap = IBQ_Lokring_Recap;
    if (!PressFitted || !recap->Active() || !recap->Locate(QStringLiteral("DI_ID"), id)) return 0;
    return recap->FieldByName("LR_NUMBER")->AsInteger();
  };
  auto setInfo = [&](const QString& info) {
    t->FieldByName("DI_INFO")->SetValue(info.isEmpty() ? QVariant() : QVariant(info));
    t->FieldByName("DI_INFO_VISIBLE")->SetValue(info.isEmpty() ? 0 : 1);
  };

  if (t->State() == dsBrowse) t->Edit();
  try {
    bool known = true;
    switch (kind) {
      case ikMultikit: {
        TMemTable* kits = ref ? ref->kbmMemTable_MK : nullptr;
        if (!locate(kits, row->KitCode)) {
          known = false;
          break;
        }
        t->FieldByName("DI_CODE")->SetValue(kits->FieldByName("MK_CODE")->AsString());
        const QString reference = kits->FieldByName("MK_REFERENCE")->AsString();
        QString text = reference;
        if (const int n = pieceNumber()) {
          text = QLatin1Char('(') + QString::number(n) + QStringLiteral(") ");
          switch (t->FieldByName("DI_MULTIKIT")->AsInteger()) {
            case 0: text += QStringLiteral("LOKTUBE YT"); break;
            case 1: text += QStringLiteral("LOKTUBE YP"); break;
            case 2: text = reference; break;
            default: break;
          }
        }
        t->FieldByName("DI_REFERENCE")->SetValue(text);
        setInfo(row->MainBranch);
        break;
      }
      case ikHeader: {
        TMemTable* headers = ref ? ref->kbmMemTable_Header : nullptr;
        if (!locate(headers, t->FieldByName("DI_CODE")->AsString())) {
          known = false;
          break;
        }
        const QString reference = headers->FieldByName("MK_REFERENCE")->AsString();
        if (const int n = pieceNumber()) {
          const int piece = t->FieldByName("DI_MULTIKIT")->AsInteger();
          if (piece == 0)
            t->FieldByName("DI_REFERENCE")->SetValue(QLatin1Char('(') + QString::number(n) + QStringLiteral(") LOKTUBE"));
          else if (piece == 1)
            t->FieldByName("DI_REFERENCE")->SetValue(reference);
        } else {
          t->FieldByName("DI_REFERENCE")->SetValue(reference);
        }
        break;
      }
      case ikChBox:
        if (const int n = pieceNumber())
          t->FieldByName("DI_DESCRIPTION")->SetValue(
              NumberedChBoxDescription(t->FieldByName("DI_DESCRIPTION")->AsString(), t->FieldByName("DI_CODE")->AsString(), n));
        break;
      case ikOutdoorUnit:
        setInfo(Calculation.UseReducer ? DrawingText("_Use_Reducer", "Use a reducer") : QString());
        break;
      case ikIndoorUnit:
      case ikVirtualIU:
        if (id != 0 && id == Calculation.FarthestIndoorUnit) {
          QString text = DrawingText("_Farthest_IU", "Farthest IU : %gm");
          setInfo(text.replace(QLatin1String("%g"), FloatToStr(Calculation.Measures.LenOuIu)));
        } else if (id != 0 && id == Calculation.IndoorUnitOverBalancingLength) {
          setInfo(DrawingText("_IU_Over_40m", "IU beyond 40 m"));
        } else {
          setInfo(QString());
        }
        break;
      default: break;
    }
    if (!known) {
      // A kit missing from the reference data leaves the row as it was; the cell shows the row.
      t->Cancel();
      notifyViews([kind](TDrawingDocumentView* v) { v->ItemResultApplied(nullptr, kind); });
      return;
    }
    if (!outdoorUnitPass) {
      t->FieldByName("DI_LIQUID_PIPE_SIZE")->SetValue(sizeValue(row->Liquid));
      t->FieldByName("DI_LP_GAZ_PIPE_SIZE")->SetValue(sizeValue(row->GasLp));
      t->FieldByName("DI_HP_GAZ_PIPE_SIZE")->SetValue(sizeValue(row->GasHp));
    }
    t->FieldByName("FI_DIRTY")->SetValue(1);
    t->Post();
  } catch (...) {
    if (t->State() == dsEdit) t->Cancel();
    throw;
  }
  const TSectionRow* shown = outdoorUnitPass ? nullptr : row;
  notifyViews([shown, kind](TDrawingDocumentView* v) { v->ItemResultApplied(shown, kind); });
}

void TDrawingDocument::ApplyRuleRow(const TPipingControl& control) {
  TIBQuery* q = IBQ_Drawing_Controls;
  if (!CalculationEnabled || IsBusy(true) || !q->Active() || q->IsEmpty()) return;
  if (!WriteRuleRow(control)) return;
  if (control.ControlOk) return;
  if (control.Id == 15 && PropertiesWarningLevel != 2)
    PropertiesWarningLevel = 3;
  else if (control.Maximum != QLatin1String("0") && !control.Maximum.isEmpty())
    PropertiesWarningLevel = 2;
}

bool TDrawingDocument::WriteRuleRow(const TPipingControl& control, bool post) {
  TIBQuery* q = IBQ_Drawing_Controls;
  if (!q || !q->Active() || q->IsEmpty()) return false;
  const QString column = control.Column();
  if (column.isEmpty()) return false;
  TControlsDisabler off(q);
  if (q->State() == dsBrowse) q->Edit();
  try {
    if (!ReadOnly || !post) {
      TField* current = q->FieldByName(column);
      // The ratio rules hold texts; the others are numbers, kept as numbers.
      if (current->DataType() == ftString || current->DataType() == ftMemo)
        current->SetValue(control.Current);
      else if (control.Current.isEmpty())
        current->SetValue(QVariant());
      else
        current->SetValue(StrToFloatDotComma(control.Current, true));
    }
    q->FieldByName(column + QStringLiteral("_MAX"))->SetValue(control.Maximum);
    q->FieldByName(column + QStringLiteral("_CT"))->SetValue(control.ControlOk ? QStringLiteral("1") : QStringLiteral("0"));
    q->FieldByName(column + QStringLiteral("_MSG"))->SetValue(control.Msg);
    if (post) q->Post();
  } catch (...) {
    if (q->State() == dsEdit) q->Cancel();
    throw;
  }
  return true;
}

bool TDrawingDocument::CheckPipingRules() {
  TMemTable* t = items_.get();
  if (!t || !t->Active()) return false;
  if (!Calculation.HasReference()) return true;
  Calculation.CopyDrawingItems(SnapshotItems());
  // The background run's switches, with the charge always computed: the report prints it.
  Calculation.RunCalculation(ConstantDiameter, true);
  Calculation.StoreRunWrites(IBQ_Lokring_Recap);
  RefrigerantTotal = Calculation.RefrigerantTotal;
  RefrigerantOutdoor = Calculation.RefrigerantOutdoor;
  RefrigerantIndoorAndPiping = Calculation.RefrigerantIndoorAndPiping;
  Calculation.BuildPipingControls(ReadOnly, IBQ_Drawing_Controls);
  for (const TPipingControl& control : Calculation.Controls) WriteRuleRow(control);
  syncPageDrawingRow();
  return true;
}

bool TDrawingDocument::CalculateForPrint() {
  TMemTable* t = items_.get();
  if (!t || !t->Active()) return false;
  if (!Calculation.HasReference()) return true;
  Calculation.CopyDrawingItems(SnapshotItems());
  Calculation.RunCalculation(ConstantDiameter, false);
  // The recap rows stay as the drawing's own page last wrote them.
  Calculation.RecapPending = false;
  if (Calculation.ComputeRefrigerantCharge()) {
    RefrigerantTotal = Calculation.RefrigerantTotal;
    RefrigerantOutdoor = Calculation.RefrigerantOutdoor;
    RefrigerantIndoorAndPiping = Calculation.RefrigerantIndoorAndPiping;
  }
  Calculation.BuildPipingControls(false, IBQ_Drawing_Controls);
  for (const TPipingControl& control : Calculation.Controls) WriteRuleRow(control, false);
  return true;
}

void TDrawingDocument::DiscardPrintResults() {
  TIBQuery* q = IBQ_Drawing_Controls;
  if (q && q->Active() && (q->State() == dsEdit || q->State() == dsInsert)) q->Cancel();
}
