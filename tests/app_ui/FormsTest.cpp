/*
 * Drives the main window through page switches, section buttons, layout, closing and mouse
 * handling, with small test pages in place of the program's own. The Frame fixture builds a new
 * Manager over a temporary folder, registers the steps of kSteps, makes the window and then one
 * page for each step, and takes them down in the opposite order. The tests switch pages through
 * the window, then read the counters on the pages, the Visited marks of the steps and the state of
 * the window's controls. Message dialogs are answered by the fixture, Yes unless a test changes
 * it, and their texts are kept for checking. Tests that replace shared services or globals put
 * them back or clear them before they end.
 */
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCoreServices.h"
#include "app/uManager.h"
#include "app/ui/uAbort.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uResize.h"
#include "app/ui/uUiServices.h"
#include "app/ui/uWaitCursor.h"
#include "app/uCoreServices.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

#include <stdexcept>

namespace {

// A small step page: one content label, one label that page switches leave alone, and
// switches to refuse leaving or to fail while entering.
class TTestPage : public TForm_Main {
 public:
  // Hands the descriptor to the next page built, since the constructor takes only a parent. The
  // constructor copies the pointer into cls, so changing it later leaves existing pages alone;
  // null gives a page without a descriptor.
  static inline const TPageClass* NextClass = nullptr;
  explicit TTestPage(QWidget* parent = nullptr) : TForm_Main(parent), cls(NextClass) {
    Content = new QLabel("content", this);
    Content->setObjectName("Content");
    Content->setGeometry(300, 200, 100, 20);
    Fixed = new QLabel("fixed", this);
    SetTag(Fixed, 1);
    if (cls) SetCaption(cls->ClassName);
  }
  const TPageClass* PageClass() const override { return cls; }
  // Style 2 is one that hides the step labels. Tests that read Label_TitleStep therefore set style
  // 5 on the page first.
  void FormCreate() override {
    TForm_Main::FormCreate();
    SkinStyle = 2;
  }
  // The window asks this before it leaves the page; false makes SwitchToPage return false and keep
  // the page.
  bool Save(bool) override { return !RefuseLeave; }
  // The throw comes last on purpose: the entry is already counted and the base class has done its
  // work, so the window has to recover from a page that was entered and then failed.
  void EnterForward() override {
    ++ForwardEntries;
    TForm_Main::EnterForward();
    if (ThrowOnEnter) throw std::runtime_error("Entering failed");
  }
  void EnterBackward() override {
    ++BackwardEntries;
    TForm_Main::EnterBackward();
    if (ThrowOnEnter) throw std::runtime_error("Entering failed");
  }
  // Counts without calling the base class, so a test can tell how often the window reported the
  // page as shown.
  void AfterShow() override { ++AfterShows; }

  // Not owned: the fixture's classes vector holds the descriptor and must outlive the page.
  const TPageClass* cls;
  QLabel* Content;
  QLabel* Fixed;
  bool RefuseLeave = false, ThrowOnEnter = false;
  int ForwardEntries = 0, BackwardEntries = 0, AfterShows = 0;
};

// Sections 1 to 3 with the steps the tests walk through.
struct StepDef {
  // Step numbers run on through all the sections, while order starts again at 0 in each. Step 5
  // has order 1 in section 2, which the label shows as STEP 2/6.
  int section, step, order;
  bool direct;
};
// Steps 1, 2, 4, 5 and 10 are directly reachable; the expected results about visited steps and
// previous targets follow from this column.
const StepDef kSteps[] = {
    {1, 1, 0, true},  {1, 2, 1, true},  {1, 3, 2, false},                                        // project
    {2, 4, 0, true},  {2, 5, 1, true},  {2, 6, 2, false}, {2, 7, 3, false}, {2, 8, 4, false}, {2, 9, 5, false},
    {3, 10, 0, true}, {3, 11, 1, false},
};

struct Frame : ::testing::Test {
  QTemporaryDir dir;
  // Held by pointer so that a descriptor keeps its address while the vector grows: pages made
  // later point to it.
  std::vector<std::unique_ptr<TPageClass>> classes;
  // QPointer turns null when a test deletes a page itself, so TearDown deletes nothing twice.
  std::map<int, QPointer<TTestPage>> pages;  // by step number
  TForm_Draw* draw = nullptr;
  qvtest::MessageDialogAnswerer answerer{qvtest::MessageDialogAnswerer::Close(mrYes)};
  // Refers to the answerer's own list, so it must be declared after it; clearing it clears what
  // the answerer has collected.
  QStringList& dialogs = answerer.Texts;

  void SetUp() override {
    TManagerEnvironment env;
    env.ExeDir = env.CurrentDir = env.TempDir = env.DocumentsDir = dir.path();
    // A manager left by an earlier test would bring its sections and visited steps along, so each
    // test starts with a new one.
    delete Manager;
    Manager = new TManager(env);
    for (const StepDef& d : kSteps) {
      auto cls = std::make_unique<TPageClass>();
      cls->ClassName = QString("TPage%1").arg(d.step);
      cls->SectionId = quint8(d.section);
      cls->StepId = quint8(d.step);
      cls->StepOrder = d.order;
      cls->DirectlyReachable = d.direct;
      RegisterStep(*cls);
      classes.push_back(std::move(cls));
    }
    draw = new TForm_Draw;
    // No waiting after either answer to the closing question, so the tests that close the window
    // don't pause.
    draw->CloseWaitAgreedMs = draw->CloseWaitRefusedMs = 0;
    draw->MakeDraggable();
    for (const auto& cls : classes) {
      // Must be set before each creation, as the page reads it in its constructor.
      TTestPage::NextClass = cls.get();
      pages[cls->StepId] = TForm_Ancestor::CreateWithParams<TTestPage>(qApp, nullptr);
    }
  }
  void TearDown() override {
    // Pages go first, while the window that hosts their controls still exists. The manager goes
    // last, since it holds the steps the pages are bound to.
    for (auto& [id, page] : pages) delete page.data();
    delete draw;
    delete Manager;
    Manager = nullptr;
  }
  TTestPage* Page(int step) { return pages[step]; }
  // Steps are looked up within a section, so kSteps first gives the section of the number. A
  // number that isn't in the table gives null.
  TStep* Step(int step) {
    for (const StepDef& d : kSteps)
      if (d.step == step) return Manager->Sections->FindSection(d.section)->Steps.FindStep(step);
    return nullptr;
  }
};

}  // namespace

TEST_F(Frame, PagesBindToTheirSteps) {
  EXPECT_EQ(Step(5)->Page(), Page(5));
  EXPECT_TRUE(Step(5)->DirectlyReachable);
  EXPECT_FALSE(Step(6)->DirectlyReachable);
  // Controls live on the main window, hidden; tag 1 stays on the page.
  EXPECT_EQ(Page(5)->Content->parentWidget(), draw);
  EXPECT_TRUE(Page(5)->Content->isHidden());
  EXPECT_EQ(Page(5)->Fixed->parentWidget(), Page(5));
}

// A switch is refused for a null page, for the page already shown and for any page while Busy is
// set. A refusal enters nothing, so the counters stay where they were.
TEST_F(Frame, SwitchGuards) {
  EXPECT_FALSE(draw->SwitchToPage(nullptr, true));
  ASSERT_TRUE(draw->SwitchToPage(Page(1), true));
  EXPECT_EQ(Page(1)->ForwardEntries, 1);
  EXPECT_FALSE(draw->SwitchToPage(Page(1), true));
  EXPECT_EQ(Page(1)->ForwardEntries, 1);
  draw->Busy = true;
  EXPECT_FALSE(draw->SwitchToPage(Page(2), true));
  EXPECT_FALSE(draw->GoToPage(Page(2), true));
  // The variable already holds a page, so OpenPage has nothing to create and the refusal comes
  // from Busy.
  QPointer<TTestPage> variable = Page(2);
  EXPECT_FALSE(draw->OpenPage(variable, nullptr, true));
  draw->Busy = false;
  EXPECT_EQ(draw->CurrentPage, Page(1));
  EXPECT_EQ(Page(2)->ForwardEntries, 0);
}

TEST_F(Frame, SwitchShowsTheNewPageAndSetsTheCaption) {
  ASSERT_TRUE(draw->SwitchToPage(Page(1), true));
  ASSERT_TRUE(draw->SwitchToPage(Page(2), true));
  EXPECT_FALSE(Page(1)->Content->isVisibleTo(draw));
  EXPECT_TRUE(Page(2)->Content->isVisibleTo(draw));
  EXPECT_EQ(draw->windowTitle(), "TPage2");
  EXPECT_EQ(Page(2)->PreviousPage, Page(1));
  EXPECT_EQ(Page(2)->AfterShows, 1);
  EXPECT_FALSE(draw->Busy);
  // Tag 4 marks the buttons while a switch runs; tag 0 and no waiting state mean that the button
  // can be used again.
  EXPECT_EQ(ControlTag(draw->AA_Button_Next), 0);
  EXPECT_FALSE(draw->AA_Button_Next->Waiting());
  // Backward entries keep the page the current one was opened from.
  ASSERT_TRUE(draw->SwitchToPage(Page(1), false));
  EXPECT_EQ(Page(1)->BackwardEntries, 1);
  // Page 1 was first entered with no page before it. Coming back from page 2 must not record page
  // 2 as its previous page, or PREVIOUS could lead in a circle.
  EXPECT_EQ(Page(1)->PreviousPage, nullptr);
}

TEST_F(Frame, RefusedLeaveKeepsThePage) {
  ASSERT_TRUE(draw->SwitchToPage(Page(1), true));
  // PREVIOUS is hidden before the refused switch, so the test can tell restoring the page's own
  // state from simply showing the buttons again.
  Page(1)->PreviousEnabled = false;
  Page(1)->UpdateNavigation();
  ASSERT_TRUE(draw->AA_Button_Previous->isHidden());
  Page(1)->RefuseLeave = true;
  EXPECT_FALSE(draw->SwitchToPage(Page(2), true));
  EXPECT_EQ(draw->CurrentPage, Page(1));
  EXPECT_FALSE(Page(1)->Leaving);
  EXPECT_EQ(Page(2)->ForwardEntries, 0);
  EXPECT_TRUE(Page(1)->Content->isVisibleTo(draw));
  EXPECT_FALSE(Page(2)->Content->isVisibleTo(draw));
  // The hidden PREVIOUS of the page stays hidden.
  EXPECT_TRUE(draw->AA_Button_Previous->isHidden());
  // Tag 2 is the hidden state and tag 0 the shown one.
  EXPECT_EQ(ControlTag(draw->AA_Button_Previous), 2);
  EXPECT_TRUE(dialogs.isEmpty());
}

// The page that left stays shown, entered again as when it is come back to (its controls are
// linked to their data again), its step the current one, whichever way the switch went.
TEST_F(Frame, ErrorWhileEnteringShowsItAndKeepsTheOldPage) {
  // The second row starts on page 4, where the first one ended, so both rows make a real switch
  // before the failing one.
  struct Case {
    int from, to;
    bool forward;
    const char *title, *label;
  } cases[] = {{4, 5, true, "TPage4", "STEP 1/6 :"}, {5, 4, false, "TPage5", "STEP 2/6 :"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forward);
    for (int step : {c.from, c.to}) {
      Page(step)->SkinStyle = 5;  // shows the step label
      Page(step)->ThrowOnEnter = false;
    }
    ASSERT_TRUE(draw->SwitchToPage(Page(c.from), true));
    // Taken after arriving on the page, so the differences below hold only the entry made after
    // the failure.
    const int forward = Page(c.from)->ForwardEntries, backward = Page(c.from)->BackwardEntries;
    dialogs.clear();
    Page(c.to)->ThrowOnEnter = true;
    EXPECT_FALSE(draw->SwitchToPage(Page(c.to), c.forward));
    EXPECT_EQ(dialogs, QStringList({"Entering failed"}));
    EXPECT_EQ(draw->CurrentPage, Page(c.from));
    // The old page is entered again in the direction opposite to the failed switch. From 4 forward
    // to 5, page 4 gets one more backward entry; from 5 backward to 4, page 5 gets one more
    // forward entry.
    EXPECT_EQ(Page(c.from)->BackwardEntries - backward, c.forward ? 1 : 0);
    EXPECT_EQ(Page(c.from)->ForwardEntries - forward, c.forward ? 0 : 1);
    EXPECT_TRUE(Page(c.from)->Content->isVisibleTo(draw));
    EXPECT_FALSE(Page(c.to)->Content->isVisibleTo(draw));
    EXPECT_EQ(draw->windowTitle(), c.title);
    EXPECT_EQ(draw->Label_TitleStep->text(), c.label);
    // The failed page's step must not stay current: PREVIOUS and the step label start from the
    // section's current step.
    ASSERT_TRUE(draw->CurrentSection && draw->CurrentSection->Steps.GetCurrentStep());
    EXPECT_EQ(draw->CurrentSection->Steps.GetCurrentStep()->Page(), Page(c.from));
    EXPECT_FALSE(draw->Busy);
    Page(c.to)->ThrowOnEnter = false;
  }
}

TEST_F(Frame, StepLabelCountsTheSectionsSteps) {
  // The first number is the step's order plus one, and the second counts every step of the
  // section, reachable or not: step 6 has order 2 among the six steps of section 2, hence 3/6.
  struct Case {
    int step;
    const char* label;
  } cases[] = {{4, "STEP 1/6 :"}, {5, "STEP 2/6 :"}, {6, "STEP 3/6 :"}, {2, "STEP 2/3 :"}, {10, "STEP 1/2 :"}};
  for (const Case& c : cases) {
    Page(c.step)->SkinStyle = 5;  // shows the step label
    ASSERT_TRUE(draw->SwitchToPage(Page(c.step), true)) << c.step;
    EXPECT_EQ(draw->Label_TitleStep->text(), c.label);
    // right() is the label's last pixel, so adding 1 gives the first free one, and the title
    // starts 5 pixels further on.
    EXPECT_EQ(draw->Label_Header_Title->x(), draw->Label_TitleStep->geometry().right() + 1 + 5);
    EXPECT_TRUE(draw->Label_TitleStep->isVisibleTo(draw));
  }
}

// The search walks back to the nearest step that is directly reachable or visited, then into
// earlier sections. From 7, step 6 is neither, so 5 is taken; once 6 is visited, it is taken. From
// 10 the result is 5, or 8 when 8 was visited. The state is set by hand, with no page switch, so
// only FindPreviousStep is tried.
TEST_F(Frame, PreviousTargets) {
  struct Case {
    const char* name;
    int current;
    std::vector<int> visited;
    int expected;  // 0: none
  } cases[] = {
      {"open page goes to welcome", 2, {}, 1},
      {"first page has none", 1, {}, 0},
      {"skips a step neither reachable nor visited", 7, {}, 5},
      {"takes a visited step", 7, {6}, 6},
      {"earlier section's highest reachable", 10, {}, 5},
      {"earlier section's highest visited", 10, {8}, 8},
      {"not-reachable project step in section 1 is skipped", 4, {}, 2},
      {"visited project step in section 1", 4, {3}, 3},
  };
  for (const Case& c : cases) {
    // The marks live in the manager and would carry over from the row before.
    for (int i = 1; i <= 11; ++i) Step(i)->Visited = false;
    for (int v : c.visited) Step(v)->Visited = true;
    TStep* current = Step(c.current);
    TMain_Section* section = nullptr;
    for (const StepDef& d : kSteps)
      if (d.step == c.current) section = Manager->Sections->FindSection(d.section);
    section->Steps.SetCurrentStep(current);
    // Whatever mark SetCurrentStep may leave on the current step is cleared, and the row's own
    // marks are set again, so the search sees just the visits the row names.
    current->Visited = false;
    for (int v : c.visited) Step(v)->Visited = true;
    draw->CurrentSection = section;
    TStep* target = draw->FindPreviousStep();
    // Step numbers start at 1, so 0 can stand for no target.
    EXPECT_EQ(target ? target->StepId : 0, c.expected) << c.name;
  }
}

TEST_F(Frame, PreviousClickShowsTheTargetBackward) {
  ASSERT_TRUE(draw->SwitchToPage(Page(4), true));
  ASSERT_TRUE(draw->SwitchToPage(Page(5), true));
  // The handler is called directly with the button as its sender, so no mouse event or visible
  // window is needed.
  draw->AA_Button_Previous->OnClick(draw->AA_Button_Previous);
  EXPECT_EQ(draw->CurrentPage, Page(4));
  EXPECT_EQ(Page(4)->BackwardEntries, 1);
  // While a switch runs (tag 4) PREVIOUS aborts silently.
  SetTag(draw->AA_Button_Previous, 4);
  EXPECT_THROW(Page(4)->PreviousClick(nullptr), EAbort);
  SetTag(draw->AA_Button_Next, 4);
  EXPECT_THROW(Page(4)->NextClick(nullptr), EAbort);
  SetTag(draw->AA_Button_Previous, 0);
  SetTag(draw->AA_Button_Next, 0);
}

TEST_F(Frame, SectionButtonsFollowTheLastUsedStep) {
  ASSERT_TRUE(draw->SwitchToPage(Page(1), true));
  // With 5 as the last used step, the reachable steps 4 and 5 become visited and section 2 opens.
  // Section 3 starts at step 10 and stays closed.
  draw->UpdateReachableSteps(false, 5);
  draw->UpdateSectionButtons();
  EXPECT_TRUE(Step(4)->Visited && Step(5)->Visited);
  EXPECT_FALSE(Step(6)->Visited);  // not directly reachable
  EXPECT_TRUE(draw->AA_Button_Project->Enabled());
  EXPECT_TRUE(draw->AA_Button_Selection->Enabled());
  EXPECT_FALSE(draw->AA_Button_Piping_Drawing->Enabled());
  // Being enabled follows the last used step, while being down follows the page shown, which is
  // still page 1.
  EXPECT_TRUE(draw->AA_Button_Project->Down());
  EXPECT_FALSE(draw->AA_Button_Selection->Down());

  // No call to UpdateSectionButtons follows here: the button must already be enabled when this
  // returns.
  draw->UpdateReachableSteps(false, 10);
  EXPECT_TRUE(draw->AA_Button_Piping_Drawing->Enabled());

  // Forcing a lower step cuts off every later section.
  draw->UpdateReachableSteps(true, 1);
  EXPECT_FALSE(Step(4)->Visited);
  EXPECT_FALSE(draw->AA_Button_Selection->Enabled());
  EXPECT_FALSE(draw->AA_Button_Piping_Drawing->Enabled());

  // The core asks for the same through the user's services (a forced last used step).
  draw->UpdateReachableSteps(false, 10);
  ASSERT_TRUE(Step(4)->Visited);
  // The global points to this test's window only for the request. It is cleared again because
  // TearDown deletes the window.
  Form_Draw = draw;
  InstallUserServices();
  CoreServices().ResetReachableSteps();
  SetCoreServices(nullptr);
  Form_Draw = nullptr;
  EXPECT_FALSE(Step(4)->Visited);
  EXPECT_FALSE(draw->AA_Button_Selection->Enabled());
}

TEST_F(Frame, GoToSection) {
  ASSERT_TRUE(draw->SwitchToPage(Page(4), true));
  draw->UpdateReachableSteps(false, 10);
  // Section 1 opens its order-1 step, backward from step 4.
  draw->GoToSection(1);
  // Section 1 opens at page 2, not at its first step; sections 2 and 3 open at their order-0
  // steps, pages 4 and 10. Going to an earlier section counts as backward, to a later one as
  // forward.
  EXPECT_EQ(draw->CurrentPage, Page(2));
  EXPECT_EQ(Page(2)->BackwardEntries, 1);
  draw->GoToSection(1);  // the current section: nothing
  EXPECT_EQ(Page(2)->BackwardEntries + Page(2)->ForwardEntries, 1);
  draw->GoToSection(3);
  EXPECT_EQ(draw->CurrentPage, Page(10));
  EXPECT_EQ(Page(10)->ForwardEntries, 1);
  // A click on the button of another section switches through the same path.
  draw->AA_Button_Selection->OnClick(draw->AA_Button_Selection);
  EXPECT_EQ(draw->CurrentPage, Page(4));
  EXPECT_TRUE(draw->AA_Button_Selection->Down());
  EXPECT_FALSE(draw->AA_Button_Piping_Drawing->Down());
}

TEST_F(Frame, SetStepVisitedTouchesTheCurrentSectionOnly) {
  ASSERT_TRUE(draw->SwitchToPage(Page(4), true));
  // The number is looked up among the steps of the current section, here 2. Step 11 belongs to
  // section 3, so asking for it changes nothing.
  draw->SetStepVisited(true, 7);
  EXPECT_TRUE(Step(7)->Visited);
  draw->SetStepVisited(true, 11);  // another section's step
  EXPECT_FALSE(Step(11)->Visited);
}

TEST_F(Frame, NavigationTagsFollowThePage) {
  struct Case {
    int style;
    bool labels;
    int closeFromBottom;  // -1: keeps its place
  } cases[] = {{1, false, -1}, {2, false, 70}, {4, false, 70}, {5, true, 70}, {6, true, 70}, {7, true, 55}};
  // Steps 4 and 5 take turns because switching to the page already shown is refused.
  int step = 4;
  for (const Case& c : cases) {
    Page(step)->SkinStyle = quint8(c.style);
    // Read before the switch, since style 1 leaves the buttons where they were and has no fixed
    // place to compare with.
    const int closeTop = draw->AA_Button_Close->y();
    ASSERT_TRUE(draw->SwitchToPage(Page(step), true));
    EXPECT_EQ(draw->Label_TitleStep->isVisibleTo(draw), c.labels) << c.style;
    EXPECT_EQ(draw->Label_Header_Title->isVisibleTo(draw), c.labels) << c.style;
    // The window is 743 high and a button 34, so a distance of 70 from the bottom gives a top of
    // 639, and 55 gives 654.
    const int expectedTop = c.closeFromBottom < 0 ? closeTop : 743 - 34 - c.closeFromBottom;
    EXPECT_EQ(draw->AA_Button_Close->y(), expectedTop) << c.style;
    // NEXT starts at 1024 - 130 - 400 = 494 and PREVIOUS at 364, so the two touch and share the
    // top of the close button.
    EXPECT_EQ(draw->AA_Button_Next->geometry(), QRect(1024 - 130 - 400, expectedTop, 130, 34));
    EXPECT_EQ(draw->AA_Button_Previous->geometry(), QRect(1024 - 130 - 400 - 130, expectedTop, 130, 34));
    step = step == 4 ? 5 : 4;
  }
  // After six rows step is back at 4 while page 5 is shown, so the next switch is a real one.
  Page(step)->SectionButtonsEnabled = false;
  Page(step)->NextEnabled = false;
  ASSERT_TRUE(draw->SwitchToPage(Page(step), true));
  EXPECT_FALSE(draw->AA_Button_Project->isVisibleTo(draw));
  EXPECT_FALSE(draw->AA_Button_Next->isVisibleTo(draw));
  EXPECT_TRUE(draw->AA_Button_Previous->isVisibleTo(draw));
}

TEST_F(Frame, SetControlTagWaitsWhileSwitching) {
  QLabel* label = draw->Label_Top_Left;
  SetControlTag(label, 0);
  EXPECT_FALSE(label->isHidden());
  SetControlTag(label, 2);
  EXPECT_TRUE(label->isHidden());
  // With the third argument set, tag 0 leaves the hidden label hidden.
  SetControlTag(label, 0, true);
  EXPECT_TRUE(label->isHidden());
  draw->Busy = true;
  // While Busy is set the new tag is recorded but not applied: the label has tag 0 and is still
  // hidden.
  SetControlTag(label, 0);
  EXPECT_TRUE(label->isHidden());
  EXPECT_TRUE(ControlHasTag(label, 0));
  draw->Busy = false;
}

TEST_F(Frame, OpenPageCreatesOnceAndReplacesParams) {
  TTestPage::NextClass = nullptr;
  QPointer<TTestPage> variable;
  TForm_Infos infos{{42, "x"}};
  ASSERT_TRUE(draw->OpenPage(variable, nullptr, true, &infos));
  ASSERT_TRUE(variable);
  TTestPage* first = variable;
  EXPECT_EQ(variable->GetParam0().toInt(), 42);
  // The window must leave the page first, because opening the page already shown would be refused.
  ASSERT_TRUE(draw->SwitchToPage(Page(1), true));
  // One parameter replaces two: the first becomes 7, and the old "x" must not survive as the
  // second.
  TForm_Infos other{{7}};
  ASSERT_TRUE(draw->OpenPage(variable, nullptr, true, &other));
  EXPECT_EQ(variable, first);
  EXPECT_EQ(variable->GetParam0().toInt(), 7);
  EXPECT_TRUE(variable->IsParamEmpty(1));
  // OpenPage made this page, so it isn't in the fixture's map and TearDown wouldn't delete it.
  delete first;
}

// A page's controls live on the main window; they go with the page, not with the window, since
// their handlers are the page's.
TEST_F(Frame, APagesControlsGoWithThePage) {
  // These pointers turn null when the labels are destroyed, which is how the deletion is seen.
  QPointer<QLabel> content = Page(1)->Content, fixed = Page(1)->Fixed;
  ASSERT_EQ(content->parentWidget(), draw);
  ASSERT_EQ(fixed->parentWidget(), Page(1));
  QPointer<QWidget> own = new QLabel("the window's own", draw);
  delete Page(1);
  EXPECT_FALSE(content);
  EXPECT_FALSE(fixed);
  EXPECT_TRUE(own);  // what the window made itself stays
  EXPECT_TRUE(Page(2)->Content);
}

TEST_F(Frame, ClosingAsksAndLeavesThePage) {
  // Closing the last window would otherwise ask the test program's own application to quit.
  QApplication::setQuitOnLastWindowClosed(false);
  ASSERT_TRUE(draw->SwitchToPage(Page(1), true));
  draw->show();
  EXPECT_TRUE(draw->close());
  EXPECT_EQ(dialogs, QStringList({" Quit Quarvelon ?\r\n"}));
  answerer.Default = qvtest::MessageDialogAnswerer::Close(mrNo);
  // The agreed close hid the window, so it is shown again before the refused one; a refusal must
  // leave it visible.
  draw->show();
  EXPECT_FALSE(draw->close());
  EXPECT_TRUE(draw->isVisible());
}

TEST_F(Frame, MainWindowPicture) {
  ASSERT_TRUE(draw->SwitchToPage(Page(1), true));
  ASSERT_TRUE(draw->SwitchToPage(Page(4), true));
  draw->UpdateReachableSteps(false, 10);
  draw->UpdateSectionButtons();
  const QImage image = draw->grab().toImage();
  // Writes the picture to the path in the variable when it is set, for looking at it by eye; the
  // checks don't depend on it.
  if (qEnvironmentVariableIsSet("QV_SAVE_GRAB")) image.save(qEnvironmentVariable("QV_SAVE_GRAB"));
  EXPECT_EQ(image.size(), QSize(1024, 743));
  EXPECT_EQ(draw->size(), QSize(1024, 743));
  EXPECT_EQ(draw->minimumSize(), QSize(1024, 743));
  const TForm_Resource* r = FormResource();
  const QList<TAA_ButtonEx*> buttons = draw->SectionButtons();
  for (int i = 0; i < 7; ++i) {
    TAA_ButtonEx* b = buttons[i];
    // The seven buttons stand one under another without a gap. The third (i = 2) starts at 79 +
    // 120 = 199, and its picture is compared at window point (51, 249), which is (20, 50) inside
    // the button.
    EXPECT_EQ(b->geometry(), QRect(31, 79 + 60 * i, 172, 60)) << i;
    // The tab picture of its state is drawn there (a point below the caption).
    const char* picture = !b->Enabled() ? "ImageDsbld_Tab" : b->Down() ? "ImageDown_Tab" : "ImageIdle_Tab";
    const QColor expected = r->Picture(picture)->toImage().pixelColor(20, 50);
    EXPECT_EQ(image.pixelColor(31 + 20, 79 + 60 * i + 50), expected) << i << " " << picture;
  }
  EXPECT_TRUE(buttons[0]->Enabled() && buttons[1]->Enabled() && buttons[2]->Enabled());
  EXPECT_TRUE(buttons[1]->Down());
  EXPECT_FALSE(buttons[3]->Enabled());
  // The background is the page's skin, not the bare black canvas.
  EXPECT_NE(image.pixelColor(600, 300), QColor(Qt::black));
}

TEST_F(Frame, ResizeRenewsTheLayout) {
  ASSERT_TRUE(draw->SwitchToPage(Page(4), true));
  draw->show();
  // Events from showing the window are handled before the count is read, so that the one further
  // AfterShow comes from the resize alone.
  QApplication::processEvents();
  const int afterShows = Page(4)->AfterShows;
  draw->resize(1200, 800);
  EXPECT_EQ(draw->Image_Background->size(), QSize(1200, 800));
  // The buttons keep their distance from the right edge: at a width of 1200 NEXT moves to 670.
  EXPECT_EQ(draw->AA_Button_Next->x(), 1200 - 130 - 400);
  EXPECT_EQ(Page(4)->AfterShows, afterShows + 1);
  EXPECT_EQ(draw->PJHotLabel_About->geometry().right() + 1, 1200 - 40);
}

TEST_F(Frame, DoubleClickMaximisesAndOnlyAMovedPressStartsTheWindowSystemsMove) {
  draw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(draw));
  // Under a window manager the system's move owns the mouse from its start: started on a plain
  // press, it would swallow the second click of a double-click.
  int moves = 0;
  // The starter is shared by the whole program, so the real one is kept and put back at the end.
  // The replacement counts the calls and returns true, as if the system had taken the move.
  const auto systemMove = UiServices().SystemMoveStarter;
  UiServices().SystemMoveStarter = [&](QWidget*) {
    ++moves;
    return true;
  };
  const QPoint inside(600, 400);
  const qvtest::TDoubleClickSite site{"app/ui/uForm_Draw.cpp", "TForm_Draw::eventFilter"};
  SCOPED_TRACE(site.Wiring);
  for (QWidget* surface : {static_cast<QWidget*>(draw->Image_Background), static_cast<QWidget*>(draw->Label_TitleStep)}) {
    SCOPED_TRACE(surface->objectName().toStdString());
    // The label is much smaller than the background, so it gets a point near its own corner.
    const QPoint at = surface == draw->Image_Background ? inside : QPoint(5, 5);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(moves, 0);
    qvtest::UserDoubleClick(surface, at);
    EXPECT_TRUE(draw->isMaximized());
    EXPECT_EQ(moves, 0);
    // The next double-click must wait until this timer has fired, or the guard could still hold it
    // back.
    ASSERT_TRUE(qvtest::TimersFired({&draw->Timer_DblClick}));  // the double-click guard ends
    qvtest::UserDoubleClick(surface, at);
    EXPECT_FALSE(draw->isMaximized());
    ASSERT_TRUE(qvtest::TimersFired({&draw->Timer_DblClick}));
  }
  // A press that moves starts it, once.
  QTest::mousePress(draw->Image_Background, Qt::LeftButton, Qt::NoModifier, inside);
  // A move event names no changed button and carries the left one as held. It is sent twice,
  // because further moves during the same press must not start a second system move.
  QMouseEvent move(QEvent::MouseMove, QPointF(inside + QPoint(30, 0)), draw->Image_Background->mapToGlobal(QPointF(inside + QPoint(30, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(draw->Image_Background, &move);
  QApplication::sendEvent(draw->Image_Background, &move);
  QTest::mouseRelease(draw->Image_Background, Qt::LeftButton, Qt::NoModifier, inside + QPoint(30, 0));
  EXPECT_EQ(moves, 1);
  UiServices().SystemMoveStarter = systemMove;
}

// On a desktop, with the X server's own clicks: a plain click on the window's border (where a
// popup's cross was before it closed) starts no resize of the window manager's, which would take
// the next click for its end. The next click reaches the page, and the window keeps its place and
// size.
TEST_F(Frame, AClickOnTheBorderLeavesTheNextClickToThePage) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs a window manager and the X server's own clicks: runs on the desktop (scripts/on-desktop)";
  const auto xdotool = [](const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
  };
  // Takes the point in the widget's own coordinates; the X server needs it on the screen.
  const auto clickAt = [&](QWidget* widget, QPoint at) { return qvtest::XClickAt(widget->mapToGlobal(at)); };
  ASSERT_TRUE(draw->SwitchToPage(Page(4), true));
  auto* button = new QPushButton(QStringLiteral("press"), Page(4));
  button->setGeometry(300, 300, 120, 24);
  button->show();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  // Larger than its least size, so that a resize would show.
  draw->setGeometry(20, 20, 1200, 900);
  ASSERT_TRUE(qvtest::ShowActive(draw));
  // Border points the background shows: the top right corner, the top, the right and the left edges.
  QList<QPoint> border;
  const QSize size = draw->size();
  for (const QPoint wanted : {QPoint(size.width() - 12, 12), QPoint(size.width() / 2 + 37, 3),
                              QPoint(size.width() - 3, size.height() / 2 + 11), QPoint(3, size.height() / 2 + 23)}) {
    // Walks from the wanted point in steps of 7 pixels, down along the left and right edges and
    // leftwards along the top, until the background itself is there and the point lies in a resize
    // zone. Zone 8 is the result for a point outside the border. At a width of 1200, (1188, 12)
    // walks down and (637, 3) walks left.
    for (int step = 0; step < 200; step += 7) {
      const QPoint at = wanted + (wanted.x() < 20 || wanted.x() > size.width() - 20 ? QPoint(0, step) : QPoint(-step, 0));
      if (draw->childAt(at) == draw->Image_Background && HitTestResizeZone(at, size) != 8) {
        border << at;
        break;
      }
    }
  }
  // Controls may cover an edge, so not all four points have to be found, but two must be.
  ASSERT_GE(border.size(), 2);
  const QRect start = draw->geometry();
  for (const QPoint at : border) {
    SCOPED_TRACE(testing::Message() << "border at " << at.x() << "," << at.y() << ", zone " << HitTestResizeZone(at, size));
    const QRect before = draw->frameGeometry();
    ASSERT_TRUE(clickAt(draw, at));
    // Gives the window manager time to begin a resize, if the click started one, before the next
    // click is made.
    QTest::qWait(300);
    const int before_clicks = clicks;
    ASSERT_TRUE(clickAt(button, button->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == before_clicks + 1; }, qvtest::kWaitCeilingMs)) << "the click after reached the page";
    QTest::qWait(100);
    EXPECT_EQ(draw->frameGeometry(), before) << "the window kept its place and size";
    // Whatever happened, the window manager lets the mouse go, and the next point finds the
    // window where it was.
    if (draw->frameGeometry() != before) {
      (void)xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
      draw->setGeometry(start);
      (void)QTest::qWaitFor([&] { return draw->frameGeometry() == before; }, 3000);
    }
  }
}

TEST_F(Frame, DraggingTheLeftEdgeInwardStopsAtTheMinimumWidth) {
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    GTEST_SKIP() << "on a desktop the window manager resizes the window: this tries the window's own following";
  draw->move(200, 100);
  draw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(draw));
  // The window starts at its minimum size, so an inward drag has no width to give up. A left edge
  // that moved anyway would push the window to the right.
  const QRect before = draw->geometry();
  ASSERT_EQ(before.size(), draw->minimumSize());
  // The window system offers no resize here: the window follows the cursor itself.
  const QPoint edge(3, 300);
  // Both timers are set before the press because sending the move event returns only after the
  // release. The cursor reaches its target at 30 ms and the button goes up at 120 ms; without the
  // second timer the call would not come back.
  const auto dragLeftEdge = [&](int dx) {
    QCursor::setPos(draw->mapToGlobal(edge));
    // The target is fixed in screen coordinates now, since the window's origin shifts while its
    // left edge is dragged.
    const QPoint to = draw->mapToGlobal(edge) + QPoint(dx, 0);
    QTimer::singleShot(30, [to] { QCursor::setPos(to); });
    QTimer::singleShot(120, [&] { QTest::mouseRelease(draw->Image_Background, Qt::LeftButton, Qt::NoModifier, edge); });
    // The resize starts once the pressed mouse moves; the move returns once released.
    QTest::mousePress(draw->Image_Background, Qt::LeftButton, Qt::NoModifier, edge);
    // Ten pixels in the direction of the drag are enough to turn the press into a resize; the real
    // distance comes from the cursor.
    const QPoint moved = edge + QPoint(dx > 0 ? 10 : -10, 0);
    QMouseEvent step(QEvent::MouseMove, QPointF(moved), QPointF(draw->mapToGlobal(moved)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(draw->Image_Background, &step);
  };
  dragLeftEdge(300);
  EXPECT_EQ(draw->geometry(), before) << "the window neither shrank nor slid";
  dragLeftEdge(-100);
  // Only the left side moves, by 100 pixels: the right edge stays and the width grows from 1024 to
  // 1124.
  EXPECT_EQ(draw->geometry(), before.adjusted(-100, 0, 0, 0)) << "outward, the edge follows the cursor";
}

namespace {
class TClassPage : public TForm_Main {
 public:
  using TForm_Main::TForm_Main;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }
};
// The numbers are section 3, step 11 and order 1, and false means not directly reachable, the same
// values kSteps has for that step.
const TPageClass TClassPage::Class = PageClassOf<TClassPage>("TClassPage", 3, 11, 1, false, "Title_None");
}  // namespace

TEST_F(Frame, PagesMadeFromTheirClassDescriptorBind) {
  QPointer<TClassPage> page = dynamic_cast<TClassPage*>(TClassPage::Class.Create(qApp));
  ASSERT_TRUE(page);
  // The fixture has already made a page for step 11; the page made last takes its place on the
  // step.
  EXPECT_EQ(Step(11)->Page(), page.data());
  EXPECT_FALSE(Step(11)->DirectlyReachable);
  EXPECT_EQ(page->SectionId(), 3);
  EXPECT_EQ(page->StepOrder(), 1);
  delete page.data();
}

namespace {
class TWelcomePage : public TForm_Main {
 public:
  using TForm_Main::TForm_Main;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }
};
// Step 20 and order 3 are not used in kSteps, so registering this page disturbs none of the
// fixture's steps. The registered name differs from the name of the C++ class.
const TPageClass TWelcomePage::Class = PageClassOf<TWelcomePage>("TForm_Welcome", 1, 20, 3, true, "Title_Welcome");
}  // namespace

// The main window paints its background straight onto itself: what shows is what the same
// skin draws into a picture, and it follows the page.
TEST_F(Frame, TheBackgroundShownIsTheOneItsSkinDraws) {
  // Both pictures are brought to one pixel format, so that only colours can make them differ.
  const auto rgb = [](const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_RGB32); };
  // The two pages differ in both style and variant, so a background that stayed on the first
  // page's skin fails on the second.
  Page(1)->SkinStyle = 2;
  Page(1)->SkinVariant = 3;
  Page(4)->SkinStyle = 6;
  Page(4)->SkinVariant = 8;
  for (int step : {1, 4}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(draw->SwitchToPage(Page(step), true));
    TImage picture;
    picture.resize(draw->Image_Background->size());
    SkinManager()->PaintBackground(&picture, Page(step)->SkinStyle, Page(step)->SkinVariant, 0, draw->SkinContext());
    EXPECT_EQ(rgb(draw->Image_Background->grab()), rgb(picture.Picture));
  }
}

TEST_F(Frame, StyleThreeAddsItsPictureOnceTheWelcomePageExists) {
  RegisterStep(TWelcomePage::Class);
  ASSERT_TRUE(draw->SwitchToPage(Page(1), true));
  // Paints anew at each call and returns the names of the parts drawn, so each check sees the
  // pages that exist at that moment.
  auto drawn = [&] {
    QStringList names;
    for (const TSkinPart& part : SkinManager()->PaintBackground(draw->Image_Background, 3, 0, 0, draw->SkinContext()))
      names << part.Name;
    return names;
  };
  // The step is registered by now but has no page yet: registration alone must not bring the
  // picture.
  EXPECT_FALSE(drawn().contains("ImageLokringInside"));
  QPointer<TForm_Main> welcome = qobject_cast<TForm_Main*>(TWelcomePage::Class.Create(qApp));
  ASSERT_TRUE(welcome);
  EXPECT_TRUE(drawn().contains("ImageLokringInside"));
  // Deleting the page must take the picture away again, so the skin can't just remember that the
  // page once existed.
  delete welcome.data();
  EXPECT_FALSE(drawn().contains("ImageLokringInside"));
}

// The core's double confirmation: a No at either question refuses; the hourglass nests.
TEST(UserServices, ConfirmTwiceNeedsYesBothTimes) {
  // The services in place are kept and put back at the end, since other tests in the same program
  // share them.
  TCoreServices* before = SetCoreServices(nullptr);
  InstallUserServices();
  struct Case {
    std::vector<int> answers;
    bool confirmed;
    // A No at the first question ends it, so only one dialog is shown in the last row.
    int shown;
  } cases[] = {{{mrYes, mrYes}, true, 2}, {{mrYes, mrNo}, false, 2}, {{mrNo}, false, 1}};
  for (const Case& c : cases) {
    // Questions beyond the listed answers get No, so an extra one could not turn into a
    // confirmation unnoticed.
    qvtest::MessageDialogAnswerer dialogs(qvtest::MessageDialogAnswerer::Close(mrNo));
    for (int a : c.answers) dialogs.Sequence.push_back(qvtest::MessageDialogAnswerer::Close(a));
    EXPECT_EQ(CoreServices().ConfirmTwice("Reset the grouping?"), c.confirmed);
    EXPECT_EQ(dialogs.Texts.size(), c.shown);
  }
  {
    // Each scope counts once and gives its count back when it ends. The hourglass must go only
    // with the outer one, leaving the count at 0.
    const TWaitScope outer;
    const TWaitScope inner;
    EXPECT_TRUE(WaitCursorShown());
  }
  EXPECT_EQ(WaitCursorCount(), 0);
  SetCoreServices(before);
}
