/*
 * Runs the wizard page on which the selection's indoor-unit lines are joined into groupings, by
 * hand from a context menu or by an automatic walk, with a small modal form for renaming one. The
 * page works on one product line at a time: CurrentBit picks it, ApplyTechnology filters the lines
 * and loads the limits for it, and NEXT and PREVIOUS step through the product lines before leaving
 * the page. Commands that change groupings confirm first where groupings exist, then change the
 * stored data, then refresh the page from it and check again whether NEXT may be enabled. Failures
 * are held back until that refresh is done, so a message appears over what is really stored. While
 * the page is shown it owns the event hooks of the groupings query, and it offers CreateGroup to
 * other code through SelectionServices.
 */
#include "selection_ui/uForm_Selection_Groups.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/grids/AA_TextEntry.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/ui/uAbort.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uGridRoutines.h"
#include "app/ui/uLog.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uControlFactory.h"
#include "platform/data/DB.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uSelection_Exceptions.h"
#include "selection_ui/uForm_Selection.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Type.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Selection_Groups::Class =
    PageClassOf<TForm_Selection_Groups>("TForm_Selection_Groups", 2, 8, 2, false, "Title_Selection_Groups");
QPointer<TForm_Selection_Groups> Form_Selection_Groups;
QPointer<TForm_Rename_Group> Form_Rename_Group;

using selui::S;
using selui::Text;

namespace {

// The stored length of a grouping's name: its column's.
int GroupNameLength() {
  // The groupings query is asked first and the lines' look-up field second. A field that is absent
  // or has no size is passed over.
  if (TDataModule_Selection* sel = DataModule_Selection) {
    if (TField* f = sel->IBQ_Groups->FindField(S("GR_SHORT_NAME")); f && f->Size() > 0) return f->Size();
    if (TField* f = sel->MemT_Selection->FindField(S("lkup_GroupName")); f && f->Size() > 0) return f->Size();
  }
  // With neither field to go by, the length is the default limit of a plain line edit, which is no
  // real restriction on a name.
  return QLineEdit().maxLength();
}

// Names under which the sort orders are registered in the lines table. setSortIndex looks them up,
// so a name used there has to have an entry in kIndexes.
const char* const kIndexRoom = "IndexIUGroups_Room";
const char* const kIndexFloor = "IndexIUGroups_Floor";
const char* const kIndexOrientation = "IndexIUGroups_Orientation";
const char* const kIndexGroups = "IndexIUGroups_Groups";

struct IndexSpec {
  const char* name;
  const char* fields;
};
// The room, floor and orientation orders start with category, box group and box code, so lines
// that may share a grouping stand together whatever the user sorts by. The grouping order puts
// GR_ID in front of them. The last index holds GR_ID alone and serves MigrateGroupTechnology.
const IndexSpec kIndexes[] = {
    {kIndexRoom, "IS_TECHNOLOGY_CATEGORY;IS_CHBOX_GROUP;IS_CH_CODE;RO_SHORT_NAME;RO_ID;Not_First_Room;IS_ID"},
    {kIndexFloor, "IS_TECHNOLOGY_CATEGORY;IS_CHBOX_GROUP;IS_CH_CODE;RO_FLOOR;RO_SHORT_NAME;RO_ID;Not_First_Room;IS_ID"},
    {kIndexOrientation,
     "IS_TECHNOLOGY_CATEGORY;IS_CHBOX_GROUP;IS_CH_CODE;IS_ORIENTATION;RO_SHORT_NAME;RO_ID;Not_First_Room;IS_ID"},
    {kIndexGroups, "GR_ID;IS_TECHNOLOGY_CATEGORY;IS_CHBOX_GROUP;IS_CH_CODE;RO_SHORT_NAME;RO_ID;Not_First_Room;IS_ID"},
    {"IndexIUGroups_Migration", "GR_ID"},
};

TDataSet* Lines() { return DataModule_Selection->MemT_Selection; }

// The service is a replaceable hook and may be unset, in which case the step is simply not
// recorded.
void ForceStepFormSelectionGroups(int step, bool force) {
  if (SelectionServices().SetLastUsedStep) SelectionServices().SetLastUsedStep(step, force);
}

QString TextOf(const char* key) {
  struct Fallback {
    const char* key;
    const char* text;
  };
  static const Fallback fallbacks[] = {
      {"_Text_Grouping", "Grouping"},
      {"_Text_Grouping_Detail_End_Of", "End of"},
      {"_Text_Grouping_Detail_New_Technology", "- New technology category found"},
      {"_Text_Grouping_Detail_Number_CHBOX_Reach", "- Number of CH Box in grouping reached"},
      {"_Text_Grouping_Detail_Number_IU_Reach", "- Number of IU in grouping reached"},
      {"_Text_Grouping_Detail_HP_Reach", "- Maximum capacity in grouping reached"},
      {"_Text_Grouping_Detail_New_Room", "- New room found"},
      {"_Text_Grouping_Detail_New_Floor", "- New floor found"},
      {"_Text_Grouping_Detail_New_Orientation", "- New orientation found"},
      {"_Text_Grouping_Detail_End_of_File", "- End of data"},
  };
  // A key from the table gets its English text as the fallback; an unlisted key is its own
  // fallback, so a missing translation shows the key instead of nothing.
  for (const Fallback& f : fallbacks)
    if (qstrcmp(f.key, key) == 0) return Text(key, f.text);
  return Text(key, key);
}

QString EraseGroupsQuestion() {
  return Text("_MsgConf_Erase_Group_Groups",
              "Warning ! All your groupings will be deleted.\n This include outdoor and indoor units selection and all "
              "drawings. Do you want to continue ?");
}

// The indoor units of a category, from the reference copy whatever its filter.
QStringList UnitsOfCategory(const QString& category) {
  TDataSet* units = DataModule_Selection->kbmMemTable_IU_Reference;
  QStringList codes;
  if (!units->Active()) return codes;
  // Declared before the bookmark keeper and so destroyed after it: the cursor goes back while the
  // table is still unfiltered, and the filter returns last.
  const TFilterKeeper keepFilter(units);
  units->SetFiltered(false);
  const TBookmarkKeeper keep(units);
  for (units->First(); !units->Eof(); units->Next())
    if (units->FieldByName(S("TC_CODE"))->AsString() == category) codes << units->FieldByName(S("IU_CODE"))->AsString();
  return codes;
}

// The unit of the new category closest to `code`: same model and size with the same "H" or "X"
// variant first, then same model and size; empty when none.
QString MigratedUnitCode(const QString& code, const QStringList& units) {
  QString prefix, capacity, rest;
  SplitModelCode(code, prefix, capacity, rest);
  if (prefix.isEmpty()) return QString();
  // For this prefix the capacity is cut from the code itself: what lies between the first four
  // characters and the rest. A code of 10 characters with a rest of 3 gives mid(4, 3). The max
  // keeps the length from going negative, which mid would read as "to the end".
  if (prefix == QLatin1String("VOR")) capacity = code.mid(4, std::max(0, int(code.size()) - 4 - int(rest.size())));
  const QString base = prefix + u'-' + capacity;
  QStringList candidates;
  // Candidates run from the most to the least exact. A rest of "AXH" gives base + "AXH" for the H,
  // then base + "AX" for the X, and the bare base is added last.
  for (QChar variant : {u'H', u'X'}) {
    const int at = rest.indexOf(variant);
    if (at >= 0) candidates << base + rest.left(at + 1);
  }
  candidates << base;
  // The candidates form the outer loop, so a closer match late in the unit list wins over a looser
  // one early in it.
  for (const QString& candidate : candidates)
    for (const QString& unit : units)
      if (unit.startsWith(candidate)) return unit;
  return QString();
}

// The change-over box of the new category for a line whose box it does not take: the first
// (smallest) that takes the old box's capacity, else the largest.
QString MigratedChBox(const QString& oldBox, const QString& category) {
  TDataModule_Selection* sel = DataModule_Selection;
  TIBQuery* boxes = sel->IBQ_lkup_CHBox;
  if (!boxes->Active()) boxes->Open();
  // The whole unfiltered box list is read once for two answers: the largest capacity stored for
  // the old box under any category, and whether the new category takes that box with a reference
  // state of 0.
  double oldCapacity = 0;
  bool allowed = false;
  {
    const TFilterKeeper keepFilter(boxes);
    boxes->SetFiltered(false);
    for (boxes->First(); !boxes->Eof(); boxes->Next()) {
      if (boxes->FieldByName(S("CH_CODE"))->AsString() != oldBox) continue;
      oldCapacity = std::max(oldCapacity, boxes->FieldByName(S("CH_MAXIMUM_CAPACITY_OF_IU"))->AsFloat());
      if (boxes->FieldByName(S("TC_CODE"))->AsString() == category && boxes->FieldByName(S("CH_REF_STATE"))->AsInteger() == 0)
        allowed = true;
    }
  }
  // An empty result tells the caller to leave the line's box as it is.
  if (allowed) return QString();
  sel->FilterChBoxes(category, 1, 1.0);
  const auto unfilter = qScopeGuard([sel] { sel->UnfilterChBoxes(); });
  QString chosen;
  // Relies on the boxes coming in ascending capacity. For an old capacity of 10 and boxes of 6, 8
  // and 12 the loop stops at 12; for an old capacity of 20 it runs out and the last one read, 12,
  // stays chosen. Without boxes the result is empty.
  for (boxes->First(); !boxes->Eof(); boxes->Next()) {
    chosen = boxes->FieldByName(S("CH_CODE"))->AsString();
    if (boxes->FieldByName(S("CH_MAXIMUM_CAPACITY_OF_IU"))->AsFloat() >= oldCapacity) break;
  }
  return chosen;
}

// Runs a handler of the page inside the error boundary.
template <class F>
void Guarded(F&& f) {
  sys::RunInBoundary(std::forward<F>(f));
}

}  // namespace

// Builds the controls, the timers and the grid's selection rule. The menus are created empty here;
// FormCreate fills the sort and group menus, and the context menu is built anew each time it
// opens.
TForm_Selection_Groups::TForm_Selection_Groups(QWidget* parent) : TForm_Main(parent) {
  FormTexts().AddConstant(QStringLiteral("_Caption_Selection_Groups"), QStringLiteral("SELECTION : IU GROUPINGS"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  Label1 = NewLabel(this, S("Label1"), QRect(215, 68, 560, 18));
  FormTexts().Constant(Label1, S("_Lib_Groups_Help"),
                       QStringLiteral("Use right-click to open a menu or hold on \"Ctrl\" key then left-click to create "
                                      "IU groupings."));
  const QString hint = QStringLiteral(
      "Data is always sorted or grouped first by \"IU RANGE\" then \"CH BOX GROUP\" (if any) prior to any sort order "
      "(except when using sorting by group).");
  JvSpeedButton_Sort = new TAA_ButtonEx(this);
  JvSpeedButton_Sort->setObjectName(S("JvSpeedButton_Sort"));
  FormTexts().Constant(JvSpeedButton_Sort, S("_Btn_Sort_By"), QStringLiteral("SORT BY"));
  JvSpeedButton_Sort->setGeometry(455, 88, 110, 26);
  JvSpeedButton_Group = new TAA_ButtonEx(this);
  JvSpeedButton_Group->setObjectName(S("JvSpeedButton_Group"));
  FormTexts().Constant(JvSpeedButton_Group, S("_Btn_Group_By"), QStringLiteral("GROUP BY"));
  JvSpeedButton_Group->setGeometry(592, 88, 110, 26);
  FormTexts().AddConstant(S("_Hint_Sort_Group_Order"), hint, [this](const QString& text) {
    JvSpeedButton_Sort->setToolTip(text);
    JvSpeedButton_Group->setToolTip(text);
  });
  Label_TCS = new QLabel(this);
  Label_TCS->setObjectName(S("Label_TCS"));
  FormTexts().Constant(Label_TCS, S("_Lib_Current_Technology"), QStringLiteral("Current technology"));
  Image_Logo = new QLabel(this);
  Image_Logo->setObjectName(S("Image_Logo"));
  Image_Logo->resize(110, 44);
  AA_ButtonEx_Grouping_Detail = new TAA_ButtonEx(this);
  AA_ButtonEx_Grouping_Detail->setObjectName(S("AA_ButtonEx_Grouping_Detail"));
  AA_ButtonEx_Grouping_Detail->SetCaption(QStringLiteral("!"));
  AA_ButtonEx_Grouping_Detail->setGeometry(755, 86, 30, 30);
  FormTexts().AddConstant(S("_Hint_Grouping_Detail"), QStringLiteral("Click here to show grouping detail."),
                          [this](const QString& text) { AA_ButtonEx_Grouping_Detail->setToolTip(text); });
  SetTag(AA_ButtonEx_Grouping_Detail, 2);  // the message manager shows it when there is a detail

  PopupMenu_Sort_Selector = new QMenu(this);
  PopupMenu_Group_Selector = new QMenu(this);
  PopupMenu_Group = new QMenu(this);
  PopupMenu_Sort_Selector->setObjectName(S("PopupMenu_Sort_Selector"));
  PopupMenu_Group_Selector->setObjectName(S("PopupMenu_Group_Selector"));
  PopupMenu_Group->setObjectName(S("PopupMenu_Group"));

  AA_DBGrid_IU_Groups = new TAA_DBGrid(this);
  AA_DBGrid_IU_Groups->setObjectName(S("AA_DBGrid_IU_Groups"));
  // Beside the section buttons, which stay in reach on this page.
  AA_DBGrid_IU_Groups->setGeometry(215, 122, 765, 458);
  AA_DBGrid_IU_Groups->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect | dgMultiSelect |
                                  dgAlwaysShowSelection);
  AA_DBGrid_IU_Groups->SetReadOnly(true);
  AA_DBGrid_IU_Groups->SetDefaultRowHeight(30);
  AA_DBGrid_IU_Groups->SetAA_TitleHeight(65);
  selui::AddColumn(AA_DBGrid_IU_Groups, "lkup_GroupName", QStringLiteral("GROUPING"), 100, true);
  selui::AddLineColumns(AA_DBGrid_IU_Groups);
  TranslateColumnTitles(FormTexts(), AA_DBGrid_IU_Groups, S("_Col_Line_"));
  Timer_SetFocus.setSingleShot(true);
  Timer_SetFocus.setInterval(100);
  // A zero interval fires once control is back in the event loop. A gesture that has many lines
  // refused restarts the same single-shot timer and so brings up one dialog, not one per line.
  Timer_SelectionWarning.setSingleShot(true);
  Timer_SelectionWarning.setInterval(0);
  connect(&Timer_SelectionWarning, &QTimer::timeout, this, [] {
    Guarded([] { ShowMessageDialog(Text("_MsgWarn0001", "Too many Indoor Units selected."), mtWarning, mbOK); });
  });
  // Held where a line joins the selection, so that no gesture (Shift with a click or an arrow,
  // a click on a range) goes around it.
  AA_DBGrid_IU_Groups->OnCanSelectRow = [this] {
    // Stays false when the check fails inside the boundary, so a line whose check did not finish
    // is not selected.
    bool may = false;
    Guarded([&] { may = MayJoinSelection(); });
    return may;
  };
}

// Takes the CreateGroup service back, so that others find it unset instead of calling into a
// destroyed page.
TForm_Selection_Groups::~TForm_Selection_Groups() { installCreateHook(false); }

// Offers CreateGroup to code outside the page, or withdraws it.
void TForm_Selection_Groups::installCreateHook(bool on) {
  if (on) {
    QPointer<TForm_Selection_Groups> self(this);
    SelectionServices().CreateGroup = [self](const QStringList& lines, const QString& outdoorUnit) {
      // The service can outlive the page: the guarded pointer turns null with it, and the caller
      // then gets an empty name.
      return self ? self->CreateGroup(lines, outdoorUnit) : QString();
    };
  } else if (Form_Selection_Groups == this || !Form_Selection_Groups) {
    // Withdrawn only by the current page or when there is none. A page destroyed after a newer
    // instance took its place leaves that instance's hook alone.
    SelectionServices().CreateGroup = nullptr;
  }
}

void TForm_Selection_Groups::FormCreate() {
  TForm_Main::FormCreate();
  // Skin style 5 of the step pages, as the indoor-unit step: the panel and the technology frame.
  SkinStyle = 6;
  SkinVariant = 5;
  // The section buttons are off while the autonomous CCTP mode is active.
  SectionButtonsEnabled = !(CCTP_Autonome && CCTP_Autonome->Active);
  selui::UseNarrowFont(AA_DBGrid_IU_Groups);
  SkinButton(JvSpeedButton_Sort, 25);
  SkinButton(JvSpeedButton_Group, 25);
  SkinButton(AA_ButtonEx_Grouping_Detail, 34);
  installCreateHook(true);

  // Each menu entry gets its text through FormTexts and runs its action inside the error boundary,
  // so no exception passes through Qt's signal delivery.
  auto add = [this](QMenu* menu, const char* key, const char* caption, std::function<void()> action) {
    QAction* a = menu->addAction(QString());
    FormTexts().Constant(a, S(key), S(caption));
    connect(a, &QAction::triggered, this, [action] { Guarded(action); });
    return a;
  };
  add(PopupMenu_Sort_Selector, "_Mnu_Sort_By_Room", "SORT BY ROOM", [this] { setSortIndex(kIndexRoom); });
  add(PopupMenu_Sort_Selector, "_Mnu_Sort_By_Floor", "SORT BY FLOOR", [this] { setSortIndex(kIndexFloor); });
  add(PopupMenu_Sort_Selector, "_Mnu_Sort_By_Orientation", "SORT BY ORIENTATION", [this] { setSortIndex(kIndexOrientation); });
  add(PopupMenu_Sort_Selector, "_Mnu_Sort_By_Group", "SORT BY GROUP", [this] { setSortIndex(kIndexGroups); });
  add(PopupMenu_Group_Selector, "_Mnu_Group_By_Room", "ROOM", [this] { AutoGroup(TAutoGroupMode::Room); });
  add(PopupMenu_Group_Selector, "_Mnu_Group_By_Floor", "FLOOR", [this] { AutoGroup(TAutoGroupMode::Floor); });
  add(PopupMenu_Group_Selector, "_Mnu_Group_By_Orientation", "ORIENTATION", [this] { AutoGroup(TAutoGroupMode::Orientation); });
  PopupMenu_Group_Selector->addSeparator();
  add(PopupMenu_Group_Selector, "_Mnu_Group_All", "GROUP ALL", [this] { AutoGroup(TAutoGroupMode::All); });
  add(PopupMenu_Group_Selector, "_Mnu_Ungroup_All", "UNGROUP ALL", [this] { UngroupAll(); });

  // With the current line unselected, a click selects that line and opens no menu; the next click
  // opens it. The group button below follows the same rule.
  JvSpeedButton_Sort->OnClick = [this](QObject*) {
    bool selected = false;
    Guarded([&] { selected = selectLineBeforeMenu(); });
    if (!selected)
      PopupMenu_Sort_Selector->popup(JvSpeedButton_Sort->mapToGlobal(QPoint(0, JvSpeedButton_Sort->height())));
  };
  JvSpeedButton_Group->OnClick = [this](QObject*) {
    bool selected = false;
    Guarded([&] { selected = selectLineBeforeMenu(); });
    if (!selected)
      PopupMenu_Group_Selector->popup(JvSpeedButton_Group->mapToGlobal(QPoint(0, JvSpeedButton_Group->height())));
  };
  AA_DBGrid_IU_Groups->OnCellClick = [this](TColumn*) { Guarded([this] { CheckLineSelection(); }); };
  AA_DBGrid_IU_Groups->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is shown only when PopupMenu_GroupPopup has finished building it; a failure or a
  // click that merely selected the line leaves it closed.
  connect(AA_DBGrid_IU_Groups, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    bool show = false;
    Guarded([&] { show = PopupMenu_GroupPopup(); });
    if (show) PopupMenu_Group->popup(AA_DBGrid_IU_Groups->mapToGlobal(at));
  });
  connect(&Timer_SetFocus, &QTimer::timeout, this, [this] {
    try {
      SelectCurrentLine();
      AA_DBGrid_IU_Groups->setFocus();
    } catch (...) {
      // The focus only: a failure leaves it where it is.
    }
  });

  // The look-up by name keeps an index from being added twice when the page is created again over
  // the same lines table.
  if (DataModule_Selection) {
    TDataSet* lines = Lines();
    for (const IndexSpec& i : kIndexes)
      if (!lines->IndexDefs().Find(S(i.name))) lines->IndexDefs().Add(S(i.name), S(i.fields));
  }
}

void TForm_Selection_Groups::FormResize() {
  if (!Form_Draw) return;
  TAA_DBGrid* g = AA_DBGrid_IU_Groups;
  // The grid fills the window up to fixed margins. With a window width of 1024 and the grid at x
  // 215, the width is 1024 - 215 - 42 = 767; the lower bounds of 200 and 60 keep it usable in a
  // very small window.
  g->resize(std::max(200, Form_Draw->width() - g->x() - 42), std::max(60, Form_Draw->AA_Button_Next->y() - g->y() - 63));
  selui::PlaceInTechnologyFrame(Label_TCS, Image_Logo);
}

void TForm_Selection_Groups::EnterPage() {
  RebuildPage();
}

// Also called by NextClick when it goes from one product line to the next without leaving the
// page, so it has to tell the two cases apart.
bool TForm_Selection_Groups::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  Timer_SetFocus.stop();
  // On a real departure the grid is detached and the query's hooks are released, since the next
  // page uses the same data. On a switch of product line the page stays up and needs both.
  if (!SwitchingLine) {
    AA_DBGrid_IU_Groups->SetDataSource(nullptr);
    if (DataModule_Selection) hookGroups(false);
  }
  return true;
}

// Without the data module there is nothing to store and the save counts as done; otherwise its
// result is that of posting and committing the groupings.
bool TForm_Selection_Groups::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  return !DataModule_Selection || PostAndCommitOrSay(DataModule_Selection->IBQ_Groups, true);
}

// Takes or releases the events of the groupings query. Releasing sets them to null and does not
// bring back handlers that were there before.
void TForm_Selection_Groups::hookGroups(bool own) {
  TDataSet* g = DataModule_Selection->IBQ_Groups;
  if (!own) {
    g->BeforeInsert = nullptr;
    g->AfterPost = nullptr;
    return;
  }
  // Refuses any insert into the query by a silent abort, so that rows come from CreateGroup alone,
  // which lifts this handler around its own Append.
  g->BeforeInsert = [](TDataSet*) { throw EAbort(); };
  g->AfterPost = [this](TDataSet*) {
    // Skipped while CreateGroup is storing a row; it refreshes the look-up itself once the lines
    // have moved too.
    if (!Creating) DataModule_Selection->RefreshGroupLookup();
  };
}

// Sets the page up from the stored revision. The selection has to be open before its mode and
// product lines are read, and CurrentBit has to be settled before the technology is applied.
void TForm_Selection_Groups::RebuildPage() {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel) return;
  ForceStepFormSelectionGroups(8, false);
  if (MessageManager())
    MessageManager()->AttachButton(Text("_Caption_Grouping_Detail", "Grouping detail"), AA_ButtonEx_Grouping_Detail);
  sel->OpenRevisionSelection();
  sel->CurrentTechnology = 0;
  SelectionMode = sel->IBQ_Selection->FieldByName(S("SE_MODE"))->AsInteger();
  SelectionTcs = sel->IBQ_Selection->FieldByName(S("SE_SELECTION_TCS"))->AsInteger();
  // SE_SELECTION_TCS is a bit mask of the product lines in the selection: 129 is 128 + 1, which
  // sets Line1 and Line128 and leaves Line1024 false.
  Line1 = SelectionTcs & 1;
  Line128 = SelectionTcs & 128;
  Line1024 = SelectionTcs & 1024;
  // The product line worked on last is kept if the selection still has it. With a mask of 1152
  // (1024 + 128) and a CurrentBit of 1 the test fails and 128 is taken; with none of the three the
  // bit is 0 and ApplyTechnology does nothing.
  if (!(CurrentBit && (SelectionTcs & CurrentBit))) CurrentBit = Line1 ? 1 : Line128 ? 128 : Line1024 ? 1024 : 0;
  if (!sel->IBQ_Groups->Active()) {
    sel->IBQ_Groups->ParamByName(S("SE_ID")).SetValue(sel->IBQ_Selection->FieldByName(S("SE_ID"))->Value());
    sel->IBQ_Groups->Open();
  }
  ApplyTechnology(CurrentBit);
  AA_DBGrid_IU_Groups->SetDataSource(sel->DS_MemT_Selection);
  sel->ClearLineFilter();
  sel->UpdateProjectCaption(TCaptionPage::Other);
  RefreshGroupsPage();
  // Set anew on each entry, because Leave released the hooks for the page that followed.
  hookGroups(true);
  AA_DBGrid_IU_Groups->ClearSelectedRows();
  // The page opens sorted by room with the first line current, whatever order was in use on the
  // last visit.
  setSortIndex(kIndexRoom);
  if (Lines()->Active()) Lines()->First();
  selui::ShowChBoxColumns(AA_DBGrid_IU_Groups);
  FormResize();
  Timer_SetFocus.start();
}

// A name that is not registered in the table leaves the present order as it is.
void TForm_Selection_Groups::setSortIndex(const char* name) {
  TDataSet* lines = Lines();
  if (lines->IndexDefs().Find(S(name))) lines->SetIndexName(S(name));
}

// Makes one product line the current one for the data module and the page alike: filter, limits,
// logo, columns and the state of NEXT. Any other bit is ignored and changes nothing.
void TForm_Selection_Groups::ApplyTechnology(int bit) {
  if (bit != 1 && bit != 128 && bit != 1024) return;
  TDataModule_Selection* sel = DataModule_Selection;
  sel->CurrentTechnology = bit;
  sel->FilterByTechnology(bit);
  CurrentBit = bit;
  // MayJoinSelection and AutoGroup both read these limits, so a selection by hand and the
  // automatic walk obey the limits of the same product line.
  AutoGroupLimitsOf(bit, Limits);
  Image_Logo->setPixmap(ProductLineLogo(selui::LogoBitOf(bit), true));
  JvSpeedButton_Group->show();
  // Comes after the filter, because the check walks the lines the filter lets through.
  NextEnabled = CheckGroupsComplete();
  // The columns of the indoor-unit step for the line and the mode, with the grouping's.
  TForm_Selection::ConfigureColumns(AA_DBGrid_IU_Groups, SelectionMode, true);
  // The selection is dropped with the change of filter. A command that needs the selected rows has
  // to read them before it gets here.
  AA_DBGrid_IU_Groups->ClearSelectedRows();
  selui::ShowChBoxColumns(AA_DBGrid_IU_Groups);
  UpdateNavigation();
  Timer_SetFocus.start();
}

// Brings the page in line with the stored groupings after a change. It clears the grid's selection
// by way of ApplyTechnology.
void TForm_Selection_Groups::RefreshGroupsPage() {
  TDataModule_Selection* sel = DataModule_Selection;
  // Comes before the check, so that the check sees the groupings as the purge left them.
  sel->PurgeGroups();
  // A product line applied enables NEXT by CheckGroupsComplete itself: a walk of every line,
  // not done twice.
  if (CurrentBit == 1 || CurrentBit == 128 || CurrentBit == 1024) {
    ApplyTechnology(CurrentBit);
    return;
  }
  NextEnabled = CheckGroupsComplete();
  UpdateNavigation();
}

// Decides whether NEXT is allowed: each line needs a grouping, a grouping has to pass
// GroupingRefusal, and a standalone heat exchanger needs another kind of unit beside it. It stops
// at the first rule broken; a missing grouping gives no message, the other two do.
bool TForm_Selection_Groups::CheckGroupsComplete() {
  TDataSet* lines = Lines();
  if (!lines->Active()) return true;  // no lines loaded: nothing to group
  const TBookmarkKeeper keep(lines);
  // The walk reads stored fields only: the lines' look-ups (the range look-up calculates every
  // range row for each line) are not calculated for it.
  const bool autoCalc = lines->AutoCalcFields(), recalc = lines->RecalcOnFetch();
  lines->SetAutoCalcFields(false);
  lines->SetRecalcOnFetch(false);
  const auto calcBack = qScopeGuard([lines, autoCalc, recalc] {
    lines->SetAutoCalcFields(autoCalc);
    lines->SetRecalcOnFetch(recalc);
  });
  QHash<int, bool> groupHasUnit;  // grouping -> holds a line that is not a heat exchanger
  QList<QPair<int, QString>> exchangers;
  QHash<int, QStringList> groupCategories;  // grouping -> the category of each of its lines
  for (lines->First(); !lines->Eof(); lines->Next()) {
    const int group = lines->FieldByName(S("GR_ID"))->AsInteger();
    // One line without a grouping settles the answer; the guards above put the cursor and the
    // calculation switches back.
    if (group == 0) return false;
    groupCategories[group] << lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString();
    const QString type = lines->FieldByName(S("IS_IU_TYPE"))->AsString();
    const bool exchanger = DataModule_Reference && DataModule_Reference->IsHeatExchangerType(type);
    // Any unit that is no exchanger sets the grouping to true for good. An exchanger writes back
    // the value already there, or false for a grouping not met before, so the order of the lines
    // does not matter.
    if (!exchanger) groupHasUnit[group] = true;
    else groupHasUnit.insert(group, groupHasUnit.value(group, false));
    const int bit = lines->FieldByName(S("FI_TCS"))->AsInteger();
    if (exchanger && bit != 128 && bit != 1024 && DataModule_Reference &&
        DataModule_Reference->IsStandaloneHeatExchanger(type, lines))
      exchangers << qMakePair(group, type);
  }
  // A grouping stored before the rule held, or imported, that mixes categories or passes the
  // unit limit goes no further than this step: the user regroups its lines here.
  for (auto it = groupCategories.cbegin(); it != groupCategories.cend(); ++it)
    if (const QString refusal = GroupingRefusal(it.value()); !refusal.isEmpty()) {
      if (MessageManager() && Form_Draw) MessageManager()->ShowMessage(refusal, false, true, Form_Draw->AA_Button_Next);
      return false;
    }
  // If grouping 7 holds nothing but such an exchanger its entry is false and the step is refused;
  // one ordinary unit in grouping 7 makes it true.
  for (const auto& e : exchangers)
    if (!groupHasUnit.value(e.first)) {
      if (MessageManager() && Form_Draw)
        MessageManager()->ShowMessage(Text("_MsgErr_Too_Many_HP_With_VOR_Active",
                                           "Take care; the total capacity of installed Active VORs can never exceed "
                                           "the 30% of the total system capacity."),
                                      false, true, Form_Draw->AA_Button_Next);
      return false;
    }
  return true;
}

// Copies the bookmarks out of the grid, so the list stays usable when the grid's own selection is
// cleared.
QList<QByteArray> TForm_Selection_Groups::selectedRows() {
  QList<QByteArray> rows;
  TBookmarkList& list = AA_DBGrid_IU_Groups->SelectedRows();
  for (int i = 0; i < list.Count(); ++i) rows << list.GetItem(i);
  return rows;
}

// Does nothing while the grid is detached or has no lines, which the focus timer may meet.
void TForm_Selection_Groups::SelectCurrentLine() {
  TDataSet* lines = Lines();
  if (!AA_DBGrid_IU_Groups->GetDataSource() || !lines->Active() || lines->IsEmpty()) return;
  AA_DBGrid_IU_Groups->SelectedRows().SetCurrentRowSelected(true);
  CheckLineSelection();
}

// Returns true when it had to select the current line. The callers then open no menu, so the user
// first sees what a command would act on.
bool TForm_Selection_Groups::selectLineBeforeMenu() {
  TDataSet* lines = Lines();
  if (!DataModule_Selection || !lines->Active() || lines->IsEmpty()) return false;
  if (AA_DBGrid_IU_Groups->SelectedRows().GetCurrentRowSelected()) return false;
  SelectCurrentLine();
  return true;
}

// Goes back to the line noted before a command. An id of 0 means none was noted; then, or when the
// line is gone from the filtered view, the first line becomes current.
void TForm_Selection_Groups::restoreRememberedLine() {
  TDataSet* lines = Lines();
  if (lines->Active() && !(RememberedLine > 0 && lines->Locate(S("IS_ID"), RememberedLine))) lines->First();
}

// The rule for adding the current line to the selection: same category as the first selected line,
// and within the unit limit. The grid asks it through OnCanSelectRow.
bool TForm_Selection_Groups::MayJoinSelection() {
  TDataSet* lines = Lines();
  if (!DataModule_Selection || !lines->Active() || lines->IsEmpty()) return false;
  const TBookmarkList& rows = AA_DBGrid_IU_Groups->SelectedRows();
  const QString category = lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString();
  // The first line is accepted without a test and sets the category the following ones are
  // compared with.
  if (rows.Count() == 0) {
    FirstSelectedCategory = category;
    return true;
  }
  if (category != FirstSelectedCategory) return false;
  // The count is taken before the line joins. With a limit of 8 and 7 rows selected the eighth is
  // accepted; with 8 selected the next is refused. A limit of 0 means no limit.
  if (Limits.Units > 0 && rows.Count() >= Limits.Units) {
    // Shown after the gesture: a range or a key selects several lines in one go.
    Timer_SelectionWarning.start();
    return false;
  }
  return true;
}

void TForm_Selection_Groups::CheckLineSelection() {
  if (CheckingSelection || !DataModule_Selection) return;
  TDataSet* lines = Lines();
  if (!lines->Active() || lines->IsEmpty()) return;
  // Blocks a second entry while the first is running; the guard clears the flag on every way out.
  CheckingSelection = true;
  const auto done = qScopeGuard([this] { CheckingSelection = false; });
  // The selection itself refuses a line of another category or past the unit limit
  // (MayJoinSelection); what is left is to note the first line's category.
  TBookmarkList& rows = AA_DBGrid_IU_Groups->SelectedRows();
  if (rows.Count() == 1 && rows.GetCurrentRowSelected())
    FirstSelectedCategory = lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString();
}

// Reads the stored names from the look-up query. As a side effect the query is closed and opened
// again, which PopupMenu_GroupPopup makes use of.
QStringList TForm_Selection_Groups::groupNamesInUse() {
  TDataModule_Selection* sel = DataModule_Selection;
  TIBQuery* q = sel->IBQ_lkup_Groups;
  // Read again: a grouping made a moment ago must count.
  q->Close();
  q->Open();
  QStringList names;
  const TBookmarkKeeper keep(q);
  for (q->First(); !q->Eof(); q->Next()) names << q->FieldByName(S("GR_SHORT_NAME"))->AsString();
  return names;
}

namespace {
// A grouping the database did not store: a full disk or a lost connection goes to the error
// boundary, which says it and ends the program; any other refusal (a value, a lock, the server)
// is said here in the user's language, its own text in the log. An abort was said already.
void sayNotStored(const std::exception_ptr& failure) {
  // Rethrown to sort the failure by its type. The narrower types have to be caught before
  // std::exception; the cases that fall out of the try block end in the dialog below.
  try {
    std::rethrow_exception(failure);
  } catch (const EAbort&) {
    // The silent abort: what it stopped was said already.
    return;
  } catch (const EIBError& e) {
    if (e.IsDiskFull() || e.IsConnectionLost()) {
      sys::PassToErrorBoundary(failure);
      return;
    }
    WriteLogLine(QStringLiteral("A grouping was not stored: ") + QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("A grouping was not stored: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    WriteLogLine(QStringLiteral("A grouping was not stored: an unknown failure"));
  }
  ShowMessageDialog(Text("_MsgErr_Save_Grouping",
                         "The grouping could not be saved: the database refused it. The groupings shown are those stored."),
                    mtError, mbOK);
}
}  // namespace

QString TForm_Selection_Groups::MakeUniqueGroupName(const QString& wish) {
  // The leading :: is needed: without it the name would find this member, which hides the free
  // function of the same name. Names in use are read from the database at each call.
  return ::MakeUniqueGroupName(wish, groupNamesInUse(), [](const char* key) { return TextOf(key); });
}

// Stores a grouping and then moves lines into it: those given by id or, with an empty list, the
// rows selected in the grid. Returns the new name, or an empty one without the data module.
// Failures are thrown on after the row has been cleaned up, so a caller has to be ready to catch
// them.
QString TForm_Selection_Groups::CreateGroup(const QStringList& lines, const QString& outdoorUnit) {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel) return QString();
  // Keeps the AfterPost hook from refreshing the look-up for a grouping that has no lines yet.
  Creating = true;
  const auto done = qScopeGuard([this] { Creating = false; });
  TIBQuery* g = sel->IBQ_Groups;
  TDataSet* s = sel->IBQ_Selection;
  // Another page may call this through the service before the groupings were opened here.
  if (!g->Active()) {
    g->ParamByName(S("SE_ID")).SetValue(s->FieldByName(S("SE_ID"))->Value());
    g->Open();
  }
  QString name;
  // Stays 0 until a number has been drawn, which tells the catch block that there is no row to
  // discard.
  qint64 id = 0;
  try {
    id = sel->IBGenerator_Group.Value();
    name = MakeUniqueGroupName(QString());
    {
      // Lifts the hook that refuses inserts for the length of the Append. The guard puts it back
      // even when Append throws, so the refusal does not stay off.
      auto before = g->BeforeInsert;
      g->BeforeInsert = nullptr;
      const auto back = qScopeGuard([&] { g->BeforeInsert = before; });
      g->Append();
    }
    auto set = [&](const char* field, const QVariant& v) { g->FieldByName(S(field))->SetValue(v); };
    set("GR_ID", id);
    set("SE_ID", s->FieldByName(S("SE_ID"))->Value());
    set("GR_SHORT_NAME", name);
    set("GR_CALCULATED", 0);
    // A new grouping starts with the selection's own correction factors: each name is read with
    // the prefix SE_ and written with GR_, for example SE_FAN_SPEED into GR_FAN_SPEED.
    for (const char* f : {"USE_SENSIBLE_CF", "FAN_SPEED", "USE_TEMPERATURE_CF", "USE_LENGTH_CF", "USE_DEFROSTING_CF",
                          "INDOOR_COOLING_TEMP", "OUTDOOR_COOLING_TEMP", "INDOOR_HEATING_TEMP", "OUTDOOR_HEATING_TEMP"})
      set(("GR_" + QByteArray(f)).constData(), s->FieldByName(S("SE_") + S(f))->Value());
    set("GR_PIPING_MAX_LENGTH", EnsureManager()->PipingMaxLength);
    set("GR_PIPING_MAX_HEIGHT", EnsureManager()->PipingMaxHeight);
    if (!outdoorUnit.isEmpty()) set("GR_OU_CODE", outdoorUnit);
    g->Post();
    // The row is made permanent first and the lines follow in a separate step, which is why a
    // failure in that step cannot be undone by the rollback alone.
    DataModule_Main->IBTransaction_User->CommitRetaining();
    Creating = false;
    const QList<QByteArray> rows = selectedRows();
    sel->AssignLinesToGroup(int(id), lines, lines.isEmpty() ? &rows : nullptr, outdoorUnit.isEmpty());
  } catch (...) {
    // An unfinished insert is cancelled before the rollback, so the query does not keep a pending
    // row.
    if (g->State() != dsBrowse) g->Cancel();
    DataModule_Main->IBTransaction_User->RollbackRetaining();
    // The grouping's row is committed before its lines move: without them it goes again.
    try {
      if (id > 0) sel->DiscardEmptyGroup(int(id));
    } catch (const std::exception& e) {
      // The failure below is what the user is told; this one only to the log.
      WriteLogLine(QStringLiteral("An empty grouping could not be removed: ") + QString::fromUtf8(e.what()));
    }
    // Lines that may not make one grouping, and a grouping the database refused, go on to the
    // command, which says them once its page shows what is stored (sayNotStored).
    throw;
  }
  // Takes the place of the refresh that AfterPost skipped, now that the row and its lines are both
  // in place.
  sel->RefreshGroupLookup();
  return name;
}

// Renames the grouping of the current line. A blank name, a line without a grouping or an
// unchanged name ends it without a write.
void TForm_Selection_Groups::RenameGroup(const QString& wanted) {
  const QString name = wanted.trimmed();
  TDataModule_Selection* sel = DataModule_Selection;
  if (name.isEmpty() || !sel) return;
  TIBQuery* g = sel->IBQ_Groups;
  const QVariant groupId = Lines()->FieldByName(S("GR_ID"))->Value();
  if (!g->Active() || groupId.isNull() || !g->Locate(S("GR_ID"), groupId)) return;
  TField* nameField = g->FieldByName(S("GR_SHORT_NAME"));
  // Compared as it will be stored (cut to the column): two wishes that differ only past the
  // cut would otherwise both be stored as one name.
  const QString stored = nameField->Convert(name).toString().trimmed();
  if (stored.isEmpty() || nameField->AsString() == stored) return;
  // A name already in use goes through MakeUniqueGroupName, so what is stored may differ from what
  // was typed.
  const QString unique = MakeUniqueGroupName(stored);
  g->Edit();
  nameField->SetAsString(unique);
  g->Post();
  Save(true);
  // Needed besides the AfterPost hook, because that hook is set only while this page is in use and
  // a rename can come from another page.
  sel->RefreshGroupLookup();
  // Renamed from another page (the indoor-unit step): that page keeps its own product line.
  if (Form_Draw && Form_Draw->CurrentPage == this) RefreshGroupsPage();
}

void TForm_Selection_Groups::RenameCurrentGroup() {
  if (!Form_Draw) return;
  TForm_Infos infos;
  Form_Draw->ShowModalForm(Form_Rename_Group, this, &infos);
  QCoreApplication::processEvents();
  // Empty results, as when the dialog returned none, leave the name alone. An unchanged name
  // arrives as an empty text, which RenameGroup ignores.
  if (!infos.Results.isEmpty()) RenameGroup(infos.Results.value(0).toString());
}

// The common frame of the commands given by hand: lock the grid, confirm, run the command, reload,
// and only then report. groupId is the grouping the lines go to, or 0 where there is none yet.
void TForm_Selection_Groups::runByHand(int groupId, const std::function<void()>& command) {
  TDataModule_Selection* sel = DataModule_Selection;
  AA_DBGrid_IU_Groups->LockInput();
  const auto unlock = qScopeGuard([this] { AA_DBGrid_IU_Groups->UnlockInput(); });
  TDataSet* lines = Lines();
  RememberedLine = lines->FieldByName(S("IS_ID"))->AsInteger();
  const QList<QByteArray> rows = selectedRows();
  // Asked only when groupings are affected. A No returns before anything has been changed, and the
  // scope guard unlocks the grid.
  if (sel->HasGroups(5, &rows, groupId, CurrentBit) &&
      !sel->ConfirmReset(3, 0, 8, QString(), 0, SelectionMode, &rows, 0, groupId, CurrentBit))
    return;
  // Both kinds of failure are kept for the end, so the reload below also runs after a failed
  // command and the message stands over the stored state. A refusal is a rule the lines break;
  // anything else goes to sayNotStored.
  QString refusal;
  std::exception_ptr failure;
  {
    // Ends with this block, so the wait state is over before a dialog can open.
    const TWaitScope wait;
    try {
      command();
    } catch (const EGroupingRefused& e) {
      refusal = e.Message();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  RefreshGroupsPage();
  sel->ClearLookupFilters();
  // The lines are read again from the database, since the command may have failed halfway. The
  // look-up filters are cleared before and after the load.
  sel->LoadSelection(SelectionMode);
  sel->ClearLookupFilters();
  ApplyTechnology(CurrentBit);
  // Found again by its id, because the reload may have changed its place.
  if (RememberedLine > 0) lines->Locate(S("IS_ID"), RememberedLine);
  AA_DBGrid_IU_Groups->ClearSelectedRows();
  NextEnabled = CheckGroupsComplete();
  UpdateNavigation();
  if (!refusal.isEmpty()) ShowMessageDialog(refusal, mtWarning, mbOK);
  if (failure) sayNotStored(failure);
}

void TForm_Selection_Groups::NewGroupFromSelection() {
  // The empty list makes CreateGroup take the rows selected in the grid, and the empty code leaves
  // the outdoor unit unset.
  runByHand(0, [this] { CreateGroup({}, QString()); });
}

// Moves the selected lines to an existing grouping. The rows are read inside the command, which
// runs before the refresh that clears the selection.
void TForm_Selection_Groups::MoveSelectionToGroup(int groupId) {
  runByHand(groupId, [this, groupId] {
    const QList<QByteArray> rows = selectedRows();
    DataModule_Selection->AssignLinesToGroup(groupId, {}, &rows, true);
  });
}

void TForm_Selection_Groups::ClearSelectionGroup() {
  runByHand(0, [this] {
    const QList<QByteArray> rows = selectedRows();
    // The value -1 asks for the lines to be taken out of their grouping, while runByHand above
    // gets 0 because there is no target to confirm.
    DataModule_Selection->AssignLinesToGroup(-1, {}, &rows, true);
  });
}

// Builds the context menu for the current line and returns whether to show it. It is rebuilt at
// each opening, since the entries depend on the line's grouping, its category and the groupings
// that exist.
bool TForm_Selection_Groups::PopupMenu_GroupPopup() {
  TDataModule_Selection* sel = DataModule_Selection;
  TDataSet* lines = Lines();
  if (!sel || !lines->Active() || lines->IsEmpty()) return false;
  if (selectLineBeforeMenu()) return false;
  PopupMenu_Group->clear();
  auto add = [this](QMenu* menu, const QString& caption, std::function<void()> action) {
    QAction* a = menu->addAction(caption);
    connect(a, &QAction::triggered, this, [action] { Guarded(action); });
    return a;
  };
  if (lines->FieldByName(S("GR_ID"))->AsInteger() > 0)
    add(PopupMenu_Group, Text("_Text_Group_Rename_Group", "Rename") + u' ' + lines->FieldByName(S("lkup_GroupName"))->AsString(),
        [this] { RenameCurrentGroup(); });
  add(PopupMenu_Group, Text("_Text_Group_New_Group", "New Grouping"), [this] { NewGroupFromSelection(); });
  add(PopupMenu_Group, Text("_Text_Group_Clear_Group", "Clear Grouping"), [this] { ClearSelectionGroup(); });
  PopupMenu_Group->addSeparator();
  // The groupings whose lines have the current line's category.
  const QString category = lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString();
  TDataSet* calc = sel->kbmMemTable_Calc_Selection;
  TIBQuery* q = sel->IBQ_lkup_Groups;
  // Called for its side effect: it opens the look-up query again, so the walk below includes
  // groupings made a moment ago. The names it returns are not used.
  groupNamesInUse();
  const TBookmarkKeeper keepCalc(calc);
  const TBookmarkKeeper keepGroups(q);
  for (q->First(); !q->Eof(); q->Next()) {
    const int id = q->FieldByName(S("GR_ID"))->AsInteger();
    // A grouping without a line in the calculation table is not offered. The line that Locate
    // finds stands for the whole grouping, as lines of one grouping share a category.
    if (!calc->Locate(S("GR_ID"), id)) continue;
    if (calc->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString() != category) continue;
    // The id is captured by value, since the query's cursor will have moved on when the entry is
    // clicked.
    add(PopupMenu_Group, q->FieldByName(S("GR_SHORT_NAME"))->AsString(), [this, id] { MoveSelectionToGroup(id); });
  }
  if (CurrentBit == 1) {
    PopupMenu_Group->addSeparator();
    QMenu* migration = PopupMenu_Group->addMenu(Text("_Text_Migration", "Migration to..."));
    migration->setObjectName(S("PopupMenu_Group_Migration"));
    TIBQuery* ranges = sel->IBQ_lkup_Range_Reference;
    if (!ranges->Active()) ranges->Open();
    const TFilterKeeper keepFilter(ranges);
    // Filtered again: the filter follows the current line's unit type.
    ranges->SetFiltered(false);
    ranges->SetFiltered(true);
    const TBookmarkKeeper keepRanges(ranges);
    for (ranges->First(); !ranges->Eof(); ranges->Next()) {
      const QString code = ranges->FieldByName(S("TC_CODE"))->AsString();
      QAction* a = add(migration, ranges->FieldByName(S("TC_SHORT_NAME"))->AsString(),
                       [this, code] { MigrateGroupTechnology(code); });
      a->setObjectName(code);
    }
  }
  return true;
}

// Moves the current line's grouping to another category and, if the user wants, replaces units and
// change-over boxes with their nearest counterparts there. Lines are changed one by one, and
// results that no longer hold are reset afterwards.
void TForm_Selection_Groups::MigrateGroupTechnology(const QString& category) {
  TDataModule_Selection* sel = DataModule_Selection;
  TDataSet* lines = Lines();
  if (!sel || category.isEmpty() || !lines->Active() || lines->IsEmpty()) return;
  const QString oldCategory = lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString();
  if (category == oldCategory) return;
  // The grouping's lines, in the order the grid shows them.
  const int groupId = lines->FieldByName(S("GR_ID"))->AsInteger();
  RememberedLine = lines->FieldByName(S("IS_ID"))->AsInteger();
  // Collected as ids before any edit, because writing the category would change which lines match
  // while the walk is still going. For a line without a grouping (0) this takes in all the
  // ungrouped lines of its category that the view shows.
  QList<int> members;
  {
    const TBookmarkKeeper keep(lines);
    for (lines->First(); !lines->Eof(); lines->Next())
      if (lines->FieldByName(S("GR_ID"))->AsInteger() == groupId &&
          lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString() == oldCategory)
        members << lines->FieldByName(S("IS_ID"))->AsInteger();
  }
  QScrollBar* scroll = AA_DBGrid_IU_Groups->verticalScrollBar();
  const int scrolled = scroll ? scroll->value() : 0;
  const bool newUsesBoxes = DataModule_Reference && DataModule_Reference->TechnologyUsesChBox(category);
  const bool oldUsesBoxes = DataModule_Reference && DataModule_Reference->TechnologyUsesChBox(oldCategory);
  sel->BatchUpdate = true;
  // Drawings are kept when both categories use change-over boxes or neither does; a change between
  // the two kinds drops this.
  sel->KeepDrawings = newUsesBoxes == oldUsesBoxes;
  const TWaitScope wait;
  // Runs on every way out, a refused question included: clears the batch flags, cancels a line
  // left in edit, and puts the current line and the scroll position back.
  const auto done = qScopeGuard([&] {
    sel->BatchUpdate = false;
    sel->KeepDrawings = false;
    sel->ChBoxGroupGuard = false;
    sel->ChBoxCodeGuard = false;
    if (lines->Active() && IsEditMode(lines->State())) lines->Cancel();
    if (lines->Active()) lines->Refresh();
    restoreRememberedLine();
    if (scroll) scroll->setValue(scrolled);
  });
  if (!sel->HasGroups(0, nullptr, 0, CurrentBit)) return;
  const QString question = Text("_MsgConf_Erase_Group_Type",
                                "Warning ! If you change the type of selection, all your groupings will be deleted.\n"
                                "This include outdoor and indoor units selection and all drawings.\n"
                                "You can duplicate this revision number to try different values.\n"
                                "Do you want to continue ?");
  // Only asked: the groupings stay, and the migrated one is reset once its lines have moved.
  if (ShowMessageDialog(question, mtConfirmation, mbYesNo, 0, 2, mrYes, 0) != mrYes) return;
  // Puts the sort order back at the end. Meanwhile the lines are ordered by GR_ID alone, which the
  // loop does not write, so a post does not shift a line for its new category or box.
  const TIndexKeeper keepIndex(lines);
  setSortIndex("IndexIUGroups_Migration");
  const bool migrateUnits = ShowMessageDialog(Text("_MsgConf_Migrate_IU_CHBox",
                                                   "Do you also want migrate indoor units and CH boxes ?"),
                                              mtConfirmation, mbYesNo) == mrYes;
  // Read once for the whole grouping. With the answer No the list is empty and the units are not
  // looked at.
  const QStringList newUnits = migrateUnits ? UnitsOfCategory(category) : QStringList();
  QList<int> redraw;
  {
    const TControlsDisabler quiet(lines);
    sel->ChBoxGroupGuard = true;
    sel->ChBoxCodeGuard = true;
    for (const int lineId : members) {
      if (!lines->Locate(S("IS_ID"), lineId)) continue;
      TMemTable* table = sel->MemT_Selection;
      // Read before the category is written, so the choices below rest on the line's old unit and
      // box.
      const QString oldUnit = lines->FieldByName(S("IS_IU_CODE"))->AsString();
      const QString oldBox = lines->FieldByName(S("IS_CH_CODE"))->AsString();
      lines->Edit();
      sel->Guard_IS_TECHNOLOGY_CATEGORY = false;
      lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->SetAsString(category);
      // Set when a box or a unit is really replaced; such lines are reset one by one after the
      // loop.
      bool reset = false;
      if (migrateUnits && !oldBox.isEmpty() && newUsesBoxes) {
        const QString box = MigratedChBox(oldBox, category);
        if (!box.isEmpty()) {
          sel->SetFieldGuarded(table, S("IS_CH_CODE"), sel->ChBoxCodeGuard, box, 1);
          reset = true;
        }
      }
      // A unit whose code exists in the new category too is kept. One without any counterpart also
      // keeps its code, since an empty result writes nothing.
      if (migrateUnits && !oldUnit.isEmpty() && !newUnits.contains(oldUnit)) {
        const QString unit = MigratedUnitCode(oldUnit, newUnits);
        if (!unit.isEmpty()) {
          sel->SetFieldGuarded(table, S("IS_IU_CODE"), sel->Guard_IS_IU_CODE, unit, 1);
          reset = true;
        }
      }
      // Applies whatever the user answered about migrating units and boxes: a category without
      // change-over boxes may not keep a box or a box group on its lines.
      if (!newUsesBoxes) {
        lines->FieldByName(S("IS_CHBOX_GROUP"))->Clear();
        lines->FieldByName(S("IS_CH_CODE"))->Clear();
      }
      lines->Post();
      if (reset) redraw << lineId;
    }
    // Lowered here for the normal course; the scope guard above does the same when an exception
    // leaves the loop.
    sel->ChBoxGroupGuard = false;
    sel->ChBoxCodeGuard = false;
  }
  // Done after the controls are enabled again and the lines are posted. The grouping as a whole
  // follows, unless the lines had none.
  for (const int lineId : redraw) sel->ResetGroup(1, 0, lineId);
  if (groupId > 0) sel->ResetGroupById(groupId);
  // The lines and groupings again as stored: the reset cleared the lines' results and control
  // choices, which a later post of a line would otherwise write back.
  sel->ClearLookupFilters();
  sel->LoadSelection(SelectionMode);
  sel->ClearLookupFilters();
  RefreshGroupsPage();
  selui::ShowChBoxColumns(AA_DBGrid_IU_Groups);
  ForceStepFormSelectionGroups(8, true);
}

// Removes the groupings of the current product line after a confirmation. The first line ends up
// current and selected, whether the user agreed or not.
void TForm_Selection_Groups::UngroupAll() {
  TDataModule_Selection* sel = DataModule_Selection;
  AA_DBGrid_IU_Groups->LockInput();
  TDataSet* lines = Lines();
  // Set up before DisableControls, which it balances, so the grid is released and unlocked on any
  // way out.
  const auto done = qScopeGuard([&] {
    lines->EnableControls();
    if (lines->Active()) lines->First();
    AA_DBGrid_IU_Groups->ClearSelectedRows();
    try {
      SelectCurrentLine();
    } catch (...) {
      // The current line only: the walk's own result is what counts.
    }
    AA_DBGrid_IU_Groups->UnlockInput();
  });
  lines->DisableControls();
  const TWaitScope wait;
  // The reset itself belongs to ConfirmReset: nothing after it removes a grouping. What follows
  // records the step and brings the page up to date.
  if (sel->HasGroups(0, nullptr, 0, CurrentBit) &&
      sel->ConfirmReset(0, 0, 8, EraseGroupsQuestion(), 0, SelectionMode, nullptr, 0, 0, CurrentBit)) {
    ForceStepFormSelectionGroups(8, true);
    ApplyTechnology(CurrentBit);
    NextEnabled = CheckGroupsComplete();
    UpdateNavigation();
    if (MessageManager()) MessageManager()->Clear(false);
  }
}

// Groups the lines in one walk, cutting by room, floor, orientation or by the limits alone.
// Groupings are stored one at a time, so those made before a failure remain.
void TForm_Selection_Groups::AutoGroup(TAutoGroupMode mode) {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel) return;
  AA_DBGrid_IU_Groups->LockInput();
  const auto unlock = qScopeGuard([this] { AA_DBGrid_IU_Groups->UnlockInput(); });
  bool erase = false;
  if (sel->HasGroups(0, nullptr, 0, CurrentBit)) {
    // No keeps the present groupings and goes on with the walk. Yes leads to a second
    // confirmation, and a refusal there ends the command with nothing changed.
    erase = ShowMessageDialog(Text("_MsgConf0003", "Do you want to erase existing groupings ?"), mtConfirmation,
                              mbYesNo) == mrYes;
    if (erase && !sel->ConfirmReset(0, 0, 8, EraseGroupsQuestion(), 0, SelectionMode, nullptr, 0, 0, CurrentBit))
      return;
  }
  ApplyTechnology(CurrentBit);
  const TWaitScope wait;
  // The order has to suit the mode, since the walk compares neighbouring lines: lines of one room,
  // say, must stand together. Grouping everything keeps the order now in use.
  switch (mode) {
    case TAutoGroupMode::Room: setSortIndex(kIndexRoom); break;
    case TAutoGroupMode::Floor: setSortIndex(kIndexFloor); break;
    case TAutoGroupMode::Orientation: setSortIndex(kIndexOrientation); break;
    case TAutoGroupMode::All: break;
  }
  TDataSet* lines = Lines();
  RememberedLine = lines->Active() && !lines->IsEmpty() ? lines->FieldByName(S("IS_ID"))->AsInteger() : 0;
  // Filled only when the walk runs to its end. After an exception it keeps its defaults, so no
  // detail of a broken walk is shown.
  TAutoGroupResult result;
  QString refusal;
  std::exception_ptr failure;
  try {
    // The grid and the groupings' views stay still while the walk moves the cursors.
    const TControlsDisabler quietLines(lines);
    const TControlsDisabler quietGroups(sel->IBQ_Groups);
    sel->Loading = true;
    const auto loaded = qScopeGuard([sel] { sel->Loading = false; });
    // The lines are copied before the first grouping is made, because CreateGroup changes the very
    // table the walk would otherwise be reading.
    const std::vector<TAutoGroupLine> walk = ReadAutoGroupLines(lines);
    result = AutoGroupLines(
        walk, mode, Limits, erase, [this](const QStringList& ids) { return CreateGroup(ids, QString()); },
        [](const char* key) { return TextOf(key); });
  } catch (const EGroupingRefused& e) {
    // A change-over-box group larger than a grouping may be: the groupings made so far stay.
    refusal = e.Message();
  } catch (...) {
    // A grouping the database refused: those made before it stay, and the walk's account of
    // them is not shown, since it would name the refused one too.
    failure = std::current_exception();
  }
  // Runs after success and failure alike, once the controls are enabled again, so the page shows
  // the groupings that were stored.
  RefreshGroupsPage();
  if (result.Invalidated) ForceStepFormSelectionGroups(8, true);
  restoreRememberedLine();
  AA_DBGrid_IU_Groups->ClearSelectedRows();
  SelectCurrentLine();
  if (MessageManager()) {
    // With no account to show, the message left by an earlier command is taken away.
    if (result.Detail.isEmpty()) MessageManager()->Clear(false);
    else MessageManager()->ShowMessage(result.Detail);
  }
  if (!refusal.isEmpty()) ShowMessageDialog(refusal, mtWarning, mbOK);
  if (failure) sayNotStored(failure);
}

// Checks the groupings again, then goes to the next product line of the selection or, after the
// last, to the correction factors.
void TForm_Selection_Groups::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  // On a large project the step lasts: the window says so and stays painted, and the system's
  // request to end stops it between groupings.
  TProgressScope progress(Text("_Text_Group_Progress_Checking", "Checking the groupings…"), 0);
  RefreshGroupsPage();
  // A silent abort: CheckGroupsComplete has given its message where it has one, so nothing more is
  // said.
  if (!NextEnabled) throw EAbort();
  progress.Step(0);
  const TWaitScope wait;
  int next = 0;
  // The order is 1, 128, 1024, passing over absent ones. With a mask of 1153 (1 + 128 + 1024) the
  // page is gone through three times; with 1025 it goes from 1 straight to 1024.
  if (Line128 && CurrentBit == 1) next = 128;
  else if (Line1024 && (CurrentBit == 1 || CurrentBit == 128)) next = 1024;
  if (next) {
    // Tells Leave that the page stays up, so the grid keeps its data and the query its hooks. The
    // guard clears it even if leaving fails.
    SwitchingLine = true;
    const auto back = qScopeGuard([this] { SwitchingLine = false; });
    if (Leave(true)) {
      ApplyTechnology(next);
      RefreshGroupsPage();
      if (Lines()->Active()) Lines()->First();
    }
    return;
  }
  // Raised only while the next page opens: the groupings were purged just above, in
  // RefreshGroupsPage. The guard lowers it again, and checks the module because opening a page
  // runs much other code.
  DataModule_Selection->GroupsJustPurged = true;
  const auto purged = qScopeGuard([] {
    if (DataModule_Selection) DataModule_Selection->GroupsJustPurged = false;
  });
  Form_Draw->OpenPage(Form_Selection_Correction_Factors, this, true);
}

// The way back through the product lines, the reverse of NextClick: from 1024 to 128 if present,
// else to 1. With none before the current one, the wizard's own previous step is taken.
void TForm_Selection_Groups::GoToPreviousStep() {
  int previous = 0;
  if (CurrentBit == 128 && Line1) previous = 1;
  else if (CurrentBit == 1024) previous = Line128 ? 128 : Line1 ? 1 : 0;
  if (!previous) {
    TForm_Main::GoToPreviousStep();
    return;
  }
  ApplyTechnology(previous);
  RefreshGroupsPage();
  if (Lines()->Active()) Lines()->First();
}

// ---------------------------------------------------------------------------------------------

TForm_Rename_Group::TForm_Rename_Group(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  SetCaption(Text("_Text_Group_Rename_Group", "Rename"));
  resize(320, 150);
  NewLabel(this, QString(), Text("_Lib_Old_Name", "Old Name:"), QRect(16, 40, 100, 20));
  Edit_Old_Group_Name = new QLineEdit(this);
  Edit_Old_Group_Name->setObjectName(S("Edit_Old_Group_Name"));
  Edit_Old_Group_Name->setReadOnly(true);
  Edit_Old_Group_Name->setGeometry(120, 38, 184, 22);
  NewLabel(this, QString(), Text("_Lib_New_Name", "New Name:"), QRect(16, 70, 100, 20));
  Edit_New_Group_Name = new TEntryLineEdit(this);
  Edit_New_Group_Name->setObjectName(S("Edit_New_Group_Name"));
  Edit_New_Group_Name->setGeometry(120, 68, 184, 22);
}

// Fills in the name of the current line's grouping, as old name and as the text to edit. Without
// loaded lines both stay empty.
void TForm_Rename_Group::FormCreate() {
  TForm_Ancestor_Modal::FormCreate();
  QString name;
  if (DataModule_Selection && DataModule_Selection->MemT_Selection->Active())
    name = DataModule_Selection->MemT_Selection->FieldByName(S("lkup_GroupName"))->AsString();
  Edit_Old_Group_Name->setText(name);
  // The name column's length, however the text arrives (typed, pasted, dropped).
  Edit_New_Group_Name->setMaxLength(GroupNameLength());
  Edit_New_Group_Name->setText(name);
  SetCaption(Text("_Text_Group_Rename_Group", "Rename") + u' ' + name);
  Label_Title->setText(windowTitle());
  Edit_New_Group_Name->setFocus();
}

void TForm_Rename_Group::AA_Button_OKClick(QObject* sender) {
  const QString wanted = Edit_New_Group_Name->text().trimmed();
  // An unchanged name is returned as empty, which the caller takes as nothing to do. The result is
  // set before the base handler runs, so it is in place when that handler completes the dialog.
  SetResult(0, wanted == Edit_Old_Group_Name->text() ? QString() : wanted);
  TForm_Ancestor_Modal::AA_Button_OKClick(sender);
}

// moc's code for the classes of uForm_Selection_Groups.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection_Groups.cpp"
