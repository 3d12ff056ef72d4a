// The program's windows as its pages make them (see ProgramWindows.h).
#include "tests/road/ProgramWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "app/pages/uForm_Dialogs.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uProjectPages.h"
#include "app/pages/uForm_Welcome.h"
#include "app/uManager.h"
#include "app/uStartupRegistry.h"
#include "app/uSections.h"
#include "app/ui/uForm_About.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessage_Manager.h"
#include "app/startup/uForm_Splash.h"
#include "controls/ui/uForm_Choose_Switch.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "controls/ui/uForm_Selection_Select_CSS.h"
#include "documents/uForm_Print_Revision.h"
#include "tests/support/FirebirdTest.h"
#include "documents/uForm_Technical_Data_Product_Description.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_CAD_Export.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "selection_ui/uForm_Selection_Choose_OU.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "selection_ui/uForm_Selection_KELDA.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "selection_ui/uForm_Selection_Type.h"
#include "selection_ui/uForm_selection_Load_Calculation.h"
#include "selection_ui/uForm_selection_Load_Calculation_model.h"
#include "selection_ui/uSelectionPages.h"
#include "selection/uDataModule_Selection.h"

namespace qvtest {
namespace {

// A dialog made as the main window makes it (its creation step gives its buttons their
// pictures), laid out, its title band showing its caption.
template <class Dialog>
QWidget* modal() {
  // Dialog must offer Caption, Label_Title and FormResize, or the template does not compile for
  // it. Without Form_Draw the dialog is still made and laid out, but ShowFormControls is left out.
  Dialog* dialog = TForm_Ancestor::CreateWithParams<Dialog>(nullptr, nullptr);
  if (Form_Draw) Form_Draw->ShowFormControls(dialog, true);
  dialog->FormResize();
  dialog->Label_Title->setText(dialog->Caption());
  dialog->Label_Title->adjustSize();
  return dialog;
}

// The combinations dialog as the indoor-unit step opens it for the packaged line it shows (a
// step on another line leaves the dialog its own, the KELDA line): prepared with its outdoor
// units and combinations as the main window prepares a modal dialog, then shown as the others.
QWidget* combinations() {
  const int line = DataModule_Selection ? DataModule_Selection->CurrentTechnology : 0;
  // The dialog writes its result into its infos while it lives.
  auto* infos = new TForm_Infos(TForm_Params{QVariant(), line});
  TForm_Selection_KELDA* dialog = TForm_Ancestor::CreateWithParams<TForm_Selection_KELDA>(nullptr, infos);
  // The dialog gets a raw pointer, so infos is freed on its destroyed signal: QObject's destructor
  // sends it after the destructors of the derived classes have run, when they can no longer write
  // to infos.
  QObject::connect(dialog, &QObject::destroyed, [infos] { delete infos; });
  // Without the data module the dialog is returned as made, with no preparation, layout or title.
  if (!DataModule_Selection) return dialog;
  dialog->PreviousPage = Form_Draw ? Form_Draw->CurrentPage.data() : nullptr;
  // The caption is reset before PrepareDialog and read again after it, so the window and its title
  // band both show what DisplayCaption holds by then.
  dialog->DisplayCaption = dialog->OriginalCaption;
  dialog->PrepareDialog();
  if (Form_Draw) Form_Draw->ShowFormControls(dialog, true);
  dialog->FormResize();
  dialog->SetCaption(dialog->DisplayCaption);
  dialog->Label_Title->setText(dialog->DisplayCaption);
  dialog->Label_Title->adjustSize();
  return dialog;
}

}  // namespace

// Pairs each name with a function that makes the window; no window is made until that function is
// called. prepared is read now, not at that call, and picks how TForm_Selection_KELDA is made:
// combinations runs PrepareDialog when the data module exists, modal leaves that step out.
std::vector<std::pair<const char*, std::function<QWidget*()>>> ReachableWindows(bool prepared) {
  return {
      {"TForm_Piping_Drawing_Legend", [] { return new TForm_Piping_Drawing_Legend; }},
      {"TForm_Piping_Drawing_Properties", [] { return new TForm_Piping_Drawing_Properties; }},
      {"TForm_Piping_Recommendation", [] { return new TForm_Piping_Recommendation; }},
      {"TForm_Selection_Regulation_2_Legend", [] { return new TForm_Selection_Regulation_2_Legend; }},
      {"TForm_Electrical_Drawing_2_Properties", [] { return new TForm_Electrical_Drawing_2_Properties; }},
      {"TForm_Electrical_Drawing_2_Legend", [] { return new TForm_Electrical_Drawing_2_Legend; }},
      {"TForm_Electrical_Drawing_2_Help", [] { return new TForm_Electrical_Drawing_2_Help; }},
      {"TForm_PrintSetup", [] { return new TForm_PrintSetup; }},
      {"TForm_Selection_OU_Recommendation", [] { return new TForm_Selection_OU_Recommendation; }},
      {"TForm_Technical_Data", [] { return new TForm_Technical_Data; }},
      {"TForm_Technical_Data_Product_Description", [] { return new TForm_Technical_Data_Product_Description; }},
      {"TForm_Selection_KELDA_Legend", [] { return new TForm_Selection_KELDA_Legend; }},
      // The message window as the message manager opens it: the title of the page's button and
      // the message.
      {"TForm_Message",
       [] {
         auto* window = new TForm_Message(Form_Draw);
         window->SetCaption(Manager->GetText(QStringLiteral("_Caption_Grouping_Detail")));
         window->Text = Manager->GetText(QStringLiteral("_MsgInfo_PipingLength"));
         window->InitPopup(nullptr);
         return window;
       }},
      {"TForm_About", [] { return new TForm_About(Form_Draw); }},
      // The zoom window a double click opens on the project's description.
      {"TAA_ZipForm",
       [] {
         // This window comes from the memo on the project page, not from a new here, so ZoomForm()
         // is read after OpenZoomWindow.
         TAA_DBMemo* memo = EnsureStepPage(Form_Project)->AA_DBMemo_Description;
         memo->OpenZoomWindow();
         return static_cast<QWidget*>(memo->ZoomForm());
       }},
      {"TForm_Choose_Switch", modal<TForm_Choose_Switch>},
      {"TForm_Print_Revision", modal<TForm_Print_Revision>},
      {"TForm_Import_Drawing", modal<TForm_Import_Drawing>},
      {"TForm_Rename_Group", modal<TForm_Rename_Group>},
      {"TForm_CAD_Export", modal<TForm_CAD_Export>},
      {"TForm_Selection_Choose_OU", modal<TForm_Selection_Choose_OU>},
      {"TForm_Change_User", modal<TForm_Change_User>},
      {"TForm_selection_Load_Calculation", modal<TForm_selection_Load_Calculation>},
      {"TForm_selection_Load_Calculation_model", modal<TForm_selection_Load_Calculation_model>},
      {"TForm_Selection_KELDA", prepared ? combinations : modal<TForm_Selection_KELDA>},
      {"TForm_Selection_Type_KELDA", modal<TForm_Selection_Type_KELDA>},
      {"TForm_Selection_Type_Centrifuge", modal<TForm_Selection_Type_Centrifuge>},
      {"TForm_Selection_Select_CSS", modal<TForm_Selection_Select_CSS>},
      {"TForm_Selection_Select_Timer_CSS", modal<TForm_Selection_Select_Timer_CSS>},
      {"TForm_Selection_Select_Screen_CSS", modal<TForm_Selection_Select_Screen_CSS>}};
}

std::vector<std::pair<const char*, std::function<QWidget*()>>> WelcomeDialogs() {
  return {{"TForm_Edit_Company", modal<TForm_Edit_Company>}, {"TForm_Parameters", modal<TForm_Parameters>}};
}

// typeid on the dereferenced pointer gives the class the object really has, where metaObject()
// would name the nearest one with Q_OBJECT. window must not be null: typeid would throw
// std::bad_typeid.
QString ClassOf(const QWidget* window) {
  int status = 0;
  // __cxa_demangle allocates the name with malloc, so it is released with free once text holds a
  // copy; free also takes the null of a failed call. After a failure the mangled name is returned.
  char* name = abi::__cxa_demangle(typeid(*window).name(), nullptr, nullptr, &status);
  const QString text = QString::fromLatin1(status == 0 && name ? name : typeid(*window).name());
  std::free(name);
  return text;
}

// Follows the order of the steps, then adds two pages named here by hand. A page that is null or
// not a TForm_Main is skipped. Manager and its Sections must exist.
QList<TForm_Main*> AllPages() {
  QList<TForm_Main*> pages;
  for (TStep* step : Manager->Sections->AllSteps())
    if (auto* page = qobject_cast<TForm_Main*>(step->Page())) pages << page;
  for (TForm_Main* page : {static_cast<TForm_Main*>(Form_First_Run.data()),
                           static_cast<TForm_Main*>(EnsureStepPage(Form_Selection_Regulation))})
    if (page) pages << page;
  return pages;
}

// Reads class declarations in the headers as text, maps each class to its bases and follows the
// map up to one of roots. Classes that serve as a base of another are left out: with root A, B
// derived from A and C from B, the answer is C alone.
QStringList ClassesInCodeDerivedFrom(const QStringList& roots) {
  // Takes the class name and the base list up to the brace, so a forward declaration does not
  // match. An enum class with a fixed type does, but a "base" such as int leads to no root and it
  // drops out.
  static const QRegularExpression declaration(QStringLiteral(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{)"));
  static const QRegularExpression access(QStringLiteral(R"(\b(?:public|protected|private|virtual)\b)"));
  QHash<QString, QStringList> bases;
  const QDir root(SourcePath(QString()));
  for (const QString& top : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // Classes in these folders neither appear in the answer nor count as deriving from another
    // class.
    if (top == u"tests" || top == u"bench" || top.startsWith(u"build")) continue;
    QDirIterator it(root.filePath(top), {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString code = QString::fromUtf8(file.readAll());
      for (auto m = declaration.globalMatch(code); m.hasNext();) {
        const auto found = m.next();
        // For "public A, private virtual B" this stores "A" and "B". The class name is kept
        // without its namespace, so two classes of one name share an entry.
        for (QString base : found.captured(2).split(u',')) bases[found.captured(1)] << base.remove(access).trimmed();
      }
    }
  }
  const std::function<bool(const QString&, int)> derives = [&](const QString& c, int depth) {
    // A root counts as derived from itself, so one that has a base and nothing deriving from it is
    // listed too.
    if (roots.contains(c)) return true;
    // Ends the walk if the names form a circle, which merged classes of one name could cause.
    if (depth > 20) return false;
    for (const QString& b : bases.value(c))
      if (derives(b, depth + 1)) return true;
    return false;
  };
  QSet<QString> derivedFrom;
  for (const QStringList& list : std::as_const(bases)) derivedFrom.unite(QSet<QString>(list.begin(), list.end()));
  QStringList classes;
  for (auto it = bases.cbegin(); it != bases.cend(); ++it)
    if (!derivedFrom.contains(it.key()) && derives(it.key(), 0)) classes << it.key();
  // QHash gives its keys in no fixed order; sorting makes the result the same from run to run.
  classes.sort();
  return classes;
}

}  // namespace qvtest
