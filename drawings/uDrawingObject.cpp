#include "drawings/uDrawingObject.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uTypeTc.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

namespace {
TField* field(TDataSet* ds, const QString& name) { return ds->FieldByName(name); }
int integer(TDataSet* ds, const char* name) { return ds->FieldByName(QString::fromLatin1(name))->AsInteger(); }

// "#X" and "#Y" of DI_DATAS3: the value after the key up to the next ";", "." or "," as separator.
bool taggedNumber(const QString& text, const QString& key, double& value) {
  const int at = text.indexOf(key);
  if (at < 0) return false;
  const int end = text.indexOf(QLatin1Char(';'), at + key.size());
  if (end < 0) return false;
  bool ok = false;
  value = text.mid(at + key.size(), end - at - key.size()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok;
}
}  // namespace

TDrawingObject::TDrawingObject(QWidget* owner) : QWidget(owner) { hide(); }

TDrawingObject::~TDrawingObject() {
  // The page's managers stay the page's; the document's own pair goes with it.
  delete ownGOPainter_;
  delete ownGOManager_;
  delete ownSheet_;
  delete ownManager_;
}

void TDrawingObject::LoadDrawing(int drawingId, TAA_DrawingManager* drawingManager, TGO_Manager* goManager,
                                 int option, bool readOnly, int drawingType) {
  pendingManager_ = drawingManager;
  pendingGOManager_ = goManager;
  TDrawingDocument::LoadDrawing(drawingId, option, readOnly, drawingType);
}

void TDrawingObject::PrepareCanvas() {
  if (pendingManager_) {
    drawingManager_ = pendingManager_;
    sheet_ = pendingManager_->GetContainer(2);
  } else {
    delete ownSheet_;
    delete ownManager_;
    ownManager_ = new TAA_DrawingManager(this);
    ownSheet_ = new TAA_Drawing(this);
    ownSheet_->SetShowGrid(false);
    ownSheet_->SetDrawingManager(ownManager_);
    drawingManager_ = ownManager_;
    sheet_ = ownSheet_;
  }
  if (pendingGOManager_) {
    goManager_ = pendingGOManager_;
    goPainter_ = pendingGOManager_->Painter;
    ownsGraphicObjects_ = false;
    goManager_->Clear();
  } else {
    ownsGraphicObjects_ = true;
    delete ownGOPainter_;
    delete ownGOManager_;
    ownGOManager_ = new TGO_Manager();
    ownGOPainter_ = new TGO_Painter(this);
    ownGOPainter_->ObjectManager = ownGOManager_;
    ownGOManager_->Painter = ownGOPainter_;
    ownGOPainter_->SetZoom(1.0);
    goManager_ = ownGOManager_;
    goPainter_ = ownGOPainter_;
  }
  if (sheet_) {
    sheet_->PaintLocked = true;
    sheet_->resize(3600, 2688);
    if (QScrollArea* box = sheet_->ScrollBox()) {
      box->horizontalScrollBar()->setValue(0);
      box->verticalScrollBar()->setValue(0);
    }
  }
  if (goPainter_ && goManager_) goPainter_->resize(5840, 4840);
}

void TDrawingObject::BuildCanvasFromItems() {
  if (DrawingType != 1) return;
  if (drawingManager_) {
    drawingManager_->PipeColor = Qt::blue;
    drawingManager_->PipeWidth = 2;
  }
  if (Bit8)
    BuildMultiSplitDrawing();
  else
    BuildPipingCells();
}

void TDrawingObject::FinishCanvas() {
  if (DrawingType == 1) {
    if (drawingManager_) drawingManager_->BringLabelsToFront();
    CheckBranchRules();
  } else if (DrawingType == 3) {
    BuildControlDrawing(false);
  }
}

void TDrawingObject::EndCanvasLoad() {
  if (!sheet_) return;
  sheet_->PaintLocked = false;
  sheet_->update();
}

TAA_CellObject* TDrawingObject::CellOfRow(int bookmark) const {
  return drawingManager_ ? drawingManager_->FindCellByData(bookmark) : nullptr;
}

void TDrawingObject::loadCell(TAA_CellObject* cell) {
  TMemTable* t = Items();
  TDiDataCell text;
  try {
    text.ParseText(field(t, QStringLiteral("DI_DATAS"))->AsString());
  } catch (const EConvertError&) {
    // Damaged pipes: the cell shows what was read before the fault.
  }
  cell->ItemLength = integer(t, "DI_LENGTH");
  cell->ItemHeight = integer(t, "DI_HEIGHT");
  cell->SetInputPipe(static_cast<quint8>(text.InputPipe));
  cell->SetOutputPipes(static_cast<quint8>(text.OutputPipes.to_ulong() & 0x1E));
  cell->Tag = integer(t, "DI_PARENT");
  cell->Multikit = integer(t, "DI_MULTIKIT");
  for (int i = 0; i < LabelKindCount; ++i) {
    const TLabelKindRow& kind = LabelKinds()[i];
    TAA_Label* label = cell->GetLabel(i);
    // The default places count their lines from under the cell; comments sit beside it.
    label->OffsetOrigin = i >= 10 ? ooTopRight : ooBottom;
    label->SetPrefix(kind.Prefix);
    label->SetSuffix(kind.Suffix);
    if (i == 9) {
      label->SetValue(text.LabelText);
      label->XOffset = text.LabelX;
      label->YOffset = text.LabelY;
      label->Visible = text.LabelVisible && LabelShownInView(DrawingType, i) && !text.LabelText.isEmpty();
      continue;
    }
    label->SetValue(field(t, kind.Column)->AsString());
    label->XOffset = field(t, kind.Column + "_X")->AsInteger();
    label->YOffset = field(t, kind.Column + "_Y")->AsInteger();
    // Shown when the row says so, this view shows the kind, and there is something to show.
    label->Visible = field(t, kind.Column + "_VISIBLE")->AsInteger() != 0 && LabelShownInView(DrawingType, i) &&
                     !label->Value().isEmpty();
  }
  const int kind = integer(t, "DI_TYPE");
  if (kind == ikChBox || kind == ikOutdoorUnit || kind == ikIndoorUnit || kind == ikCentralStation) {
    TField* picture = t->FindField(QStringLiteral("DI_PICTURE"));
    if (picture && !picture->IsNull()) {
      const QImage image = QImage::fromData(picture->AsBytes());
      if (!image.isNull()) cell->SetPicture(image);
    }
  }
}

void TDrawingObject::BuildPipingCells() {
  TAA_DrawingManager* mgr = drawingManager_;
  TMemTable* t = Items();
  if (!mgr) return;
  while (mgr->GetCellCount() > 0) mgr->FreeCell(mgr->GetCell(0));
  if (!t || !t->Active()) return;
  if (!ReadOnly && mgr->GetContainer(1)) {
    // The palette's cells of the kinds the user drags onto the sheet; no row behind them
    // (Tag holds the kind, negated).
    for (int kind : {ikPipe, ikMultikit, ikHeader, ikStopper, ikVirtualIU}) {
      if (kind == ikHeader && !UseHeaders) continue;
      TAA_CellObject* cell = mgr->NewCell();
      cell->Tag = -kind;
      cell->SetContainerKind(1);
      mgr->PlaceCellInFreeSpot(cell);
    }
  }
  const int spareRow = sheet_ ? std::max(0, sheet_->YCellsCount() - 2) : 0;
  int spareColumn = 0;
  bool warned = false;
  TControlsDisabler off(t);
  TBookmarkKeeper keep(t);
  for (t->First(); !t->Eof(); t->Next()) {
    const int target = integer(t, "DI_TARGET");
    int place = target;
    if (DrawingType == 1) {
      if (target != 1 && target != 2) continue;
    } else {
      if (target == 1) continue;
      if (target != 2) place = 2;
    }
    const int bookmark = GetBookmark();
    if (integer(t, "FI_BOOKMARK") != bookmark || (PressFitted && integer(t, "DI_TYPE") == ikHeader)) {
      t->Edit();
      field(t, QStringLiteral("FI_BOOKMARK"))->SetValue(bookmark);
      // A header of more than four outputs has no press-fitted piece of its own.
      if (PressFitted && integer(t, "DI_TYPE") == ikHeader && field(t, QStringLiteral("DI_MULTIKIT"))->IsNull() &&
          DataModule_Reference) {
        TMemTable* headers = DataModule_Reference->kbmMemTable_Header;
        if (headers && headers->Active() &&
            headers->Locate(QStringLiteral("MK_CODE"), field(t, QStringLiteral("DI_CODE"))->AsString()) &&
            integer(headers, "MK_NUMBER_OF_OUT_PIPE") > 4) {
          field(t, QStringLiteral("DI_MULTIKIT"))->SetValue(1);
          if (!warned)
            CoreServices().ShowWarning(LoktubeNotSupportedText());
          warned = true;
        }
      }
      t->Post();
    }
    TAA_CellObject* cell = mgr->NewCell(bookmark);
    loadCell(cell);
    cell->SetContainerKind(static_cast<quint8>(place));
    if (DrawingType != 1 && target != 2) {
      cell->SetGridX(spareColumn++);
      cell->SetGridY(spareRow);
    } else {
      cell->SetGridX(integer(t, "DI_X"));
      cell->SetGridY(integer(t, "DI_Y"));
    }
  }
}

namespace {
// The unit symbols of the rows of the given kinds placed on the sheet, at their stored places
// or in rows by kind.
void addUnitSymbols(TMemTable* t, TGO_Manager* manager, const QList<int>& kinds, bool resetPositions) {
  if (!t || !manager) return;
  TBookmarkKeeper keep(t);
  QHash<int, int> placed;  // kind -> symbols laid out so far
  for (t->First(); !t->Eof(); t->Next()) {
    const int kind = integer(t, "DI_TYPE");
    if (!kinds.contains(kind)) continue;
    if (kind != ikOutdoorUnit && integer(t, "DI_TARGET") != 2 && kind != ikIndoorUnit) continue;
    TGO_EntityOptions o;
    o.EntityClass = kind == ikStopper ? TGO_EntityOptions::Stopper : TGO_EntityOptions::Entity;
    o.Kind = static_cast<std::uint8_t>(kind == ikOutdoorUnit ? 1 : kind == ikChBox ? 14 : 8);
    o.Identifier = integer(t, "DI_ID");
    o.Text1 = field(t, QStringLiteral("DI_REFERENCE"))->AsString();
    o.Text2 = field(t, QStringLiteral("DI_DESCRIPTION"))->AsString();
    o.ValueA = field(t, QStringLiteral("DI_PIPING_LENGTH"))->AsFloat();
    o.ValueB = field(t, QStringLiteral("DI_PIPING_HEIGHT"))->AsFloat();
    const QString places = field(t, QStringLiteral("DI_DATAS3"))->AsString();
    double x = 0, y = 0;
    if (!resetPositions && taggedNumber(places, QStringLiteral("#X"), x) && taggedNumber(places, QStringLiteral("#Y"), y)) {
      o.X = x;
      o.Y = y;
    } else {
      const int n = placed[kind]++;
      o.X = 40 + n * 170;
      o.Y = kind == ikOutdoorUnit ? 40 : kind == ikChBox ? 220 : 400;
    }
    manager->AddEntity(o);
  }
}
}  // namespace

void TDrawingObject::BuildMultiSplitDrawing() {
  if (!goManager_) return;
  goManager_->Clear();
  addUnitSymbols(Items(), goManager_, {ikOutdoorUnit, ikIndoorUnit, ikStopper}, false);
  if (goPainter_) goPainter_->LayoutObjects();
}

void TDrawingObject::BuildControlDrawing(bool resetPositions) {
  if (!goManager_) return;
  goManager_->Clear();
  addUnitSymbols(Items(), goManager_, {ikOutdoorUnit, ikChBox, ikIndoorUnit}, resetPositions);
  if (goPainter_) goPainter_->LayoutObjects();
}
