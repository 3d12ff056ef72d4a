/*
 * Shows a drawing document on two canvases: a grid sheet of cells and a plane of graphic objects.
 * LoadDrawing notes which managers to use; LoadStarted attaches them, ItemsLoaded and LoadFinished
 * build the picture from the document's rows, and LoadEnded lets the sheet paint. The item table
 * has one current row that many methods share, so they go to a row by bookmark and put the
 * position back. A cell's Data is its row's bookmark, or a kind of at most 10 for a palette
 * template. StoreCell and StoreGOPositions write changes back; DropCell moves items and refreshes
 * their cells.
 */
#include "drawings/uDrawingObject.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>

#include <optional>
#include <vector>

#include "Comp/AA_Fonctions.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Reference.h"
#include "app/uGlobalLock.h"
#include "app/uManager.h"
#include "canvas/AA_Label.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uPipingCellRules.h"
#include "drawings/core/uDrawingGroupingSource.h"
#include "drawings/core/uDrawingZoom.h"
#include "drawings/core/uTypeTc.h"
#include "platform/ibx/IBQuery.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/NumberText.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

namespace {

// An item's name lines may stand at the foot of its cell, under its picture (an indoor unit's code
// and room): a picture too high for the room above them is drawn smaller, so that they never
// cover it.
void KeepPictureClearOfNames(TAA_CellObject* cell, const QImage& image) {
  // A cell without a picture has an empty area and nothing to shrink.
  const QRect picture = cell->PictureArea();
  if (picture.isEmpty()) return;
  const QSize size(cell->Width(), cell->Height());
  int bottom = size.height();
  for (int i : {0, 1}) {
    const TAA_Label* label = cell->Label(i);
    if (!label || label->Caption().trimmed().isEmpty()) continue;
    const int top =
        OffsetOriginAnchor(label->OffsetOrigin, size, label->Bounds().size(), cell->GridX(), cell->InputPipe()).y();
    // The limit is the highest name line that begins below the picture's top. A line standing
    // above the picture does not count, and a blank one was passed over before.
    if (top > picture.top()) bottom = std::min(bottom, top);
  }
  const int room = bottom - picture.top();  // at the current zoom, as the picture is drawn
  // Left alone when the picture already ends above the names, or when fewer than 8 pixels remain
  // to shrink it into.
  if (picture.bottom() < bottom || room < 8) return;
  // A picture area 80 high from 10 down, with a name line at 70, has room for 60: the factor is
  // 0.75, and a fitted picture of 100 x 80 becomes 75 x 60. Each side keeps at least one pixel.
  const double shrink = double(room) / picture.height();
  const QSize fitted = cell->FittedPicture().size();
  const QSize smaller(std::max(1, int(fitted.width() * shrink)), std::max(1, int(fitted.height() * shrink)));
  // On white first: the mask colour, where a transparent picture would turn black when scaled.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter(&flat).drawImage(0, 0, image);
  // Both sides were already shrunk by one factor, so scaling to the exact size keeps the
  // proportions but for rounding.
  cell->SetPicture(flat.scaled(smaller, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), Qt::white);
}

}  // namespace

// Views given the same document share its rows; a view given none makes its own. The document is
// handed a plain pointer to the view, so AddView here must be matched by RemoveView in the
// destructor.
TDrawingObject::TDrawingObject(QWidget* owner, std::shared_ptr<TDrawingDocument> document)
    : QWidget(owner), document_(document ? std::move(document) : std::make_shared<TDrawingDocument>()) {
  hide();
  document_->AddView(this);
}

TDrawingObject::~TDrawingObject() {
  // Comes first, so that the document no longer knows this view while its canvases are taken
  // apart.
  document_->RemoveView(this);
  // The page's managers stay the page's; the view's own pair goes with it.
  delete ownGOPainter_;
  // The painter holds a pointer to this manager and has to go before it; likewise the sheet goes
  // before the cell manager it was given.
  delete ownGOManager_;
  delete ownSheet_;
  delete ownManager_;
}

// Only notes the page's managers, then starts the document's load. They must be noted before that
// call, because LoadStarted reads them; a null one makes the view build its own canvas of that
// sort.
void TDrawingObject::LoadDrawing(int drawingId, TAA_DrawingManager* drawingManager, TGO_Manager* goManager,
                                 int option, bool readOnly, int drawingType) {
  pendingManager_ = drawingManager;
  pendingGOManager_ = goManager;
  document_->LoadDrawing(drawingId, option, readOnly, drawingType);
}

// Settles which canvases this load draws on. The cells and the graphic objects are decided
// separately, so a page may lend one manager and leave the other to the view.
void TDrawingObject::LoadStarted() {
  // The menu's cell belongs to the drawing being replaced; the pointer is dropped before that cell
  // can be freed.
  MenuCell = nullptr;
  if (pendingManager_) {
    drawingManager_ = pendingManager_;
    // Container 2 is the sheet; container 1 is the palette bar that BuildPipingCells fills with
    // templates.
    sheet_ = pendingManager_->GetContainer(2);
  } else {
    // A second load on the view's own canvas starts from a new pair, so nothing of the last
    // drawing remains; the sheet is deleted before its manager.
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
    // The page's manager can still hold the objects of the drawing shown before; the view's own
    // one, made new below, starts empty.
    goManager_->Clear();
  } else {
    ownsGraphicObjects_ = true;
    delete ownGOPainter_;
    delete ownGOManager_;
    ownGOManager_ = new TGO_Manager();
    ownGOPainter_ = new TGO_Painter(this);
    // Manager and painter refer to each other, and both links are set before goManager_ and
    // goPainter_ hand the pair to the other methods.
    ownGOPainter_->ObjectManager = ownGOManager_;
    ownGOManager_->Painter = ownGOPainter_;
    ownGOPainter_->SetZoom(1.0);
    goManager_ = ownGOManager_;
    goPainter_ = ownGOPainter_;
  }
  if (sheet_) {
    // Locked from here until LoadEnded, so that a half-built sheet is not painted. The size is 24
    // by 24 of the 150 x 112 cells that GetDrawingExtent counts in.
    sheet_->PaintLocked = true;
    sheet_->resize(3600, 2688);
    if (QScrollArea* box = sheet_->ScrollBox()) {
      box->horizontalScrollBar()->setValue(0);
      box->verticalScrollBar()->setValue(0);
    }
  }
  if (goPainter_ && goManager_) goPainter_->resize(5840, 4840);
}

void TDrawingObject::ItemsLoaded() {
  // A type 3 drawing is built later, in LoadFinished. Of type 1, a Bit8 drawing is made of graphic
  // objects and the others of grid cells.
  if (document_->DrawingType != 1) return;
  if (drawingManager_) {
    drawingManager_->PipeColor = Qt::blue;
    drawingManager_->PipeWidth = 2;
  }
  if (document_->Bit8)
    BuildMultiSplitDrawing();
  else
    BuildPipingCells();
}

void TDrawingObject::LoadFinished() {
  if (document_->DrawingType == 1) {
    // Done after all cells exist, since a cell made later could otherwise lie over the labels of
    // an earlier one.
    if (drawingManager_) drawingManager_->BringLabelsToFront();
  } else if (document_->DrawingType == 3) {
    BuildControlDrawing(false);
  }
}

void TDrawingObject::LoadEnded() {
  if (!sheet_) return;
  sheet_->PaintLocked = false;
  sheet_->update();
}

// Pairs with ResultsApplied: the results of one calculation reach the cells under the lock and are
// then shown by a single repaint.
void TDrawingObject::ResultsStarting() {
  if (sheet_) sheet_->PaintLocked = true;
}

void TDrawingObject::ResultsApplied() {
  if (sheet_) {
    sheet_->PaintLocked = false;
    sheet_->update();
  }
  if (goPainter_ && document_->Bit8) goPainter_->update();
}

// Shows a calculated row on the item's cell. The item table must already stand on that item's row,
// because the bookmark, the type and the texts are read from the current row. A null row still
// refreshes the texts but brings no result sizes or result colours.
void TDrawingObject::ItemResultApplied(const TSectionRow* row, int kind) {
  TMemTable* t = document_->Items();
  TAA_CellObject* cell = t ? CellOfRow(t->FieldByName("FI_BOOKMARK")->AsInteger()) : nullptr;
  // A unit drawn as a graphic object shows its sizes and lengths there.
  if (!cell) {
    if (t && (kind == ikIndoorUnit || kind == ikVirtualIU)) UpdateEntityTexts(t->FieldByName("DI_ID")->AsInteger());
    return;
  }
  if (row && kind == ikMultikit) cell->MainBranch = !row->MainBranch.isEmpty();
  // The row's texts, places and visibility (the places stay where the row keeps them).
  loadCell(cell);
  // The order matters: loadCell gives the pipe directions the labels are anchored by, this call
  // then sets the standard fonts and colours, and the result's own colours below override them.
  RefreshCellLabels(cell, t->FieldByName("DI_TYPE")->AsInteger(), false, cell->ContainerKind());
  if (row) {
    const QColor font(Qt::black);
    if (kind == ikIndoorUnit || kind == ikVirtualIU) {
      // Strong green when the unit's rule holds, light green when it does not. RefreshCellLabels
      // knows the light green by its exact value and keeps it, so both places must use the same
      // colour.
      cell->GetLabel(4)->FontColor = row->CorrectRule != 0 ? QColor(0, 192, 64) : QColor(128, 255, 128);
      QColor info = font;
      // Label 11 is coloured only while the row shows it. A unit that is both the farthest and
      // over the balancing length turns green, as the farthest is tested first.
      if (t->FieldByName("DI_INFO_VISIBLE")->AsInteger() == 1) {
        const int id = t->FieldByName("DI_ID")->AsInteger();
        if (id == document_->Calculation.FarthestIndoorUnit)
          info = QColor(0, 128, 0);
        else if (id == document_->Calculation.IndoorUnitOverBalancingLength)
          info = QColor(255, 0, 0);
      }
      cell->GetLabel(11)->FontColor = info;
    }
    const bool lengthsHold = row->CorrectLengthHeightRule != 0;
    // Label 2 is the length and label 3 the height. Colour and weight are set in both cases, so
    // that a row corrected since the last calculation loses its red and bold.
    for (int i : {2, 3}) {
      cell->GetLabel(i)->FontColor = lengthsHold ? font : QColor(255, 0, 0);
      cell->GetLabel(i)->SetFontBold(!lengthsHold);
    }
    // The sizes as the user reads them: millimetres (German size forms) or inches.
    const int unit = Manager ? Manager->DisplayUnit : 0;
    // Labels 4, 5 and 6 take these three sizes in this order. A size of zero or less becomes an
    // empty text, and without the reference module the millimetres are shown as they are, in the
    // user's number form.
    const double sizes[3] = {row->Liquid, row->GasLp, row->GasHp};
    for (int i = 0; i < 3; ++i) {
      const QString mm = sizes[i] > 0 ? FloatToStrDot(sizes[i]) : QString();
      cell->GetLabel(4 + i)->SetValue(DataModule_Reference ? DataModule_Reference->PipeDiameterShown(mm, unit, false)
                                                           : LocalizeNumberText(mm));
    }
  }
  // The new texts have other widths, so the cell is laid out again; a cell on the palette bar is
  // not, as LayoutCell is given the sheet.
  if (drawingManager_ && sheet_ && cell->ContainerKind() == 2) drawingManager_->LayoutCell(sheet_, cell, false);
}

// Cells carry their row's bookmark as Data, which makes the search possible. Null is a normal
// answer: a unit drawn as a graphic object has a row but no cell.
TAA_CellObject* TDrawingObject::CellOfRow(int bookmark) const {
  return drawingManager_ ? drawingManager_->FindCellByData(bookmark) : nullptr;
}

// Copies the pipes, length, height, parent and multikit flag of the current row into the cell. The
// caller must have gone to the cell's row first, and sets the cell's place and labels itself.
void TDrawingObject::loadCell(TAA_CellObject* cell) {
  TMemTable* t = document_->Items();
  TDiDataCell text;
  try {
    text.ParseText(t->FieldByName(QStringLiteral("DI_DATAS"))->AsString());
  } catch (const EConvertError&) {
    // Damaged pipes: the cell shows what was read before the fault.
  }
  cell->ItemLength = t->FieldByName("DI_LENGTH")->AsInteger();
  cell->ItemHeight = t->FieldByName("DI_HEIGHT")->AsInteger();
  cell->SetInputPipe(static_cast<quint8>(text.InputPipe));
  // The mask keeps bits 1 to 4, the four sides of a cell: outputs 2 and 3 arrive as 0x0C and pass
  // whole, while bit 0 is cut off.
  cell->SetOutputPipes(static_cast<quint8>(text.OutputPipes.to_ulong() & 0x1E));
  // Tag carries the parent between the row and the canvas; StoreCell writes it back, as null when
  // it is below 1.
  cell->Tag = t->FieldByName("DI_PARENT")->AsInteger();
  cell->Multikit = t->FieldByName("DI_MULTIKIT")->AsInteger();
}

// Reads the type of another row and comes back to the current one through the keeper. It gives -1
// when there is no table or no such row.
int TDrawingObject::kindAt(int bookmark) {
  TMemTable* t = document_->Items();
  if (!t) return -1;
  TBookmarkKeeper keep(t);
  return document_->GotoBookmark(bookmark, true, false) ? t->FieldByName("DI_TYPE")->AsInteger() : -1;
}

// Answers for the row the table stands on, so the caller has to go to the item first. An index out
// of range, a label kind without a column and a null field all count as no text.
bool TDrawingObject::ItemFieldHasText(int labelIndex) const {
  TMemTable* t = document_->Items();
  if (!t || !t->Active() || t->IsEmpty() || labelIndex < 0 || labelIndex >= LabelKindCount) return false;
  const QString& column = LabelKinds()[labelIndex].Column;
  TField* f = column.isEmpty() ? nullptr : t->FindField(column);
  return f && !f->IsNull() && !f->AsString().isEmpty();
}

// Colours the stubs the cell really uses, its input and its outputs, except those in the excluded
// set. With input 4, outputs 2 and 3 and 3 excluded, stubs 4 and 2 change and the rest keep their
// colour.
void TDrawingObject::ColorCellPipes(TAA_CellObject* cell, TPipeSet excluded, const QColor& colour) {
  if (!cell) return;
  for (int d = 0; d <= 4; ++d) {
    const bool used = d == cell->InputPipe() || (cell->OutputPipes() & PipeBit(d));
    if (used && !(excluded & PipeBit(d))) cell->SetPipeColor(d, colour);
  }
}

// Numbers the headers of a chain through the caller's counter. A header with no header above it
// restarts at 0 and those below count on, so a chain of three followed by a lone header gives 0,
// 1, 2, 0. This relies on the rows arriving chain by chain. True is returned only for a pipe that
// joins two headers.
bool TDrawingObject::SetHeaderChainPosition(TAA_CellObject* cell, int itemType, int& counter) {
  if (!document_->UseHeaders || !cell) return false;
  const int data = cell->Data.toInt();
  if (data <= 10) return false;
  if (itemType == ikHeader) {
    if (document_->FindAncestorOfType(data, ikHeader) != 0)
      cell->HeaderIndex = ++counter;
    else
      cell->HeaderIndex = counter = 0;
    return false;
  }
  if (itemType == ikPipe && document_->FindAncestorOfType(data, ikHeader) != 0 && document_->FindNodeBelow(data) == ikHeader) {
    // Marks a pipe lying between two headers; SetCellGlyph spares this value when it clears the
    // other glyph numbers.
    cell->HeaderGlyph = 5;
    return true;
  }
  return false;
}

// Picks the symbol from the type, the pipe directions and the header's number in its chain, so
// loadCell and SetHeaderChainPosition must have run. When no symbol fits, it returns an empty name
// and leaves the cell's picture as it was.
QString TDrawingObject::SetCellGlyph(TAA_CellObject* cell, int itemType) {
  if (!cell) return {};
  cell->BranchGlyph = cell->ValveGlyph = cell->StopperGlyph = 0;
  // The mark of a pipe between headers was set by SetHeaderChainPosition and is not worked out
  // here, so it must survive the clearing.
  if (!(itemType == ikPipe && cell->HeaderGlyph == 5)) cell->HeaderGlyph = 0;
  const TCellGlyphChoice c = ChooseCellGlyph(itemType, cell->InputPipe(), cell->OutputPipes(), cell->HeaderIndex);
  if (c.Resource.isEmpty()) return {};
  cell->SetPicture(CellGlyphPicture(c.Resource), QColor());
  cell->ValveGlyph = c.Valve;
  cell->BranchGlyph = c.Multikit;
  cell->StopperGlyph = c.Stopper;
  cell->HeaderGlyph = c.Header;
  return c.Resource;
}

// Sets the value, visibility, look, grouping and place of all the cell's labels, from its row or,
// for a palette template, from its kind alone. It goes to the row itself and puts the table's
// position back at the end. The cell's pipes must be up to date, because the anchors depend on
// them.
void TDrawingObject::RefreshCellLabels(TAA_CellObject* cell, int itemType, bool resetPositions, int containerKind) {
  if (!cell) return;
  TMemTable* t = document_->Items();
  const int data = cell->Data.toInt();
  const bool itemCell = data > 10;
  // A template has no row, so there is no position to keep; for an item the keeper lives until the
  // method ends.
  std::optional<TBookmarkKeeper> keep;
  if (itemCell) {
    if (!t || !t->Active()) return;
    keep.emplace(t);
    if (!document_->GotoBookmark(data, true, false)) return;
    if (resetPositions) {
      // The default places are posted to the row now, because the offsets at the end of this
      // method are read back from it.
      document_->ResetLabelPositions(t);
      t->Post();
    }
  }
  TDiDataCell text;
  if (itemCell) {
    try {
      text.ParseText(t->FieldByName(QStringLiteral("DI_DATAS"))->AsString());
    } catch (const EConvertError&) {
      // Damaged pipes: the extra label keeps what was read before the fault.
    }
  }
  // A header inside a chain shows nothing of its own: its first header speaks for the chain.
  bool chainHeader = false;
  if (itemCell && itemType == ikHeader) {
    const int above = document_->FindNodeAbove(data, false);
    chainHeader = above != 0 && kindAt(above) == ikHeader;
    // The searches above go to other rows; the fields read from here on must be this item's.
    document_->GotoBookmark(data, true, false);
  }
  // A text for label 6 means the item has a third pipe size, which PipingLabelLook takes into
  // account.
  const bool threePipes = itemCell && ItemFieldHasText(6);
  const bool paletteType = itemType == ikPipe || itemType == ikMultikit || itemType == ikHeader ||
                           itemType == ikStopper || itemType == ikVirtualIU;
  const int unit = Manager ? Manager->DisplayUnit : 0;
  // Carried from label to label: one whose look names no anchor takes that of the label before it,
  // so the order of the loop is part of the result.
  TAA_OffsetOrigin origin = ooTop;
  for (int i = 0; i < LabelKindCount; ++i) {
    const TLabelKindRow& kind = LabelKinds()[i];
    TAA_Label* label = cell->GetLabel(i);
    TField* column = itemCell && !kind.Column.isEmpty() ? t->FindField(kind.Column) : nullptr;
    // 1. The value.
    if (itemType == ikPipe) {
      // Tested before the template case, so a pipe shows no text anywhere, not even its name on
      // the palette bar.
      label->SetValue(QString());
    } else if (containerKind == 1 && paletteType && i == 0) {
      label->SetValue(ItemKinds()[itemType].Caption);
    } else if (itemCell) {
      // The rows hold the sizes in millimetres; they are converted to the program's unit for
      // showing only, and StoreCell does not write these three labels back.
      if (i >= 4 && i <= 6) {
        const QString mm = column ? column->AsString() : QString();
        label->SetValue(mm.isEmpty() || !DataModule_Reference ? LocalizeNumberText(mm)
                                                              : DataModule_Reference->PipeDiameterShown(mm, unit, false));
      } else if (i == 9) {
        label->SetValue(text.LabelText);
      } else if (i == 0 && itemType == ikVirtualIU) {
        // A planned unit's reference is its horse power ("2.5"), read as the user reads numbers.
        label->SetValue(LocalizeNumberText(column ? column->AsString() : QString()));
      } else {
        // Lengths and heights as the user reads and types them; StoreCell reads either separator.
        label->SetValue(column ? column->Text() : QString());
        if (i == 10 || i == 11) label->ShowRect = true;
      }
    }
    // 2. Only pipe length, pipe height and the comment are edited in place.
    const bool editable = i == 2 || i == 3 || i == 10;
    label->AA_ReadOnly = !editable;
    // 3. Visibility.
    bool visible = true;
    bool matrices = true;
    if (itemCell) {
      if (chainHeader) {
        visible = false;
        matrices = false;
        // Hidden, yet still given a value, because StoreCell writes these labels to the row
        // whether they show or not.
        if (editable && label->Value().isEmpty()) label->SetValue(QStringLiteral("0"));
      } else {
        if (editable && itemType != ikPipe && label->Value().isEmpty() && column &&
            (column->DataType() == ftFloat || column->DataType() == ftBCD)) {
          // An empty length becomes 1 for multikits, headers, boxes and units; the other empty
          // numbers become 0. The test of the column's type leaves an empty text column empty.
          const bool lengthOfUnit = i == 2 && (itemType == ikMultikit || itemType == ikHeader || itemType == ikChBox ||
                                               itemType == ikIndoorUnit || itemType == ikVirtualIU);
          label->SetValue(lengthOfUnit ? QStringLiteral("1") : QStringLiteral("0"));
        }
        if (i == 9) {
          visible = text.LabelVisible;
        } else {
          // The flag of each label but the extra one has a column of its own beside the value;
          // where that column is missing, the label is hidden.
          TField* shown = t->FindField(kind.Column + QStringLiteral("_VISIBLE"));
          visible = shown && shown->AsInteger() == 1;
        }
      }
    }
    // The row's flag, the view and the item's type must all agree before a label shows. Labels 7
    // and 8 also need a text, since their prefix would otherwise stand alone. A template starts
    // from a flag that is on.
    if (matrices)
      visible = visible && LabelShownInView(document_->DrawingType, i) && LabelShownForItem(itemType, i) &&
                (!label->Value().isEmpty() || (i != 7 && i != 8));
    label->Visible = visible;
    // 4. Font, colour and anchor.
    TLabelLookInput in;
    in.Label = i;
    in.ItemType = itemType;
    in.ContainerKind = containerKind;
    in.DrawingType = document_->DrawingType;
    in.Input = cell->InputPipe();
    in.Outputs = cell->OutputPipes();
    in.PressFitted = document_->PressFitted;
    in.ThreePipes = threePipes;
    const TLabelLook look = PipingLabelLook(in);
    if (!look.Family.isEmpty()) {
      // The light green comes from ItemResultApplied and says the unit's rule does not hold; the
      // standard colour must not wipe it out when labels are merely refreshed.
      const bool lightGreen = i == 4 && label->FontColor == QColor(128, 255, 128);
      label->SetFontFamily(look.Family);
      label->SetFontSize(look.Size);
      if (look.Bold) label->SetFontBold(*look.Bold);
      if (look.Underline) label->SetFontUnderline(*look.Underline);
      if (look.Color && !lightGreen) label->FontColor = *look.Color;
    }
    if (look.Origin) origin = *look.Origin;
    label->OffsetOrigin = origin;
    // A drawing of a technology with change-over boxes shows one gas size in black when it has
    // no high-pressure gas size.
    if (i == 6 && document_->UsesChBox && label->Value().isEmpty()) {
      cell->GetLabel(5)->FontColor = Qt::black;
      label->FontColor = Qt::black;
    }
    // 7. Prefix and suffix.
    if (!itemCell) {
      label->SetPrefix(QString());
      label->SetSuffix(QString());
    } else if (i == 10) {
      label->SetPrefix(CommentPrefix(label->Value()));
      label->SetSuffix(CommentSuffix(label->Value()));
    } else if (i >= 4 && i <= 6 &&
               (label->Value().isEmpty() || (i == 6 && cell->GetLabel(5)->Value().isEmpty()))) {
      // A size that is not there shows no prefix or suffix either. Label 6 also loses them when
      // label 5 is empty, which is known by now because the loop has already set label 5.
      label->SetPrefix(QString());
      label->SetSuffix(QString());
    } else if ((i == 7 || i == 8) && itemType == ikIndoorUnit) {
      label->SetPrefix(LabelKinds()[7].Prefix);
      label->SetSuffix(kind.Suffix);
    } else {
      label->SetPrefix(kind.Prefix);
      label->SetSuffix(kind.Suffix);
    }
    // 8. Grouping for drags, and the bar's own caption.
    label->ShowOnBar = i == 0;
    label->Transparent = true;
    // Labels with the same group are dragged together. An item with bookmark 40 has its two names
    // in group 41 and its length, height and sizes in group 42; the extra label, marked -1, gets
    // no group here.
    static const int groupOf[LabelKindCount] = {1, 1, 2, 2, 2, 2, 2, 3, 3, -1, 4, 5};
    if (groupOf[i] > 0) label->AA_Group = data + groupOf[i];
  }
  // 6. Offsets, once every text is set: the sizes and addresses read as one line each.
  const double zoom = drawingManager_ && drawingManager_->Zoom() > 0 ? drawingManager_->Zoom() : 1.0;
  // Offsets are kept at zoom 1 while widths are measured at the current zoom. A label at 10 that
  // is 60 wide at zoom 2 gives 10 + 30 = 40. An empty label adds no width, so the next one takes
  // its place.
  auto rightOf = [&](int base) {
    TAA_Label* b = cell->GetLabel(base);
    b->AdjustBounds();
    return b->XOffset + (b->Value().isEmpty() ? 0 : static_cast<int>(RoundHalfEven(b->Width() / zoom)));
  };
  // Label 4 stands after 5 and 6 because it is placed to the right of 6, which is itself placed to
  // the right of 5; in numeric order it would be measured from an old offset.
  for (int i : {0, 1, 2, 3, 5, 6, 4, 7, 8, 9, 10, 11}) {
    TAA_Label* label = cell->GetLabel(i);
    if (!itemCell) {
      label->XOffset = label->YOffset = 0;
      continue;
    }
    if (i == 9) {
      label->XOffset = text.LabelX;
      label->YOffset = text.LabelY;
      continue;
    }
    const QString& column = LabelKinds()[i].Column;
    label->XOffset = i == 3   ? rightOf(2)
                     : i == 6 ? rightOf(5)
                     : i == 4 ? rightOf(6)
                     : i == 8 ? rightOf(7)
                              : t->FieldByName(column + QStringLiteral("_X"))->AsInteger();
    // Only a piping drawing reads the vertical places from the row; in the other types the labels
    // keep the height they have.
    if (document_->DrawingType == 1) label->YOffset = t->FieldByName(column + QStringLiteral("_Y"))->AsInteger();
  }
  // 9. Laid out again at the current zoom.
  if (drawingManager_ && sheet_ && cell->ContainerKind() == 2) drawingManager_->LayoutCell(sheet_, cell, false);
  cell->UpdateLabelPositions();
}

// Rebuilds the cells from scratch: the old ones are freed, the palette bar gets its templates, and
// rows that belong in this drawing get a cell each. For a piping drawing that can be edited, the
// cells are then written back to their rows.
void TDrawingObject::BuildPipingCells() {
  TAA_DrawingManager* mgr = drawingManager_;
  TMemTable* t = document_->Items();
  if (!mgr) return;
  while (mgr->GetCellCount() > 0) mgr->FreeCell(mgr->GetCell(0));
  // Tested after the old cells are freed, so a drawing without items shows an empty sheet rather
  // than the last one.
  if (!t || !t->Active()) return;
  // Needs a drawing that can be edited and a manager that has a palette bar; the view's own
  // manager may have none.
  if (!document_->ReadOnly && document_->DrawingType == 1 && mgr->GetContainer(1)) {
    // The templates the user drags onto the sheet; no row behind them.
    for (int kind : {ikPipe, ikMultikit, ikHeader, ikStopper, ikVirtualIU}) {
      if (kind == ikHeader && !document_->UseHeaders) continue;
      TAA_CellObject* cell = mgr->NewCell(kind);
      cell->SetContainerKind(1);
      mgr->PlaceCellInFreeSpot(cell);
      RefreshCellLabels(cell, kind, false, 1);
      SetCellGlyph(cell, kind);
    }
  }
  // The last row but one of the sheet, where the other drawing types line up, left to right, the
  // items that have no place on the sheet. It is held at 0 or more for a very low sheet.
  const int spareRow = sheet_ ? std::max(0, sheet_->YCellsCount() - 2) : 0;
  int spareColumn = 0;
  int chain = 0;
  bool warned = false;
  QList<TAA_CellObject*> built;
  {
    TControlsDisabler off(t);
    TBookmarkKeeper keep(t);
    for (t->First(); !t->Eof(); t->Next()) {
      // Target 1 is the palette bar and 2 the sheet. A piping drawing takes both and skips the
      // rest. Other types skip the bar's items and put all others on the sheet, in the spare row
      // when their target is not 2.
      const int target = t->FieldByName("DI_TARGET")->AsInteger();
      int place = target;
      if (document_->DrawingType == 1) {
        if (target != 1 && target != 2) continue;
      } else {
        if (target == 1) continue;
        if (target != 2) place = 2;
      }
      const int bookmark = document_->GetBookmark();
      const int kind = t->FieldByName("DI_TYPE")->AsInteger();
      // Results and refreshes find a cell through this number, so it must equal the bookmark the
      // cell is made with; a row that holds another one is corrected first.
      if (t->FieldByName("FI_BOOKMARK")->AsInteger() != bookmark) {
        t->Edit();
        t->FieldByName(QStringLiteral("FI_BOOKMARK"))->SetValue(bookmark);
        t->Post();
      }
      TAA_CellObject* cell = mgr->NewCell(bookmark);
      cell->SetContainerKind(static_cast<quint8>(place));
      if (document_->DrawingType != 1 && target != 2) {
        cell->SetGridX(spareColumn++);
        cell->SetGridY(spareRow);
      } else {
        cell->SetGridX(t->FieldByName("DI_X")->AsInteger());
        cell->SetGridY(t->FieldByName("DI_Y")->AsInteger());
      }
      loadCell(cell);
      // A header of more than four outputs has no press-fitted piece of its own: it is made of
      // multikits, and the user is told once.
      if (document_->PressFitted && kind == ikHeader && t->FieldByName("DI_MULTIKIT")->AsInteger() == 0 && DataModule_Reference) {
        TMemTable* headers = DataModule_Reference->kbmMemTable_Header;
        if (headers && headers->Active() &&
            headers->Locate(QStringLiteral("MK_CODE"), t->FieldByName(QStringLiteral("DI_CODE"))->AsString()) &&
            headers->FieldByName("MK_NUMBER_OF_OUT_PIPE")->AsInteger() > 4) {
          // The flag lands in the row's DI_MULTIKIT when the cell is stored at the end. That is
          // why a drawing saved since does not come here again: the test above asks for a 0 in the
          // row.
          cell->Multikit = 1;
          if (!warned) CoreServices().ShowWarning(LoktubeNotSupportedText());
          warned = true;
        }
      }
      // Must follow loadCell and come before the colouring and SetCellGlyph, which both read the
      // header's number. The counter runs on from row to row.
      SetHeaderChainPosition(cell, kind, chain);
      if (kind == ikHeader && document_->UseHeaders) {
        // The links between the headers of a chain are drawn light grey: the first header's east
        // stub, every other stub of the later ones but the south one.
        const TPipeSet all = PipeBit(0) | PipeBit(1) | PipeBit(2) | PipeBit(3) | PipeBit(4);
        const TPipeSet excluded = cell->HeaderIndex == 0 ? static_cast<TPipeSet>(all & ~PipeBit(2)) : PipeBit(3);
        ColorCellPipes(cell, excluded, QColor(211, 212, 213));
      }
      RefreshCellLabels(cell, kind, false, cell->ContainerKind());
      if (kind == ikChBox || kind == ikOutdoorUnit || kind == ikIndoorUnit || kind == ikCentralStation) {
        // These kinds bring their picture in the row. This comes after RefreshCellLabels, because
        // KeepPictureClearOfNames measures the name labels. A missing or unreadable picture leaves
        // the cell without one.
        TField* picture = t->FindField(QStringLiteral("DI_PICTURE"));
        if (picture && !picture->IsNull()) {
          const QImage image = QImage::fromData(picture->AsBytes());
          if (!image.isNull()) {
            cell->SetPicture(image, Qt::white);
            KeepPictureClearOfNames(cell, image);
          }
        }
      } else {
        SetCellGlyph(cell, kind);
      }
      // Kept for later: StoreCell edits and moves the same table this loop is walking, so writing
      // back waits until the loop is over.
      built << cell;
    }
  }
  // Each row takes what its cell now shows (the defaults of empty lengths, the multikit flag).
  if (document_->DrawingType == 1 && !document_->ReadOnly)
    for (TAA_CellObject* cell : built) StoreCell(cell, false);
}

// ---------------------------------------------------------------- writing back

namespace {
// The PNG a cell's picture is stored as. Cells share a few pictures (the glyph of each kind of
// multikit, the header symbol), and every row is written back when a drawing opens: the last
// pictures encoded are kept with their bytes, which depend on the pixels alone.
QByteArray pngBytes(const QImage& image) {
  struct Encoded {
    QImage Picture;
    QByteArray Bytes;
  };
  static std::vector<Encoded> recent;  // newest last
  // Format, resolution, colour space and texts are compared as well as the pixels, since a PNG can
  // carry them; the costly comparison of pixels comes last.
  for (const Encoded& e : recent)
    if (e.Picture.format() == image.format() && e.Picture.dotsPerMeterX() == image.dotsPerMeterX() &&
        e.Picture.dotsPerMeterY() == image.dotsPerMeterY() && e.Picture.colorSpace() == image.colorSpace() &&
        e.Picture.text() == image.text() && e.Picture == image)
      return e.Bytes;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // At 32 pictures the one encoded first goes, even if it was asked for a moment ago, which keeps
  // the list and its search short.
  if (recent.size() >= 32) recent.erase(recent.begin());
  recent.push_back({image, bytes});
  return bytes;
}

// The header symbol a header row shows in menus and lists: a manifold with four outlets.
const QImage& headerMenuPicture() {
  static const QImage picture = [] {
    QImage image(32, 32, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::blue, 2));
    p.drawLine(4, 10, 28, 10);
    for (int x : {7, 13, 19, 25}) p.drawLine(x, 10, x, 26);
    return image;
  }();
  return picture;
}

bool isFloatColumn(TField* f) { return f && (f->DataType() == ftFloat || f->DataType() == ftBCD); }
}  // namespace

// Writes the cell's place, pipes and labels to its row and marks the row dirty: the way back from
// loadCell and RefreshCellLabels. The result says whether the row was written, not whether the
// save that saveNow asks for succeeded.
bool TDrawingObject::StoreCell(TAA_CellObject* cell, bool saveNow) {
  TMemTable* t = document_->Items();
  if (!cell || !t || !t->Active()) return false;
  // A save works on these same rows, so a write that arrives during it is refused and reported
  // rather than mixed in.
  if (document_->Saving) {
    document_->treeError(QStringLiteral("A cell was written back while the items were being saved; refused"));
    return false;
  }
  bool stored = false;
  {
    // This block exists for its scope: the busy mark, the global lock and the position keeper all
    // end with it, before SaveItems is called below.
    TDrawingDocument::TBusyScope busy(document_.get());
    TGlobalLockGuard lock;
    TBookmarkKeeper keep(t);
    if (!document_->GotoBookmark(cell->Data.toInt(), true, false)) return false;
    t->Edit();
    t->FieldByName(QStringLiteral("FI_DIRTY"))->SetValue(1);
    t->FieldByName(QStringLiteral("DI_X"))->SetValue(cell->GridX());
    t->FieldByName(QStringLiteral("DI_Y"))->SetValue(cell->GridY());
    t->FieldByName(QStringLiteral("DI_LENGTH"))->SetValue(cell->ItemLength);
    t->FieldByName(QStringLiteral("DI_HEIGHT"))->SetValue(cell->ItemHeight);
    t->FieldByName(QStringLiteral("DI_TARGET"))->SetValue(cell->ContainerKind());
    const int kind = t->FieldByName("DI_TYPE")->AsInteger();
    if (document_->DrawingType == 1) {
      TDiDataCell text;
      text.ReadFromCell(cell);
      if (!LabelShownInView(document_->DrawingType, 9)) {
        // A view that hides the extra label keeps the flag the other views show it by.
        TDiDataCell stored;
        try {
          stored.ParseText(t->FieldByName(QStringLiteral("DI_DATAS"))->AsString());
          text.LabelVisible = stored.LabelVisible;
        } catch (const EConvertError&) {
          // Damaged pipes: the cell's pipes replace them, the label stays as the cell has it.
        }
      }
      t->FieldByName(QStringLiteral("DI_DATAS"))->SetValue(text.BuildText());
      if (TField* picture = t->FindField(QStringLiteral("DI_PICTURE"))) {
        // Only multikits and headers have their picture written. A unit's picture came from the
        // row and may have been shrunk for the cell, so the row's own is left as it is.
        if (kind == ikMultikit && !cell->GetPictureBitmap().isNull())
          picture->SetValue(pngBytes(cell->GetPictureBitmap()));
        else if (kind == ikHeader)
          picture->SetValue(pngBytes(headerMenuPicture()));
      }
    }
    // A parent of 0 or less means none and is stored as null, not as a number.
    t->FieldByName(QStringLiteral("DI_PARENT"))->SetValue(cell->Tag >= 1 ? QVariant(cell->Tag) : QVariant());
    for (int i = 0; i < LabelKindCount; ++i) {
      // The extra label has no columns; its text, place and flag went into DI_DATAS above.
      if (i == 9) continue;
      const QString column = LabelKinds()[i].Column;
      TAA_Label* label = cell->GetLabel(i);
      // A pipe's cell shows none of its texts: its length and height stay as the row has them.
      // A planned unit's reference keeps the horse power it was made with ("2.5"): its label only
      // shows it.
      if (i != 4 && i != 5 && i != 6 && kind != ikPipe && !(i == 0 && kind == ikVirtualIU)) {
        // The sizes do not reach this point: their labels may read in inches, while their columns
        // hold millimetres.
        const QString value = label->Value();
        // A label reading "__" is not taken as a value; the row keeps what it has.
        if (value != QLatin1String("__")) {
          TField* f = t->FieldByName(column);
          // A number column takes what the user typed when ParseTypedNumber can read it, and
          // otherwise falls back on the conversion that accepts a dot or a comma.
          double typed = 0;
          if (isFloatColumn(f))
            f->SetValue(ParseTypedNumber(value, &typed) ? typed : StrToFloatDotComma(value, true));
          else
            f->SetValue(value);
        }
      }
      t->FieldByName(column + "_X")->SetValue(label->XOffset);
      t->FieldByName(column + "_Y")->SetValue(label->YOffset);
      // A view that does not show a label has no say in its flag, so the row's is kept for the
      // views that do. In a drawing just built there is nothing to keep yet, and the flag starts
      // at 1.
      if (LabelShownInView(document_->DrawingType, i))
        t->FieldByName(column + "_VISIBLE")->SetValue(label->Visible ? 1 : 0);
      else if (document_->BuiltNow)
        t->FieldByName(column + "_VISIBLE")->SetValue(1);
    }
    // Only press-fitted drawings give the number a meaning the user can choose in the cell menu;
    // in the others the row's value stays.
    if (document_->PressFitted && (kind == ikMultikit || kind == ikHeader))
      t->FieldByName(QStringLiteral("DI_MULTIKIT"))->SetValue(cell->Multikit);
    t->Post();
    stored = true;
  }
  // Called after the block above has closed, so the save does not run inside this method's own
  // lock and busy mark.
  if (saveNow) document_->SaveItems();
  return stored;
}

// Writes the graphic objects back to the rows whose DI_ID equals their Identifier. Objects with an
// identifier of 0 or less, or without a row, are skipped. What is written depends on the drawing:
// lengths and heights for a split system's piping, places and comment boxes for the others.
void TDrawingObject::StoreGOPositions() {
  TMemTable* t = document_->Items();
  if (!goManager_ || !goPainter_ || !t || !t->Active()) return;
  if (document_->Saving) {
    document_->treeError(QStringLiteral("Object places were written back while the items were being saved; refused"));
    return;
  }
  TDrawingDocument::TBusyScope busy(document_.get());
  TGlobalLockGuard lock;
  TBookmarkKeeper keep(t);
  const QList<TGO*> objects = goManager_->Objects;
  auto isComment = [](const TGO* o) {
    const auto* e = dynamic_cast<const TGO_Entity*>(o);
    // Kind 19 is the comment box. It carries the same identifier as its unit, so the identifier
    // alone does not tell the two apart.
    return e && e->Kind == 19;
  };
  // The unit symbol of an identifier (never its comment box).
  auto unitOf = [&](int identifier) -> const TGO* {
    for (const TGO* o : objects)
      if (o->Identifier == identifier && !isComment(o)) return o;
    return nullptr;
  };
  // A split system's piping drawing shares its unit rows with the control-system drawing and
  // places its units by their ports: it keeps only its lengths and heights, and DI_DATAS3 stays
  // the control drawing's places and comment boxes.
  if (document_->DrawingType == 1 && document_->Bit8) {
    for (const TGO* o : objects) {
      const auto* e = dynamic_cast<const TGO_Entity*>(o);
      if (o->Identifier <= 0 || !e || isComment(o) || !t->Locate(QStringLiteral("DI_ID"), o->Identifier)) continue;
      t->Edit();
      t->FieldByName(QStringLiteral("FI_DIRTY"))->SetValue(1);
      // ValueB is the height and ValueA the length; UpdateEntityTexts is what brings new row
      // values to the object.
      t->FieldByName(QStringLiteral("DI_PIPING_HEIGHT"))->SetValue(static_cast<double>(e->ValueB));
      t->FieldByName(QStringLiteral("DI_PIPING_LENGTH"))->SetValue(static_cast<double>(e->ValueA));
      t->Post();
    }
    return;
  }
  // Units first, then comment boxes: a comment adds its block to what its unit wrote.
  for (int pass = 0; pass < 2; ++pass)
    for (const TGO* o : objects) {
      if (o->Identifier <= 0 || isComment(o) != (pass == 1)) continue;
      // A comment box starts again from its unit's place entries, so that writing the row a second
      // time does not lose them. With no unit drawn, it starts from an empty text.
      const TGO* unit = pass == 0 ? o : unitOf(o->Identifier);
      QString text = unit ? PlaceEntries(unit->Index, unit->X, unit->Y) : QString();
      if (!t->Locate(QStringLiteral("DI_ID"), o->Identifier)) continue;
      t->Edit();
      t->FieldByName(QStringLiteral("FI_DIRTY"))->SetValue(1);
      // The field is replaced as a whole, so the connection number has to be fetched from the old
      // text and added again or it would be lost.
      const QString current = t->FieldByName(QStringLiteral("DI_DATAS3"))->AsString();
      const QString connection = GetTaggedValue(current, QStringLiteral("#CON_NB"));
      if (!connection.isEmpty()) text += TaggedEntry(QStringLiteral("#CON_NB"), connection);
      if (pass == 1 && !current.contains(QLatin1String("#COMMENT"))) {
        const auto* box = static_cast<const TGO_Entity*>(o);
        text += CommentEntries(box->X, box->Y, box->Visible, box->Text1);
      }
      t->FieldByName(QStringLiteral("DI_DATAS3"))->SetValue(text);
      t->Post();
    }
}

// Puts the container, the grid place and the parent of the cells back to what their rows say,
// dropping changes made on the canvas alone. It neither reloads pipes nor lays anything out.
void TDrawingObject::RestoreCellPlaces() {
  TMemTable* t = document_->Items();
  if (!t || !t->Active() || !drawingManager_) return;
  TBookmarkKeeper keep(t);
  for (t->First(); !t->Eof(); t->Next()) {
    const int bookmark = t->FieldByName(QStringLiteral("FI_BOOKMARK"))->AsInteger();
    // Numbers up to 10 belong to the palette templates, whose Data is their kind; looking one up
    // here could find a template instead of an item.
    if (bookmark <= 10) continue;
    TAA_CellObject* cell = CellOfRow(bookmark);
    if (!cell) continue;
    cell->SetContainerKind(static_cast<quint8>(t->FieldByName(QStringLiteral("DI_TARGET"))->AsInteger()));
    cell->SetGridX(t->FieldByName(QStringLiteral("DI_X"))->AsInteger());
    cell->SetGridY(t->FieldByName(QStringLiteral("DI_Y"))->AsInteger());
    cell->Tag = t->FieldByName(QStringLiteral("DI_PARENT"))->AsInteger();
  }
}

// ---------------------------------------------------------------- moves

namespace {
// A drop target from a canvas cell: an item's bookmark, a template's kind, or a free place.
std::optional<TDropTarget> dropTargetOf(TAA_CellObject* target) {
  // Only places on the sheet can take a drop; the palette bar and a null cell give no target.
  if (!target || target->ContainerKind() != 2) return std::nullopt;
  TDropTarget t;
  // Bookmark 0 stands for a free place, told from an item by its cell having no Data.
  t.Bookmark = target->Data.isValid() ? target->Data.toInt() : 0;
  t.X = target->GridX();
  t.Y = target->GridY();
  return t;
}
}  // namespace

// Turns the two cells into a bookmark and a target and leaves the rules to the document; a missing
// cell or a target off the sheet is refused.
bool TDrawingObject::CanAcceptDrop(TAA_CellObject* dragged, TAA_CellObject* target) {
  const std::optional<TDropTarget> t = dropTargetOf(target);
  return dragged && t && document_->CanAcceptDrop(dragged->Data.toInt(), *t);
}

// Lets the document move the items, then brings the cells it reports up to date. False means
// nothing changed. Labels go back to their default places only for the dragged item, an exchanged
// target and a cell whose outputs turned; the other moved cells keep theirs.
bool TDrawingObject::DropCell(TAA_CellObject* dragged, TAA_CellObject* target) {
  const std::optional<TDropTarget> t = dropTargetOf(target);
  if (!dragged || !t) return false;
  const int key = dragged->Data.toInt();
  // Only an exchange resets the target's labels: the outdoor unit dropped onto an item moves the
  // whole drawing and leaves that item's labels where the user put them.
  const bool exchange = DropExchanges(document_->MoveSheet(), key, *t);
  if (sheet_) sheet_->PaintLocked = true;
  // Runs on every way out, the early return for a refused drop included, so the sheet cannot stay
  // locked.
  const auto repaint = qScopeGuard([this] {
    if (!sheet_) return;
    sheet_->PaintLocked = false;
    sheet_->update();
  });
  // Whether the drop is an exchange had to be asked before this call, which changes the
  // arrangement that question is judged by.
  const QList<int> changed = document_->DropItem(key, *t);
  MenuCell = nullptr;
  if (changed.isEmpty()) return false;
  QList<int> reset{key};
  if (exchange) reset << t->Bookmark;
  // The parent whose pipe turned.
  TMemTable* items = document_->Items();
  for (int b : changed) {
    if (reset.contains(b)) continue;
    TBookmarkKeeper keep(items);
    if (!document_->GotoBookmark(b, true, false)) continue;
    TAA_CellObject* cell = CellOfRow(b);
    TDiDataCell text;
    try {
      text.ParseText(items->FieldByName(QStringLiteral("DI_DATAS"))->AsString());
    } catch (const EConvertError&) {
      // A row whose text cannot be read keeps its cell as drawn.
    }
    // The row already has the new outputs while the cell still has those it was drawn with; a
    // difference marks a cell whose pipe turned. This works only before RefreshMovedCells, which
    // loads the new pipes into the cells.
    if (cell && (text.OutputPipes.to_ulong() & 0x1E) != cell->OutputPipes()) reset << b;
  }
  RefreshMovedCells(changed, reset);
  return true;
}

// Copies the new places and pipes from the rows into the cells. Cells listed in resetLabels also
// get a new symbol and default label places, which are posted to their rows; the others are only
// laid out, so their labels stay where the user put them.
void TDrawingObject::RefreshMovedCells(const QList<int>& bookmarks, const QList<int>& resetLabels) {
  TMemTable* t = document_->Items();
  if (!t || !t->Active()) return;
  TBookmarkKeeper keep(t);
  for (int b : bookmarks) {
    TAA_CellObject* cell = CellOfRow(b);
    if (!cell || !document_->GotoBookmark(b, true, false)) continue;
    cell->SetContainerKind(static_cast<quint8>(t->FieldByName("DI_TARGET")->AsInteger()));
    cell->SetGridX(t->FieldByName("DI_X")->AsInteger());
    cell->SetGridY(t->FieldByName("DI_Y")->AsInteger());
    loadCell(cell);
    const int kind = t->FieldByName("DI_TYPE")->AsInteger();
    if (!resetLabels.contains(b)) {
      if (drawingManager_ && sheet_ && cell->ContainerKind() == 2) drawingManager_->LayoutCell(sheet_, cell, false);
      continue;
    }
    // Units and change-over boxes keep their pictures; the others draw their glyph anew.
    if (kind != ikChBox && kind != ikOutdoorUnit && kind != ikIndoorUnit && kind != ikCentralStation)
      SetCellGlyph(cell, kind);
    RefreshCellLabels(cell, kind, true, cell->ContainerKind());
  }
}

// ---------------------------------------------------------------- the cell menu

const TCellMenuItem* TCellMenuItem::Find(const QString& name) const {
  // Looks at the entry itself, then through its sub-entries in order and in depth. The pointer
  // leads into this tree and holds only while the Items lists are unchanged.
  if (Name == name) return this;
  for (const TCellMenuItem& i : Items)
    if (const TCellMenuItem* found = i.Find(name)) return found;
  return nullptr;
}

bool TDrawingObject::CanJoinBranch(TAA_CellObject* cell, int maxMultikits, int maxBranches) {
  return cell && document_->CanJoinBranch(cell->Data.toInt(), maxMultikits, maxBranches);
}

bool TDrawingObject::LabelHasValue(TAA_CellObject* cell, int index) const {
  const TAA_Label* label = cell && index >= 0 && index < LabelKindCount ? cell->Label(index) : nullptr;
  return label && !label->Value().isEmpty();
}

namespace {
// A place off the sheet counts as taken, and so does any place when there is no sheet. The cell
// asking is passed over, so it does not block its own place.
bool placeFree(const TAA_DrawingContainer* sheet, int x, int y, const TAA_CellObject* self) {
  if (!sheet || x < 0 || y < 0 || x >= sheet->XCellsCount() || y >= sheet->YCellsCount()) return false;
  for (const TAA_CellObject* c : sheet->Cells())
    if (c != self && c->GridX() == x && c->GridY() == y) return false;
  return true;
}
}  // namespace

// Gives 0 to 4: the neighbouring places on the sheet that hold no cell. BuildCellMenu compares it
// with the outlets a multikit needs.
int TDrawingObject::CountFreeNeighbours(TAA_CellObject* cell) const {
  if (!cell) return 0;
  int n = 0;
  for (int d = 1; d <= 4; ++d) {
    const QPoint s = DirectionStep(d);
    if (placeFree(sheet_, cell->GridX() + s.x(), cell->GridY() + s.y(), cell)) ++n;
  }
  return n;
}

// Direction 0 and anything above 4 name no neighbour and are refused. From the way the forms below
// use them, 1 is up, 2 right, 3 down and 4 left.
bool TDrawingObject::CanAddPipeFromCell(int direction, TAA_CellObject* cell) const {
  if (!cell || direction < 1 || direction > 4) return false;
  const QPoint s = DirectionStep(direction);
  return placeFree(sheet_, cell->GridX() + s.x(), cell->GridY() + s.y(), cell);
}

// Adds the multikit, header and pipe submenus to PopupMenu, from which BuildContextMenu then picks
// by name. A header code, given for an item below a header, leaves the first two out; inHeader
// narrows the pipes to the horizontal one.
void TDrawingObject::BuildCellMenu(TAA_CellObject* cell, const QString& headerCode, bool inHeader) {
  if (!cell) return;
  TDataModule_Reference* reference = DataModule_Reference;
  // C: the change-over box above the cell.
  const QString boxCode = document_->GetRelatedCode(cell->Data.toInt(), ikChBox);
  // The two hooks, when set, take precedence over the identification data and the manager. The
  // results are used only to decide whether one press-fitted entry is enabled.
  const QString company = CompanyCountryCode ? CompanyCountryCode()
                          : DataModule_Identification && DataModule_Identification->IBQuery_Company &&
                                  DataModule_Identification->IBQuery_Company->Active()
                              ? DataModule_Identification->IBQuery_Company->FieldByName(QStringLiteral("CU_CODE"))
                                    ->AsString()
                              : QString();
  const QString language = LanguageCode ? LanguageCode() : Manager ? Manager->LanguageCode : QString();
  auto menuData = [](const QString& value, int bookmark = 0) {
    TMenuData d = NewMenuData();
    d.Value = value;
    d.Bookmark = bookmark;
    return d;
  };

  if (headerCode.isEmpty()) {
    TCellMenuItem kit;
    kit.Data = menuData(QStringLiteral("2"));
    kit.Caption = ItemKinds()[ikMultikit].Caption;
    kit.Image = 1;
    // On a press-fitted cell that already shows a multikit, the entry becomes a choice of its
    // make. The entry's number is the value of the cell's Multikit, so the one in use is disabled.
    if (document_->PressFitted && cell->BranchGlyph != 0) {
      kit.Name = QStringLiteral("MNU_MO_2");
      kit.Enabled = true;
      const QString captions[3] = {QStringLiteral("LOKTUBE YT"), QStringLiteral("LOKTUBE YP"), kit.Caption};
      for (int n = 0; n < 3; ++n) {
        TCellMenuItem sub;
        sub.Name = QStringLiteral("MNU_MK__") + QString::number(n);
        sub.Caption = captions[n];
        sub.Data = menuData(QString::number(n));
        sub.Clickable = true;
        sub.Enabled = n != cell->Multikit &&
                      !(n == 1 && language == QLatin1String("DE") && company == QLatin1String("Germany"));
        kit.Items << sub;
      }
    } else {
      kit.Name = QStringLiteral("MNU_MK_");
      kit.Clickable = true;
      const bool kits = reference && reference->kbmMemTable_MK && reference->kbmMemTable_MK->Active() &&
                        !reference->kbmMemTable_MK->IsEmpty();
      // One connection is taken by the pipe coming in, so the others need free neighbours: a kit
      // with three connections asks for two.
      kit.Enabled = kits && CountFreeNeighbours(cell) >= ItemKinds()[ikMultikit].PipeConnections - 1;
    }
    PopupMenu << kit;

    if (document_->UseHeaders) {
      TCellMenuItem header;
      header.Name = QStringLiteral("MNU_MO_3");
      header.Data = menuData(QStringLiteral("3"));
      header.Caption = ItemKinds()[ikHeader].Caption;
      header.Image = 2;
      header.Enabled = false;
      // As with the multikit, a press-fitted header already in place offers its two makes;
      // otherwise the models come from the catalogue, and the entry stays disabled when none fits.
      if (document_->PressFitted && cell->HeaderGlyph != 0) {
        header.Enabled = true;
        const QString captions[2] = {QStringLiteral("LOKTUBE"), header.Caption};
        for (int n = 0; n < 2; ++n) {
          TCellMenuItem sub;
          sub.Name = QStringLiteral("MNU_CO__") + QString::number(n);
          sub.Caption = captions[n];
          sub.Data = menuData(QString::number(n));
          sub.Clickable = true;
          sub.Enabled = n != cell->Multikit;
          header.Items << sub;
        }
      } else if (reference && reference->MemT_Section_And_Multikit_Diameter &&
                 reference->MemT_Section_And_Multikit_Diameter->Active()) {
        TMemTable* d = reference->MemT_Section_And_Multikit_Diameter;
        TMemTable* headers = reference->kbmMemTable_Header;
        TBookmarkKeeper keep(d);
        QStringList captions;
        const QString pipesText = DrawingText("_Text_Pipes", "Pipes");
        for (d->First(); !d->Eof(); d->Next()) {
          if (d->FieldByName("MD_HEADER")->AsInteger() != 1) continue;
          // Below a change-over box the box decides which models fit; elsewhere the outdoor unit
          // and the drawing's number of pipes do.
          const bool matches = !boxCode.isEmpty()
                                   ? d->FieldByName(QStringLiteral("CH_CODE"))->AsString() == boxCode
                                   : d->FieldByName(QStringLiteral("OU_CODE"))->AsString() == document_->OutdoorUnitCode &&
                                         d->FieldByName("MD_NB_PIPES")->AsInteger() == document_->PipeCount;
          if (!matches) continue;
          const QString kitCode = d->FieldByName(QStringLiteral("MK_CODE"))->AsString();
          if (!headers || !headers->Active() || !headers->Locate(QStringLiteral("MK_CODE"), kitCode)) continue;
          // The same limit as in BuildPipingCells: above four outputs there is no press-fitted
          // header, so the model is not offered.
          if (document_->PressFitted && headers->FieldByName("MK_NUMBER_OF_OUT_PIPE")->AsInteger() > 4) continue;
          const QString caption = d->FieldByName(QStringLiteral("MD_NB_PIPES"))->AsString() + QLatin1Char(' ') + pipesText +
                                  QStringLiteral(" : ") + headers->FieldByName(QStringLiteral("MK_REFERENCE"))->AsString();
          // Two catalogue rows can read the same to the user; the first is offered and the rest
          // are dropped. The names count the captions taken, from 1.
          if (captions.contains(caption)) continue;
          captions << caption;
          TCellMenuItem sub;
          sub.Name = QStringLiteral("MNU_CO__") + QString::number(captions.size());
          sub.Caption = caption;
          // The bookmark of the section row goes along with the code, so the row chosen can be
          // found again.
          sub.Data = menuData(kitCode, d->Bookmark().toInt());
          sub.Clickable = true;
          header.Items << sub;
        }
        header.Enabled = !header.Items.isEmpty();
      }
      PopupMenu << header;
    }
  }

  TCellMenuItem pipe;
  pipe.Name = QStringLiteral("MNU_PP_1");
  pipe.Data = menuData(QStringLiteral("1"));
  pipe.Caption = ItemKinds()[ikPipe].Caption;
  pipe.Image = 4;
  pipe.Enabled = false;
  const int in = cell->InputPipe();
  const TPipeSet out = cell->OutputPipes();
  auto has = [out](int d) { return (out & PipeBit(d)) != 0; };
  const int x = cell->GridX(), y = cell->GridY();
  const int w = sheet_ ? sheet_->XCellsCount() : 0, r = sheet_ ? sheet_->YCellsCount() : 0;
  // Forms 4 and 5 are the straight pipes, upright and level; 6 to 9 are the four bends. A form
  // fits when the cell's input is one of its two ends, and the direction found is the other end.
  // Input 4 gives form 5 the direction 2; input 1 gives form 7 the direction 2 unless outlet 4 is
  // in use.
  for (int form = 4; form <= 9; ++form) {
    if (inHeader && form != 5) continue;
    int direction = 0;
    switch (form) {
      case 4:
        if ((in == 1 || in == 3) && y >= 0 && y < r) direction = OppositeDirection(in);
        break;
      case 5:
        if ((in == 2 || in == 4) && x >= 1 && x < w - 1) direction = OppositeDirection(in);
        break;
      case 6:
        if (x >= 1 && y >= 1) direction = in == 1 && !has(2) ? 4 : in == 4 && !has(3) ? 1 : 0;
        break;
      case 7:
        if (y >= 1 && x < w) direction = in == 1 && !has(4) ? 2 : in == 2 && !has(3) ? 1 : 0;
        break;
      case 8:
        if (x >= 1 && y < r - 1) direction = in == 3 && !has(2) ? 4 : in == 4 && !has(1) ? 3 : 0;
        break;
      case 9:
        if (y < r - 1 && x < w - 1) direction = in == 2 && !has(1) ? 3 : in == 3 && !has(4) ? 2 : 0;
        break;
      default: break;
    }
    // Zero means the form does not suit this input. A form that suits is still left out when the
    // place it leads to is taken or off the sheet.
    if (direction == 0 || !CanAddPipeFromCell(direction, cell)) continue;
    pipe.Enabled = true;
    TCellMenuItem sub;
    sub.Name = QStringLiteral("MNU_PP_1_") + QString::number(form);
    sub.Image = form;
    sub.Data = menuData(QString::number(direction));
    sub.Clickable = true;
    pipe.Items << sub;
  }
  PopupMenu << pipe;
}

namespace {
// The number of pipes of the header model above an item, as the catalogue's section row of the
// model gives it (under a change-over box the box's row, else the outdoor unit's); the model's
// code when there is no such row.
QString headerPipesText(const QString& headerCode, const QString& boxCode, const QString& outdoorUnit) {
  TMemTable* d = DataModule_Reference ? DataModule_Reference->MemT_Section_And_Multikit_Diameter : nullptr;
  if (headerCode.isEmpty() || !d || !d->Active()) return headerCode;
  const QVariant pipes =
      boxCode.isEmpty()
          ? d->Lookup(QStringLiteral("MD_HEADER;OU_CODE;MK_CODE"), QVariantList{1, outdoorUnit, headerCode},
                      QStringLiteral("MD_NB_PIPES"))
          : d->Lookup(QStringLiteral("MD_HEADER;CH_CODE;MK_CODE"), QVariantList{1, boxCode, headerCode},
                      QStringLiteral("MD_NB_PIPES"));
  return pipes.isValid() && !pipes.isNull() ? pipes.toString() : headerCode;
}

QString twoLines(TAA_CellObject* cell) {
  const QString first = cell->GetLabel(0)->Value().trimmed(), second = cell->GetLabel(1)->Value().trimmed();
  return second.isEmpty() ? first : first + QLatin1Char('\n') + second;
}
}  // namespace

// Fills PopupMenu with what can be done with the cell: its label switches, removal, and the items
// allowed under the node above it. It stays empty for a palette template, a read-only or busy
// document, or an item the move sheet does not know.
void TDrawingObject::BuildContextMenu(TAA_CellObject* cell) {
  PopupMenu.clear();
  TDrawingDocument& doc = *document_;
  if (!cell || doc.ReadOnly || doc.IsBusy(false) || cell->Data.toInt() <= 10) return;
  const int data = cell->Data.toInt();
  // Taken once, so that all the questions below are answered from the same arrangement of items.
  const TMoveSheet sheet = doc.MoveSheet();
  const TMoveItem* item = sheet.Item(data);
  if (!item) return;
  const int kind = item->Kind;
  const bool inChain = IsInHeaderChain(sheet, data);
  const int headerAbove = HeaderAbove(sheet, data);
  const bool packaged = sheet.Packaged;
  auto entry = [](const QString& name, const QString& caption, int image, int number) {
    TCellMenuItem i;
    i.Name = name;
    i.Caption = caption;
    i.Image = image;
    i.Clickable = true;
    i.Data.Number = number;
    return i;
  };
  if ((kind == ikMultikit || kind == ikHeader || kind == ikChBox || kind == ikOutdoorUnit || kind == ikIndoorUnit) &&
      !inChain) {
    TCellMenuItem own = entry(QStringLiteral("MNU_ITM"), twoLines(cell), -1, data);
    own.Clickable = false;
    own.OwnerDrawn = true;
    own.Picture = cell->GetPictureBitmap();
    for (int i = 0; i < LabelKindCount; ++i) {
      if (!LabelShownInView(doc.DrawingType, i) || !LabelShownForItem(kind, i)) continue;
      // Label 11 can be switched off here but not on: it is offered only while it shows.
      if (i == 11 && !cell->GetLabel(11)->Visible) continue;
      TCellMenuItem toggle = entry(QStringLiteral("IDX_LBL") + QString::number(i), LabelKinds()[i].MenuCaption, -1, data);
      toggle.Data.Value = QString::number(i);
      toggle.Checkable = true;
      toggle.Checked = cell->GetLabel(i)->Visible;
      own.Items << toggle;
    }
    PopupMenu << own;
  }
  // The other drawing types offer the label switches and nothing else.
  if (doc.DrawingType != 1) return;
  // The pipe, multikit and header submenus, kept to be offered in their kinds' order below.
  QList<TCellMenuItem> saved = PopupMenu;
  PopupMenu.clear();
  BuildCellMenu(cell, headerAbove ? sheet.Item(headerAbove)->Code : QString(), inChain);
  const QList<TCellMenuItem> forms = PopupMenu;
  // BuildCellMenu adds to PopupMenu itself, so the entries made so far were set aside and now come
  // back; its own are kept in forms.
  PopupMenu = saved;
  auto form = [&](const QString& prefix) -> std::optional<TCellMenuItem> {
    for (const TCellMenuItem& f : forms)
      if (f.Name.startsWith(prefix)) return f;
    return std::nullopt;
  };
  // A header below another is part of its chain and cannot be removed by itself. On a packaged
  // line, pipes alone can be removed.
  const bool chainHeader = kind == ikHeader && headerAbove != 0;
  if (kind != ikQMark && kind != ikOutdoorUnit && kind != ikNone && !chainHeader && (!packaged || kind == ikPipe))
    PopupMenu << entry(QStringLiteral("MNU_DEL"), DrawingText("_LibDeleteCaption", "Remove"), 0, data);

  // The search starts at the parent, so a clicked multikit or box does not count as its own node.
  // Without a node above there is nothing to add to, and the menu ends here.
  const TMoveItem* node = nullptr;
  for (const TMoveItem* a = sheet.ParentOf(item); a && !node; a = sheet.ParentOf(a))
    if (a->Kind == ikMultikit || a->Kind == ikHeader || a->Kind == ikChBox || a->Kind == ikOutdoorUnit) node = a;
  if (!node) return;
  const TItemKindSet children = AllowedChildrenOf(node->Kind);
  const TMoveItem* box = nullptr;
  for (const TMoveItem* a = sheet.ParentOf(item); a && !box; a = sheet.ParentOf(a))
    if (a->Kind == ikChBox) box = a;
  const QString lines = doc.TechnologyCategory;
  const bool noStopperLines = lines == QLatin1String("WMB") || IsPackagedLine(lines, false);
  // The units of the palette bar that may go here: in the box's group, within the header's room
  // (which these lines' headers do not limit).
  const qint64 headerCapacity = headerAbove ? GetHeaderRemainingCapacity(sheet, data, false) : -1;
  const bool unlimitedHeaders =
      lines == QLatin1String("KELDA_VRF") || (lines == QLatin1String("WMB_VRF") && doc.UseHeaders);
  const qint64 capacity = unlimitedHeaders ? -1 : headerCapacity;
  auto unitsFor = [&](int group) {
    QList<TCellMenuItem> units;
    // Capacities are in ten-thousandths of a horse power, 2.5 being 25000, so 0 or 1 left means
    // full. The 1 added in the comparison below allows for rounding.
    if (inChain || (capacity >= 0 && capacity <= 1)) return units;
    for (const TMoveItem& u : sheet.Items) {
      // Target 1 is the palette bar: only units not yet placed on the sheet are offered.
      if (u.Kind != ikIndoorUnit || u.Target != 1) continue;
      if (capacity >= 0 && u.Horsepower > capacity + 1) continue;
      // Outside a box the group asked for is -1, which takes the units with no group; under a box
      // only units of the same group are taken.
      if (!((u.ChBoxGroup < 1 && group < 0) || u.ChBoxGroup == group)) continue;
      TAA_CellObject* c = CellOfRow(u.Bookmark);
      TCellMenuItem e = entry(QStringLiteral("MNU_IU_") + QString::number(u.LineId), c ? twoLines(c) : u.Code, -1, u.Bookmark);
      e.OwnerDrawn = true;
      if (c) e.Picture = c->GetPictureBitmap();
      units << e;
    }
    return units;
  };
  // Kinds are gone through by number, which fixes the order of the menu whatever order the entries
  // were built in.
  for (int c = 0; c <= 10; ++c) {
    if (!(children & KindBit(c))) continue;
    if (c == ikPipe) {
      if (auto f = form(QStringLiteral("MNU_PP_"))) PopupMenu << *f;
    } else if (c == ikMultikit && !packaged) {
      // The multikit entry has one of two names, depending on whether BuildCellMenu made it a
      // plain entry or a choice of press-fitted makes.
      if (auto f = form(QStringLiteral("MNU_MK_")); f)
        PopupMenu << *f;
      else if (auto g = form(QStringLiteral("MNU_MO_2")))
        PopupMenu << *g;
    } else if (c == ikHeader && !packaged && doc.UseHeaders && !headerAbove) {
      if (auto f = form(QStringLiteral("MNU_MO_3"))) PopupMenu << *f;
    } else if (c == ikChBox && !packaged && lines != QLatin1String("WMB") && !box && !inChain &&
               (!headerAbove || (!IsInHeaderChain(sheet, headerAbove) &&
                                 headerPipesText(sheet.Item(headerAbove)->Code, box ? box->Code : QString(),
                                                 doc.OutdoorUnitCode) == QLatin1String("3")))) {
      // Reached only with no box above. Under a header, it must also have three pipes and stand
      // outside a chain.
      TCellMenuItem boxes = entry(QStringLiteral("MNU_MO_4"), ItemKinds()[ikChBox].Caption, 11, 0);
      boxes.Clickable = false;
      for (const TMoveItem& b : sheet.Items) {
        if (b.Kind != ikChBox || b.Target != 1) continue;
        TAA_CellObject* bc = CellOfRow(b.Bookmark);
        TCellMenuItem e = entry(QStringLiteral("MNU_CH_") + QString::number(b.LineId), bc ? twoLines(bc) : b.Code, -1,
                                b.Bookmark);
        e.OwnerDrawn = true;
        if (bc) e.Picture = bc->GetPictureBitmap();
        // The units that may go under the box are shown with it (the entry itself places the box).
        for (const TCellMenuItem& u : unitsFor(b.ChBoxGroup)) e.Units << TCellMenuUnit{u.Caption, u.Picture};
        boxes.Items << e;
      }
      if (!boxes.Items.isEmpty()) PopupMenu << boxes;
    } else if (c == ikIndoorUnit && !packaged) {
      TCellMenuItem units = entry(QStringLiteral("MNU_MO_6"), ItemKinds()[ikIndoorUnit].Caption, 10, 0);
      units.Clickable = false;
      // A submenu with nothing to offer is left out rather than shown empty, as for the boxes
      // above.
      units.Items = unitsFor(box ? box->ChBoxGroup : -1);
      if (!units.Items.isEmpty()) PopupMenu << units;
    } else if (c == ikStopper && !noStopperLines && !inChain) {
      PopupMenu << entry(QStringLiteral("MNU_STO"), ItemKinds()[ikStopper].Caption, 3, data);
    } else if (c == ikVirtualIU && !noStopperLines && !inChain &&
               !(doc.UseHeaders && (lines == QLatin1String("WMB_VRF") || lines == QLatin1String("KELDA_VRF")))) {
      TCellMenuItem planned = plannedUnitMenu(sheet, headerCapacity);
      if (!planned.Items.isEmpty()) PopupMenu << planned;
    }
  }
}

// Offers planned units by horse power and, under each, by model. A power appears only if it fits
// both what the outdoor unit has left and the room of the header above. The result has no Items
// when nothing can be added, and the caller leaves it out then.
TCellMenuItem TDrawingObject::plannedUnitMenu(const TMoveSheet& sheet, qint64 headerCapacity) const {
  TCellMenuItem menu;
  menu.Name = QStringLiteral("MNU_VIU");
  menu.Caption = ItemKinds()[ikVirtualIU].Caption;
  menu.Image = 12;
  menu.Data.Value = QString::number(ikVirtualIU);
  TDrawingDocument& doc = *document_;
  qint64 plannedHorsepower = 0;
  int units = 0;
  CountIndoorUnits(sheet, plannedHorsepower, units);
  if (units >= doc.MaxIndoorUnits) return menu;
  // With 10 horse power available and 7.5 planned, 100000 - 75000 leaves 25000: a unit of 2.5
  // still fits and one of 2.8, at 28000, does not. An overbooked drawing counts as having 0 left.
  const qint64 remaining = std::max<qint64>(0, RoundHalfEven(doc.AvailableHorsePower * 10000) - plannedHorsepower);
  TMemTable* powers = DataModule_Reference ? DataModule_Reference->kbmMemTable_IU_Available_HP : nullptr;
  TMemTable* types = DataModule_Reference ? DataModule_Reference->kbmMemTable_IU_Type : nullptr;
  if (!powers || !powers->Active()) return menu;
  TBookmarkKeeper keep(powers);
  TBookmarkKeeper keepTypes(types);
  for (powers->First(); !powers->Eof(); powers->Next()) {
    const double hp = powers->FieldByName(QStringLiteral("HP"))->AsFloat();
    const qint64 h = RoundHalfEven(hp * 10000);
    if (h > remaining + 1 || (headerCapacity >= 0 && h > headerCapacity)) continue;
    // Names and values carry hundredths as whole numbers, 2.5 becoming "250", so no decimal
    // separator gets into them.
    const QString hundredths = QString::number(RoundHalfEven(hp * 100));
    TCellMenuItem power;
    power.Name = QStringLiteral("MNU_VIU_") + hundredths;
    power.Caption = FormatFloat(QStringLiteral("#0.0"), hp) + QLatin1Char(' ') + DrawingText("_HorsePowerUnit", "HP");
    power.Data.Value = hundredths;
    for (const TPlannedUnitModel& model : DrawingGroupingSource::PlannedUnitModels(doc.TechnologyCategory, hp)) {
      TCellMenuItem type;
      type.Name = power.Name + QLatin1Char('_') + model.TypeCode;
      type.Caption = model.TypeCode;
      type.Data.Value = hundredths;
      type.Clickable = true;
      type.OwnerDrawn = type.PlannedUnit = true;
      // A model the type table does not know is still offered, by its code alone and without a
      // picture.
      if (types && types->Active() && types->Locate(QStringLiteral("IT_CODE"), model.TypeCode)) {
        type.Data.Bookmark = types->Bookmark().toInt();
        const QString name = types->FieldByName(QStringLiteral("IT_SHORT_NAME"))->AsString().trimmed();
        if (!name.isEmpty()) type.Caption += QLatin1Char('\n') + name;
        type.Picture = QImage::fromData(types->FieldByName(QStringLiteral("IT_PICTURE"))->AsBytes());
      }
      power.Items << type;
    }
    if (!power.Items.isEmpty()) menu.Items << power;
  }
  return menu;
}

// ---------------------------------------------------------------- zoom, labels, rendering

double TDrawingObject::Zoom() const { return drawingManager_ ? drawingManager_->Zoom() : 1.0; }

// Returns whether the zoom changed; the same value lays nothing out, even when apply is set. With
// apply off, the sheet keeps its size until ApplyZoom is called.
bool TDrawingObject::SetZoom(double zoom, bool apply, bool clamp) {
  if (clamp) zoom = ClampZoom(zoom);
  if (!drawingManager_ || zoom == drawingManager_->Zoom()) return false;
  drawingManager_->SetZoom(zoom);
  if (apply) ApplyZoom();
  return true;
}

// Resizes the sheet from its size at zoom 1, not from its present size, so rounding does not build
// up over many changes. The labels come last, as they are measured at the new zoom.
void TDrawingObject::ApplyZoom() {
  if (!drawingManager_) return;
  const double zoom = drawingManager_->Zoom();
  if (sheet_) {
    sheet_->HMargin = sheet_->VMargin = 0;
    sheet_->resize(static_cast<int>(RoundHalfEven(zoom * SheetWidth)), static_cast<int>(RoundHalfEven(zoom * SheetHeight)));
  }
  drawingManager_->SetZoom(zoom);
  LayoutLabels();
}

// Text widths do not follow the zoom exactly, so the labels that stand behind another are placed
// anew: 3 after 2, 6 after 5, then 4 after 6. Label 4 must come last, since it builds on the new
// offset of 6.
void TDrawingObject::LayoutLabels() {
  if (!drawingManager_) return;
  const double zoom = drawingManager_->Zoom() > 0 ? drawingManager_->Zoom() : 1.0;
  drawingManager_->PipeWidth = PipeWidthForZoom(zoom);
  for (int c = 0; c < drawingManager_->GetCellCount(); ++c) {
    TAA_CellObject* cell = drawingManager_->GetCell(c);
    auto after = [&](int base) {
      TAA_Label* b = cell->GetLabel(base);
      b->AdjustBounds();
      return OffsetAfter(b->XOffset, b->Width(), !b->Value().isEmpty(), zoom);
    };
    cell->GetLabel(3)->XOffset = after(2);
    cell->GetLabel(6)->XOffset = after(5);
    cell->GetLabel(4)->XOffset = after(6);
  }
  drawingManager_->Relayout(true);
}

// The area taken by the sheet's cells, either in grid units at zoom 1 or in pixels at the current
// zoom. With no cell on the sheet, left and top stay at 1000000 and right and bottom at 0, which
// RenderBitmap tests for.
QRect TDrawingObject::GetDrawingExtent(bool gridUnits) const {
  int left = 1000000, top = 1000000, right = 0, bottom = 0;
  if (sheet_)
    for (const TAA_CellObject* cell : sheet_->Cells()) {
      if (cell->ContainerKind() != 2) continue;
      if (gridUnits) {
        // A cell is 150 x 112 here: one at column 2, row 3 spans 300 to 450 across and 336 to 448
        // down.
        left = std::min(left, cell->GridX() * 150);
        top = std::min(top, cell->GridY() * 112);
        right = std::max(right, cell->GridX() * 150 + 150);
        bottom = std::max(bottom, cell->GridY() * 112 + 112);
        continue;
      }
      const QRect r = cell->Bounds();
      left = std::min(left, r.left());
      top = std::min(top, r.top());
      // Counts a further cell width to the right, where the sheet has room for it: a cell from 300
      // to 450 gives 600. The next line does the same downwards.
      if (r.left() + 2 * r.width() <= sheet_->width()) right = std::max(right, r.left() + 2 * r.width());
      if (r.top() + 2 * r.height() <= sheet_->height()) bottom = std::max(bottom, r.top() + 2 * r.height());
    }
  // Built from two points so that right() and bottom() give back these very numbers; width() and
  // height() would be one larger than the difference.
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Paints the sheet into a picture at the given scale. The live sheet is used for it, so its zoom,
// grid, margin, brush and lock are changed for the time and put back by the guards. With
// restoreZoom off, the sheet stays at the given scale. Without a sheet or cells, an empty image
// comes back.
QImage TDrawingObject::RenderBitmap(bool restoreZoom, const QColor& background, double scale) {
  if (!sheet_ || !drawingManager_) return QImage();
  const double previous = restoreZoom ? Zoom() : 1.0;
  const bool grid = sheet_->ShowGrid(), margin = sheet_->ShowMargin();
  const QColor brush = sheet_->BrushColor;
  // Set up before the first change, so the early return for an empty drawing restores the sheet
  // too. The zoom comes last, when the grid and margin are back.
  const auto restore = qScopeGuard([&] {
    sheet_->BrushColor = brush;
    sheet_->SetShowMargin(margin);
    sheet_->SetShowGrid(grid);
    if (restoreZoom) {
      SetZoom(previous, true, false);
      ApplyZoom();
    }
  });
  SetZoom(scale, true, false);
  // SetZoom does nothing when the sheet is already at this scale, so the layout is done here in
  // any case before the extent is measured.
  ApplyZoom();
  const QRect extent = GetDrawingExtent(false);
  if (extent.right() <= 0 || extent.bottom() <= 0) return QImage(0, 0, QImage::Format_ARGB32);
  // Measured from the sheet's origin, not from the first cell, so the empty space to the left and
  // above is part of the picture.
  QImage image(extent.right(), extent.bottom(), QImage::Format_ARGB32);
  image.fill(background);
  if (grid) sheet_->SetShowGrid(false);
  if (margin) sheet_->SetShowMargin(false);
  if (sheet_->BrushColor != background) sheet_->BrushColor = background;
  const bool locked = sheet_->PaintLocked;
  // The picture may be asked for while a load or a result holds the lock; it is lifted for this
  // one rendering and put back as it was found.
  sheet_->PaintLocked = false;
  const auto unlock = qScopeGuard([&] { sheet_->PaintLocked = locked; });
  sheet_->render(&image, QPoint(), QRegion(0, 0, image.width(), image.height()));
  return image;
}

// The program's unit counts when there is a manager; the view's own is used only without one.
int TDrawingObject::DiameterDisplay() const { return Manager ? Manager->DisplayUnit : displayUnit_; }

void TDrawingObject::SetDiameterDisplay(int unit) {
  // The labels follow the program's unit, which a save or another drawing may have changed.
  if (unit == DiameterDisplay()) return;
  // Must be set before the rows are gone through, because RefreshCellLabels reads the unit from
  // the manager as it converts each size.
  displayUnit_ = unit;
  if (Manager) Manager->DisplayUnit = unit;
  TMemTable* t = document_->Items();
  if (!t || !t->Active()) return;
  // Also when a row fails: the rows refreshed before it show their new texts.
  const auto repaint = qScopeGuard([this] {
    if (goPainter_ && goManager_ && document_->Bit8) goPainter_->update();
  });
  TBookmarkKeeper keep(t);
  for (t->First(); !t->Eof(); t->Next()) {
    // An item may be drawn as a graphic object, as a cell, or not at all in this view, so both are
    // tried for each row.
    if (goManager_) UpdateEntityTexts(t->FieldByName("DI_ID")->AsInteger());
    if (TAA_CellObject* cell = CellOfRow(t->FieldByName("FI_BOOKMARK")->AsInteger()))
      RefreshCellLabels(cell, t->FieldByName("DI_TYPE")->AsInteger(), false, cell->ContainerKind());
  }
}
