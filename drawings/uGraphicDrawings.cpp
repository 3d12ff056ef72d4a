// The drawings made of graphic objects: the control-system drawing of a grouping and the
// split-system piping drawing of a multi-split grouping. The layout rules are the plain
// functions of uGraphicLayouts.h; here the document's tables are read and the objects made.
// Every build starts from an empty manager, so a grouping that changed is drawn again whole.
#include "drawings/uDrawingObject.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/ui/uSharedVariables.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uGraphicLayouts.h"
#include "drawings/core/uTypeTc.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/NumberText.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"

#include <algorithm>

namespace {

// A null dataset, a missing column and an empty text all come back as an empty string, so callers
// can read optional columns without checking first.
QString str(TDataSet* t, const char* name) {
  TField* f = t ? t->FindField(QString::fromLatin1(name)) : nullptr;
  return f ? f->AsString() : QString();
}
// A null dataset, a missing column or a null value gives 0, so callers treat 0 as "nothing stored"
// and cannot tell it from a stored 0.
int integer(TDataSet* t, const char* name) {
  TField* f = t ? t->FindField(QString::fromLatin1(name)) : nullptr;
  return f && !f->IsNull() ? f->AsInteger() : 0;
}
// An empty key is refused before the search, so an item without a code never lands on a blank row.
// On success the table's cursor stays on the found row, and the callers then read their columns
// from it.
bool locate(TMemTable* t, const char* key, const QVariant& value) {
  return t && t->Active() && !value.toString().isEmpty() && t->Locate(QString::fromLatin1(key), value);
}
// Text that is not a whole number counts as address 0: " 12 " gives 12, "1-2" and an empty text
// give 0.
int addressNumber(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

QColor cableColour(TCableColour c) {
  switch (c) {
    case TCableColour::Red: return QColor(255, 0, 0);
    case TCableColour::Grey: return QColor(128, 128, 128);
    case TCableColour::Blue: break;
  }
  return QColor(0, 0, 255);
}

// A picture into the manager's list; its index, -1 for no picture.
int addPicture(TGO_Manager* manager, const QImage& image) {
  // The result is the picture's position in Images, which is what an entity's ImageIndex takes. It
  // holds only as long as the list keeps its order, so pictures are added after
  // clearGraphicObjects and never before it.
  if (image.isNull()) return -1;
  return manager->Images.indexOf(manager->AddImage(QString(), 0, 0, 0, 0, nullptr, false, false, &image));
}
// Bytes that Qt cannot decode make a null QImage, which the overload above also turns into -1. The
// field overload below ends here too, so every source shares one meaning of "no picture".
int addPicture(TGO_Manager* manager, const QByteArray& bytes) {
  return bytes.isEmpty() ? -1 : addPicture(manager, QImage::fromData(bytes));
}
int addPicture(TGO_Manager* manager, TField* field) {
  return !field || field->IsNull() ? -1 : addPicture(manager, field->AsBytes());
}

// A pipe size of an items row as the user reads it (millimetres or inches).
QString pipeSize(TDataSet* t, const char* column) {
  const QString mm = str(t, column);
  // Without a manager the size is shown in unit 0. An empty size, or a program without the
  // reference module, skips the conversion and only passes through LocalizeNumberText.
  const int unit = Manager ? Manager->DisplayUnit : 0;
  return mm.isEmpty() || !DataModule_Reference ? LocalizeNumberText(mm)
                                                : DataModule_Reference->PipeDiameterShown(mm, unit, false);
}

// What a drawn row's item holds, read once from the items table.
struct TDrawnItem {
  // The row as the branch table worked it out: identifier, height, length, stored place, comment
  // and line. The other members are copied from the items table, so a build no longer depends on
  // that table's cursor once the list is made.
  TBranchRow Row;
  int ItemKind = 0;
  int EntityKind = 0;
  int LineId = 0;
  bool HeatExchanger = false;
  QString Code, Reference, Description, Address1, Address2, Datas, Datas2, Datas3;
  QByteArray Picture;
  // These come straight from the piping columns and feed the split drawing's captions. The entity
  // list takes its height and length from Row instead.
  double LengthValue = 0, HeightValue = 0;
  int X = 0, Y = 0;
  QString Liquid, Gas;
};

}  // namespace

// Replaces the whole table, so a pointer to the former list or to one of its fields is dead after
// this call. Both builds call it before they look for a manager, which leaves an empty list rather
// than an old one when there is nothing to draw on.
void TDrawingObject::NewEntityListTable() {
  entityList_ = std::make_unique<TMemTable>();
  auto& defs = entityList_->FieldDefs();
  defs.Add(QStringLiteral("DI_ID"), ftInteger);
  defs.Add(QStringLiteral("FI_DESC_1"), ftString, 50);
  defs.Add(QStringLiteral("FI_DESC_2"), ftString, 50);
  defs.Add(QStringLiteral("FI_ADDRESS"), ftString, 20);
  defs.Add(QStringLiteral("FI_HEIGHT"), ftFloat);
  defs.Add(QStringLiteral("FI_LENGTH"), ftFloat);
  defs.Add(QStringLiteral("DI_PICTURE"), ftBlob);
  defs.Add(QStringLiteral("DI_SELECTED"), ftBoolean);
  defs.Add(QStringLiteral("DI_READ_ONLY"), ftBoolean);
  entityList_->CreateTable();
  // The list's pipe cells are the stored pipe's: they refuse what the drawing would refuse.
  entityList_->FieldByName(QStringLiteral("FI_LENGTH"))->SetBoundsOf(QStringLiteral("DI_PIPING_LENGTH"));
  entityList_->FieldByName(QStringLiteral("FI_HEIGHT"))->SetBoundsOf(QStringLiteral("DI_PIPING_HEIGHT"));
}

void TDrawingObject::clearGraphicObjects() {
  if (!goManager_) return;
  // Objects go first, then the pictures they refer to by index. The loop takes the first picture
  // anew on each pass, so it relies on a deleted picture removing itself from Images; otherwise it
  // would never end.
  goManager_->Clear();
  while (!goManager_->Images.isEmpty()) delete goManager_->Images.first();
}

namespace {
void appendEntityRow(TMemTable* list, const TDrawnItem& d, const QString& desc1, const QString& desc2,
                     const QString& address, bool readOnly) {
  list->Append();
  list->FieldByName(QStringLiteral("DI_ID"))->SetValue(d.Row.Id);
  // The texts are cut to the column widths declared in NewEntityListTable, 50 for the descriptions
  // and 20 for the address. A width changed there has to be changed here as well.
  list->FieldByName(QStringLiteral("FI_DESC_1"))->SetValue(desc1.left(50));
  list->FieldByName(QStringLiteral("FI_DESC_2"))->SetValue(desc2.left(50));
  list->FieldByName(QStringLiteral("FI_ADDRESS"))->SetValue(address.left(20));
  list->FieldByName(QStringLiteral("FI_HEIGHT"))->SetValue(d.Row.Height);
  list->FieldByName(QStringLiteral("FI_LENGTH"))->SetValue(d.Row.Length);
  if (!d.Picture.isEmpty()) list->FieldByName(QStringLiteral("DI_PICTURE"))->SetAsBytes(d.Picture);
  list->FieldByName(QStringLiteral("DI_SELECTED"))->SetValue(false);
  list->FieldByName(QStringLiteral("DI_READ_ONLY"))->SetValue(readOnly);
  list->Post();
}
}  // namespace

namespace {
// The rows a graphic-object drawing shows, in layout order, with what their items hold.
QList<TDrawnItem> drawnItems(TDrawingDocument& doc, bool splitSystem) {
  QList<TDrawnItem> drawn;
  TMemTable* t = doc.Items();
  // With no open items table the result is an empty list, and the builds go on to make an empty
  // drawing.
  if (!t || !t->Active()) return drawn;
  QList<TBranchRow> rows = doc.Calculation.BuildBranchTable(t, !splitSystem, true, doc.IBQ_IUSel);
  SortForLayout(rows);
  // BuildControlDrawing tests the same five flags. Both tests must stay alike, because this one
  // picks the entity kinds and the other picks the captions, pins and cables that go with them.
  const bool packaged = doc.Bit8 || doc.Bit32 || doc.Bit64 || doc.Bit256 || doc.Bit512;
  // The Locate calls below move the cursor of the document's own items table, so its place is kept
  // for the time of the scan.
  TBookmarkKeeper keep(t);
  for (const TBranchRow& r : rows) {
    if (!t->Locate(QStringLiteral("DI_ID"), r.Id)) continue;
    TDrawnItem d;
    d.Row = r;
    d.ItemKind = integer(t, "DI_TYPE");
    d.Code = str(t, "DI_CODE");
    d.HeatExchanger = d.ItemKind == ikIndoorUnit && DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(d.Code);
    const bool onSheet = integer(t, "DI_TARGET") == 2;
    if (splitSystem) {
      // The split drawing takes outdoor units, indoor units and stoppers, and only those placed on
      // the sheet.
      if (!onSheet || (d.ItemKind != ikOutdoorUnit && d.ItemKind != ikIndoorUnit && d.ItemKind != ikStopper)) continue;
      d.EntityKind = SplitEntityKind(d.ItemKind, d.Code);
    } else {
      const bool unitKind = d.ItemKind == ikChBox || d.ItemKind == ikOutdoorUnit || d.ItemKind == ikIndoorUnit;
      // A heat exchanger is drawn even when it is not on the sheet. Anything else must be on the
      // sheet and be a change-over box, an outdoor unit or an indoor unit.
      if (!(onSheet && unitKind) && !d.HeatExchanger) continue;
      d.EntityKind = ControlEntityKind(d.ItemKind, d.Code, packaged);
      // Kind 0 means the control drawing has no entity for this item. It is dropped here, so later
      // indexes count drawn items only.
      if (d.EntityKind == 0) continue;
    }
    d.LineId = integer(t, "IS_ID");
    d.Reference = str(t, "DI_REFERENCE");
    d.Description = str(t, "DI_DESCRIPTION");
    d.Address1 = str(t, "DI_E_ADDRESS_1").trimmed();
    d.Address2 = str(t, "DI_E_ADDRESS_2").trimmed();
    d.Datas = str(t, "DI_DATAS");
    d.Datas2 = str(t, "DI_DATAS2");
    d.Datas3 = str(t, "DI_DATAS3");
    d.X = integer(t, "DI_X");
    d.Y = integer(t, "DI_Y");
    // Unlike the columns read through str and integer, these two are used without a check, so the
    // items table must have them.
    d.LengthValue = t->FieldByName(QStringLiteral("DI_PIPING_LENGTH"))->AsFloat();
    d.HeightValue = t->FieldByName(QStringLiteral("DI_PIPING_HEIGHT"))->AsFloat();
    d.Liquid = pipeSize(t, "DI_LIQUID_PIPE_SIZE");
    d.Gas = pipeSize(t, "DI_LP_GAZ_PIPE_SIZE");
    if (TField* picture = t->FindField(QStringLiteral("DI_PICTURE")); picture && !picture->IsNull())
      d.Picture = picture->AsBytes();
    drawn << d;
  }
  return drawn;
}
}  // namespace

// Builds in one pass over the drawn items and connects afterwards. The pass makes each entity with
// its list row and notes what the cable rules need; the cables come last because they join
// connectors of entities that must all exist by then. With resetPositions the stored places are
// ignored and every unit goes back to its grid place.
void TDrawingObject::BuildControlDrawing(bool resetPositions) {
  NewEntityListTable();
  NewGridPlaceTable();
  // Cleared before the manager is checked, so no flag from an earlier build survives. The loop
  // below only ever sets them, so one matching unit is enough.
  KitDrawn = RcsGroupDrawn = TimerMvq5t = false;
  if (!goManager_) return;
  clearGraphicObjects();
  TDataModule_Reference* reference = DataModule_Reference;
  const TDrawingDocument& doc = *document_;
  const bool packaged = doc.Bit8 || doc.Bit32 || doc.Bit64 || doc.Bit256 || doc.Bit512;
  const QList<TDrawnItem> drawn = drawnItems(*document_, false);

  // The outdoor unit's addresses, read by the indoor units' captions.
  int outdoorAddress1 = 0, outdoorAddress2 = 0;
  // The first outdoor unit on the sheet supplies the addresses. Without one both stay 0, and the
  // indoor captions are worked out from that.
  for (const TDrawnItem& d : drawn)
    if (d.ItemKind == ikOutdoorUnit && d.Row.Target == 2) {
      outdoorAddress1 = addressNumber(d.Address1);
      outdoorAddress2 = addressNumber(d.Address2);
      break;
    }
  QList<TGridRow> gridRows;
  // One grid row per drawn item, in the same order, because places[i] is later read for drawn[i].
  // A group of -1 stands for an item without a line.
  for (const TDrawnItem& d : drawn)
    gridRows << TGridRow{d.Row.Id, d.Row.Height, d.EntityKind, d.Row.HasLine ? d.Row.Line.ChBoxGroup : -1};
  const QList<QPoint> places = ControlGridPlaces(gridRows, &ControlGrid);

  // Entities keep the order of drawn, so an index stored in portUnits, lineRows or outdoorEntity
  // is also an index here. rcsEntities has an order of its own, that of rcsMembers, and the two
  // kinds of index must not be mixed.
  QList<TGO_Entity*> entities;
  QList<TRcsMember> rcsMembers;
  QList<TGO_Entity*> rcsEntities;
  QList<TPortUnit> portUnits;
  QList<TLineRow> lineRows;
  int outdoorEntity = -1;
  const QString outdoorTypeName = ItemKinds()[ikOutdoorUnit].Caption;
  for (int i = 0; i < drawn.size(); ++i) {
    const TDrawnItem& d = drawn[i];
    const TBranchRow& r = d.Row;
    // 1. Captions.
    const QString desc1 = LabelCaption(0, d.Reference);
    // Only the entity list leaves out the outdoor unit's description; the entity itself still gets
    // it as Text2.
    const QString desc2 = d.ItemKind == ikOutdoorUnit ? QString() : LabelCaption(1, d.Description);
    TAddressCaptions address;
    if (!packaged)
      address = ControlAddressCaptions(d.ItemKind, d.HeatExchanger, outdoorTypeName, d.Address1, d.Address2,
                                       outdoorAddress1, outdoorAddress2);
    TGO_EntityOptions o;
    o.Kind = static_cast<std::uint8_t>(d.EntityKind);
    o.Identifier = r.Id;
    o.Text1 = desc1;
    o.Text2 = LabelCaption(1, d.Description);
    o.Text3 = address.First;
    o.Text4 = address.Second;
    // The connection number is a tagged value inside DI_DATAS3. A missing or non-numeric value
    // gives -1, while "3" gives 3, and PortCables later receives the number with the unit.
    if (packaged && d.ItemKind == ikIndoorUnit) {
      bool ok = false;
      const int number = GetTaggedValue(d.Datas3, QStringLiteral("#CON_NB")).trimmed().toInt(&ok);
      o.OwnerNumber = ok ? number : -1;
    }
    // Two pins for each indoor unit the outdoor unit can take: a maximum of 5 gives 10 pins. If
    // the code is not in the reference table, PinCount keeps its default.
    if (packaged && d.ItemKind == ikOutdoorUnit && reference &&
        locate(reference->kbmMemTable_Outdoor_Unit, "OU_CODE", d.Code))
      o.PinCount = 2 * integer(reference->kbmMemTable_Outdoor_Unit, "OU_MAXIMUM_NUMBER_OF_IU");
    // 2-3. Grid place and model place: a stored place wins until the user asks for the grid again.
    const bool stored = !resetPositions && !(r.TagX == 0 && r.TagY == 0);
    const QPointF at = stored ? QPointF(r.TagX, r.TagY) : ControlPosition(places[i]);
    o.X = at.x();
    o.Y = at.y();
    // 4. Picture, entity and comment box.
    o.ImageIndex = addPicture(goManager_, d.Picture);
    TGO_Entity* entity = goManager_->AddEntity(o);
    entity->Index = i + 1;
    entity->AddComment(resetPositions, r.Comment, r.CommentX, r.CommentY, r.CommentShow);
    entities << entity;
    // 5. The entity list.
    appendEntityRow(entityList_.get(), d, desc1, desc2, address.Joined(), d.ItemKind == ikOutdoorUnit || doc.ReadOnly);
    if (d.ItemKind == ikOutdoorUnit) outdoorEntity = i;
    lineRows << TLineRow{i, d.ItemKind, r.HasLine ? r.Line.ChBoxGroup : -1, d.HeatExchanger, r.HasLine && r.Line.UseCcs};
    // Everything past this point concerns indoor units only. The list row and the line row above
    // must stay before it, since the other kinds need them too.
    if (d.ItemKind != ikIndoorUnit) continue;
    portUnits << TPortUnit{i, o.OwnerNumber, d.EntityKind == 9};
    // 6. The unit's accessories from its controls line.
    TDiDataCell controls;
    try {
      controls.ParseText(d.Datas);
    } catch (const EConvertError&) {
      // Damaged pipes: the label part read before the fault still names the accessories.
    }
    TIBQuery* lines = doc.IBQ_IUSel;
    // A successful Locate leaves the query on the unit's line, and lineText reads from that
    // current row. When no line is found lineText returns empty texts, which locate then refuses,
    // so no accessory is looked up by a blank code.
    const bool lineFound = lines && lines->Active() && d.LineId > 0 && lines->Locate(QStringLiteral("IS_ID"), d.LineId);
    auto lineText = [&](const char* column) { return lineFound ? str(lines, column) : QString(); };
    if (!controls.GetLabelPart(QStringLiteral("Timer:")).isEmpty() && lineText("IS_TI_CODE") == QLatin1String("MVQ-5T"))
      TimerMvq5t = true;
    const QString sensor = controls.GetLabelPart(QStringLiteral("RS:"));
    if (!sensor.isEmpty() && reference && locate(reference->kbmMemTable_Remote_Sensor, "RS_CODE", lineText("IS_RS_CODE")))
      entity->AddRemoteSensorSymbol(addPicture(goManager_, reference->kbmMemTable_Remote_Sensor->FindField("RS_PICTURE")),
                                    sensor);
    const QString kit = controls.GetLabelPart(QStringLiteral("DK:"));
    if (!kit.isEmpty()) {
      // Set as soon as the unit names a kit, even if the reference table has no such kit and no
      // symbol is added.
      KitDrawn = true;
      if (reference && locate(reference->kbmMemTable_Dravolenti_Kit, "DK_CODE", lineText("IS_DK_CODE")))
        entity->AddKitSymbol(addPicture(goManager_, reference->kbmMemTable_Dravolenti_Kit->FindField("DK_PICTURE")), kit);
    }
    TDiData2 group;
    group.ParseText(d.Datas2);
    if (group.RcsGroup.isEmpty()) continue;
    RcsGroupDrawn = true;
    // A unit with a controller code is the group's master, one without is a slave. With the
    // default initials, group "2" gives the caption "M2" for the master and "S2" for a slave.
    rcsMembers << TRcsMember{group.RcsGroup, group.RcCode};
    rcsEntities << entity;
    const QString caption =
        (group.RcCode.isEmpty() ? DrawingText("_SlaveInitial", "S") : DrawingText("_MasterInitial", "M")) + group.RcsGroup;
    // The unit itself says its part in the group: a master its controller and "M" with the
    // group, a slave "S" with the group under its reference. The entity list keeps both captions.
    if (group.RcCode.isEmpty()) {
      entity->Text2 = caption;
      entity->AddControllerSymbol(-1, QString(), caption, false);
    } else if (reference && locate(reference->kbmMemTable_RCS, "RC_CODE", group.RcCode)) {
      entity->Text1 = group.RcCode;
      entity->Text2 = caption;
      TMemTable* controllers = reference->kbmMemTable_RCS;
      TMemTable* receivers = reference->kbmMemTable_Infrared_Receiver;
      // A controller that needs an infrared receiver is shown by the receiver's picture and
      // reference, provided the unit's line names a known one. Otherwise the controller's own
      // picture and code are used, and the last argument is true only if no receiver is needed.
      if (integer(controllers, "RC_INFRARED_RECEIVER") == 1 && locate(receivers, "IR_CODE", lineText("IS_IR_CODE")))
        entity->AddControllerSymbol(addPicture(goManager_, receivers->FindField("IR_PICTURE")), str(receivers, "IR_REFERENCE"),
                                    caption, true);
      else
        entity->AddControllerSymbol(addPicture(goManager_, controllers->FindField("RC_PICTURE")), group.RcCode, caption,
                                    integer(controllers, "RC_INFRARED_RECEIVER") != 1);
    }
  }
  // Cables: the remote-control groups, then the ports or the control line.
  auto addCable = [&](TGO_Entity* from, TCablePins fromPins, TGO_Entity* to, TCablePins toPins, TCableColour colour) {
    // An entity without a connector cannot hold a cable end, so its cables are left out quietly.
    if (from && to && from->Connector1 && to->Connector1)
      goManager_->AddCable(from->Connector1, fromPins, to->Connector1, toPins, cableColour(colour), true, 0, 0);
  };
  // The links count within rcsMembers, which is why their ends are looked up in rcsEntities and
  // not in entities.
  const TRcsLayout groups = RemoteControlGroups(rcsMembers);
  for (const TLayoutCable& c : groups.Links)
    addCable(rcsEntities[c.From], c.FromPins, rcsEntities[c.To], c.ToPins, c.Colour);
  // Packaged systems run cables between the outdoor unit's ports and the indoor units. The others
  // get one control line through the drawn rows, with an end mark where StartEnd and EndEnd name a
  // row; a negative value means no mark.
  if (packaged) {
    for (const TLayoutCable& c : PortCables(outdoorEntity, portUnits))
      addCable(entities[c.From], c.FromPins, entities[c.To], c.ToPins, c.Colour);
  } else {
    const TControlLine line = ControlLine(lineRows);
    for (const TLayoutCable& c : line.Cables) addCable(entities[c.From], c.FromPins, entities[c.To], c.ToPins, c.Colour);
    if (line.StartEnd >= 0) entities[line.StartEnd]->AddLineEnd(true);
    if (line.EndEnd >= 0) entities[line.EndEnd]->AddLineEnd(false);
  }
  // Appending leaves the cursor on the last row, so the list is put back to its first.
  entityList_->First();
  if (goPainter_) {
    goPainter_->LayoutObjects();
    goPainter_->update();
  }
}

// Follows the control build in outline but takes every place from the item's stored DI_X and DI_Y,
// draws no cables and gives stoppers neither captions nor a list row. Pipe sizes, length and
// height are set on indoor units only.
void TDrawingObject::BuildSplitPipingDrawing() {
  NewEntityListTable();
  if (!goManager_) return;
  clearGraphicObjects();
  QList<TDrawnItem> drawn = drawnItems(*document_, true);
  // The outdoor unit first: its system picture lies under every other object.
  std::stable_partition(drawn.begin(), drawn.end(), [](const TDrawnItem& d) { return d.ItemKind == ikOutdoorUnit; });
  for (int i = 0; i < drawn.size(); ++i) {
    const TDrawnItem& d = drawn[i];
    TGO_EntityOptions o;
    o.EntityClass = d.ItemKind == ikStopper ? TGO_EntityOptions::Stopper : TGO_EntityOptions::Entity;
    o.Kind = static_cast<std::uint8_t>(d.EntityKind);
    o.Identifier = d.Row.Id;
    const QPointF at = SplitPosition(d.X, d.Y);
    o.X = at.x();
    o.Y = at.y();
    if (d.ItemKind != ikStopper) {
      o.Text1 = LabelCaption(0, d.Reference);
      o.Text2 = LabelCaption(1, d.Description);
    }
    if (d.ItemKind == ikIndoorUnit) {
      o.Text5 = d.Liquid;
      o.Text6 = d.Gas;
      o.ValueA = d.LengthValue;
      o.ValueB = d.HeightValue;
      o.Text7 = LengthHeightCaption(d.LengthValue, d.HeightValue);
    }
    if (d.ItemKind == ikStopper) {
      o.ImageOffsetX = 19;
      o.ImageOffsetY = 15;
    } else if (d.EntityKind == 4 || d.EntityKind == 5) {
      // These kinds show a built-in system picture chosen by the unit's code instead of the item's
      // stored picture. A code without a picture name, or a name without a resource, leaves the
      // entity with its default image index.
      const QString name = SplitOutdoorPicture(d.Code);
      if (const QPixmap* picture = name.isEmpty() ? nullptr : ResourceDataPicture(name.toLatin1().constData())) {
        // Drawn on white: the drawing's pictures keep white as their transparent colour.
        QImage image(picture->size(), QImage::Format_RGB888);
        image.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // addPicture reads the image.
        QPainter(&image).drawPixmap(0, 0, *picture);
        o.ImageIndex = addPicture(goManager_, image);
        // The offset cancels the entity's own place, which puts the picture at the drawing's
        // origin wherever the unit stands. A unit at (300, 120) gets the offset (-300, -120).
        o.ImageOffsetX = -o.X;
        o.ImageOffsetY = -o.Y;
        o.ImageWidth = 951;
        o.ImageHeight = 422;
      }
    } else {
      o.ImageIndex = addPicture(goManager_, d.Picture);
    }
    TGO_Entity* entity = goManager_->AddEntity(o);
    // Counts stoppers as well, so it can run ahead of the row number in the entity list.
    entity->Index = i + 1;
    if (d.ItemKind != ikStopper)
      appendEntityRow(entityList_.get(), d, o.Text1, d.ItemKind == ikOutdoorUnit ? QString() : o.Text2, QString(),
                      d.ItemKind == ikOutdoorUnit || document_->ReadOnly);
  }
  entityList_->First();
  if (goPainter_) {
    goPainter_->LayoutObjects();
    goPainter_->update();
  }
}

// Reads the current row of the items table, not the row of itemId, which only finds the entity.
// The caller must have placed the cursor on that item first, as ApplyLengthHeight does.
void TDrawingObject::UpdateEntityTexts(int itemId) {
  TMemTable* t = document_->Items();
  TGO_Entity* entity = goManager_ ? goManager_->FindEntity(itemId) : nullptr;
  if (!entity || !t || !t->Active()) return;
  entity->Text5 = pipeSize(t, "DI_LIQUID_PIPE_SIZE");
  entity->Text6 = pipeSize(t, "DI_LP_GAZ_PIPE_SIZE");
  const double length = t->FieldByName(QStringLiteral("DI_PIPING_LENGTH"))->AsFloat();
  const double height = t->FieldByName(QStringLiteral("DI_PIPING_HEIGHT"))->AsFloat();
  entity->ValueA = length;
  entity->ValueB = height;
  entity->Text7 = LengthHeightCaption(length, height);
  // Called after the last text is set, so the entity reacts once to the complete new values.
  entity->Changed();
}

// Stores the values in the item's row and returns true once they are posted, whether or not the
// drawing is refreshed. False means that the items table is closed or the item is gone, and
// nothing was written.
bool TDrawingObject::ApplyLengthHeight(int itemId, double length, double height, bool repaint) {
  TMemTable* t = document_->Items();
  if (!t || !t->Active()) return false;
  TBookmarkKeeper keep(t);
  if (!t->Locate(QStringLiteral("DI_ID"), itemId)) return false;
  t->Edit();
  t->FieldByName(QStringLiteral("DI_PIPING_HEIGHT"))->SetValue(height);
  t->FieldByName(QStringLiteral("DI_PIPING_LENGTH"))->SetValue(length);
  // The dirty mark is set inside the same edit as the values, so both are posted together. A table
  // without that column is accepted.
  if (TField* dirty = t->FindField(QStringLiteral("FI_DIRTY"))) dirty->SetValue(1);
  t->Post();
  // Must run while the cursor is still on the item found above, because UpdateEntityTexts reads
  // the current row.
  if (repaint) {
    UpdateEntityTexts(itemId);
    if (goPainter_) goPainter_->DrawObjects();
  }
  return true;
}

// Carries the current row of the list back into the items table, using the drawing's own entity
// list when none is given. It acts only in documents with Bit8 set and does nothing for a closed
// or empty list.
void TDrawingObject::ApplyEntityListRow(bool repaint, TDataSet* list) {
  if (!list) list = entityList_.get();
  if (!document_->Bit8 || !list || !list->Active() || list->IsEmpty()) return;
  if (!ApplyLengthHeight(list->FieldByName(QStringLiteral("DI_ID"))->AsInteger(),
                         list->FieldByName(QStringLiteral("FI_LENGTH"))->AsFloat(),
                         list->FieldByName(QStringLiteral("FI_HEIGHT"))->AsFloat(), repaint))
    return;
  // Reached only when the values were stored, so a row whose item no longer exists starts no
  // calculation.
  document_->RequestCalculation(false);
}
