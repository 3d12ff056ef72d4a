// Sections and steps: registration of the step pages and the current-step rules.
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/uSections.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestManager.h"
#include "tests/support/CoreServicesStub.h"

namespace {

// Registers a table of step pages in the sections of the shared Manager and checks that each step
// is found by id and by order, with its title. The StepsModel tests then build collections of
// their own and follow the current step, which can be set by index, by step or on the step itself.
// The last test changes the language and checks which titles follow. Steps registered in Manager
// stay there after a test, so the tests that share it use separate ids.
TPageClass pageClass(const char* name, int section, int step, int order, bool direct, const char* titleKey) {
  TPageClass c;
  c.ClassName = name;
  c.SectionId = quint8(section);
  c.StepId = quint8(step);
  c.StepOrder = order;
  c.DirectlyReachable = direct;
  c.TitleKey = titleKey;
  return c;
}

// The program's steps, registered in the order their units load.
const std::vector<TPageClass>& programSteps() {
  // The list is static, so the entries passed to RegisterStep stay valid for the whole run. Its
  // rows do not follow StepOrder: section 2 starts with the step of order 4, so a lookup that went
  // by registration order would be noticed.
  static const std::vector<TPageClass> classes = {
      pageClass("TForm_Selection_Outdoor_Unit", 2, 10, 4, false, "Title_Outdoor_Unit"),
      pageClass("TForm_Selection_Regulation_2", 2, 12, 5, false, "Title_Regulation"),
      pageClass("TForm_Selection_Correction_Factors", 2, 9, 3, true, "Title_Group"),
      pageClass("TForm_Selection_Type", 2, 6, 0, true, "Title_Type_Of_Selection"),
      pageClass("TForm_Selection_Groups", 2, 8, 2, false, "Title_Selection_Groups"),
      pageClass("TForm_Selection", 2, 7, 1, true, "Title_Selection"),
      pageClass("TForm_Lokring_Menu", 3, 14, 1, false, "Title_Lokring_Menu"),
      pageClass("TForm_Piping_Drawing_Menu", 3, 13, 0, true, "Title_Drawing_Menu"),
      pageClass("TForm_Piping_Drawing", 3, 15, 2, false, "Title_Drawing_Piping"),
      pageClass("TForm_Project", 1, 4, 2, true, "Title_Project"),
      pageClass("TForm_Open_Project", 1, 3, 1, true, "Title_Open_Project"),
      pageClass("TForm_Welcome", 1, 2, 0, true, "Title_Welcome"),
      pageClass("TForm_Electrical_Drawing_1", 4, 17, 1, false, "Title_Electrical_Drawing_Power_Supply"),
      pageClass("TForm_Electrical_Drawing_2", 4, 16, 0, true, "Title_Electrical_Drawing_Regulation"),
      pageClass("TForm_Product_Description", 5, 19, 0, true, "Title_Product_Description"),
      pageClass("TForm_Lokring_Quotation", 6, 21, 1, false, "Title_Lokring_Quotation"),
      pageClass("TForm_Quotation", 6, 20, 0, true, "Title_Quotation"),
      pageClass("TForm_Switch", 7, 23, 1, true, "Title_Switch"),
      pageClass("TForm_Commission", 7, 22, 0, true, "Title_Commission"),
      pageClass("TForm_Project_End", 8, 24, 0, true, "Title_End_Project"),
      // Pages shown without being steps.
      pageClass("TForm_First_Run", 0, 1, 0, true, ""),
      pageClass("TForm_Selection_Regulation", 0, 0, 0, true, ""),
  };
  return classes;
}

class SectionsTest : public ::testing::Test {
 protected:
  // Runs once for the suite, because the steps stay in Manager and registering them before each
  // test would add them again.
  static void SetUpTestSuite() {
    qvtest::TestManager();
    for (const TPageClass& c : programSteps()) RegisterStep(c);
  }
  // The result of FindSection is dereferenced unchecked, so the section must exist; an unknown id
  // gives a null pointer.
  TSteps& steps(int section) { return Manager->Sections->FindSection(section)->Steps; }
};

TEST_F(SectionsTest, EveryStepPageLandsInItsSectionWithItsTitle) {
  struct Expect {
    int section, step, order;
    const char* title;
  } expected[] = {
      {1, 2, 0, "Welcome"},        {1, 3, 1, "Open a project"},   {1, 4, 2, "Project"},
      {2, 6, 0, "Type of selection"}, {2, 7, 1, "Selection"},     {2, 8, 2, "IU Groupings"},
      {2, 9, 3, "Grouping correction factors"}, {2, 10, 4, "Outdoor unit"}, {2, 12, 5, "Control system"},
      {3, 13, 0, "Drawing menu"},  {3, 14, 1, "VULKAN LOKRING MENU"}, {3, 15, 2, "Drawing"},
      {4, 16, 0, "Control system"}, {4, 17, 1, "Power supply"},  {5, 19, 0, "Product Description"},
      {6, 20, 0, "Equipment List"}, {6, 21, 1, "VULKAN LOKRING Equipment List"}, {7, 22, 0, "Commission"},
      {7, 23, 1, "Switches"},      {8, 24, 0, ""},
  };
  // Each comparison adds 1 or 0. The title test puts steps 30 and 31 into section 5 of the same
  // Manager, and the bound of 24 keeps them out of the count whichever test runs first.
  int total = 0;
  for (int s = 1; s <= 8; ++s)
    for (int i = 0; i < steps(s).Count(); ++i) total += steps(s).GetItem(i)->StepId <= 24;  // the program's own
  // The table has 22 rows, and the two with section 0 belong to no section.
  EXPECT_EQ(total, 20);  // the two pages of no section register nothing
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.step);
    TStep* byId = steps(e.section).FindStep(e.step);
    ASSERT_NE(byId, nullptr);
    // Both lookups must lead to the same object, not merely to equal steps.
    EXPECT_EQ(steps(e.section).FindStepByOrder(e.order), byId);
    EXPECT_EQ(byId->Title, e.title);
    EXPECT_EQ(byId->PageClass->StepId, e.step);
    // Registration creates the step without its page.
    EXPECT_EQ(byId->Page(), nullptr);
    EXPECT_FALSE(byId->DirectlyReachable);  // set when the page binds itself
    EXPECT_FALSE(byId->Current);
  }
  // Id 1 is in the table, but under section 0, so it must not turn up anywhere; 5, 11 and 18 are
  // not used at all.
  for (int unused : {1, 5, 11, 18})
    for (int s = 1; s <= 8; ++s) EXPECT_EQ(steps(s).FindStep(unused), nullptr);
  // Section 2 has the orders 0 to 5, so 6 is the first one past its end.
  EXPECT_EQ(steps(2).FindStepByOrder(6), nullptr);
}

TEST(StepsModel, CurrentStepAndIndexStayInAgreement) {
  TSteps steps;
  TStep* a = steps.Add();
  TStep* b = steps.Add();
  TStep* c = steps.Add();
  // Adding steps selects none of them: the index is -1 and the step null until one is chosen.
  EXPECT_EQ(steps.GetCurrentIndex(), -1);
  EXPECT_EQ(steps.GetCurrentStep(), nullptr);

  steps.SetCurrentIndex(1);
  EXPECT_EQ(steps.GetCurrentIndex(), 1);
  EXPECT_EQ(steps.GetCurrentStep(), b);
  // Becoming current also marks the step as visited.
  EXPECT_TRUE(b->Current && b->Visited);
  EXPECT_FALSE(a->Current || a->Visited);

  steps.SetCurrentStep(c);
  EXPECT_EQ(steps.GetCurrentIndex(), 2);
  EXPECT_TRUE(c->Current && c->Visited);
  EXPECT_FALSE(b->Current);
  // Visited stays set when another step takes over, while Current moves on.
  EXPECT_TRUE(b->Visited);

  // Setting the flag on the step itself goes through its collection, which clears the previous
  // current step and moves the index along.
  a->SetCurrent(true);
  EXPECT_EQ(steps.GetCurrentIndex(), 0);
  EXPECT_EQ(steps.GetCurrentStep(), a);
  EXPECT_FALSE(c->Current);
}

TEST(StepsModel, IgnoredCalls) {
  TSteps steps;
  TStep* a = steps.Add();
  TStep* b = steps.Add();
  steps.SetCurrentIndex(0);

  // Puts both flags into a known state, so that a change made by one of the calls below would
  // show.
  b->Visited = false;
  a->Current = true;
  steps.SetCurrentIndex(0);  // the current index: nothing changes
  steps.SetCurrentIndex(2);  // beyond the end
  steps.SetCurrentIndex(-1);
  steps.SetCurrentStep(nullptr);
  TSteps other;
  // The step exists but belongs to another collection. Accepting it would leave a current step
  // with no index here.
  steps.SetCurrentStep(other.Add());  // not of this collection
  EXPECT_EQ(steps.GetCurrentIndex(), 0);
  EXPECT_EQ(steps.GetCurrentStep(), a);
  EXPECT_FALSE(b->Visited);

  TSteps empty;
  EXPECT_EQ(empty.FindStepByOrder(0), nullptr);
  EXPECT_EQ(empty.FindStep(2), nullptr);
  // On an empty collection the lookups give null for index 0 too, so callers can test the result
  // instead of the count.
  EXPECT_EQ(empty.GetItem(0), nullptr);
}

TEST(StepsModel, CurrentSectionIsEnabledAndMirroredOnItsButton) {
  TMain_Sections sections;
  TMain_Section* one = sections.Add();
  one->SectionId = 1;
  TMain_Section* two = sections.Add();
  two->SectionId = 2;
  // A plain QObject has no enabled property of its own, so the value is held as a dynamic one and
  // no real button is needed.
  QObject button;
  two->SetButton(&button);
  EXPECT_FALSE(button.property("enabled").toBool());
  // Making a section current enables it as well, and the button follows without a separate call.
  sections.SetCurrentSection(two);
  EXPECT_EQ(sections.CurrentSection(), two);
  EXPECT_TRUE(two->Enabled());
  EXPECT_TRUE(button.property("enabled").toBool());
  // The button also follows a direct change, even while the section stays the current one.
  two->SetEnabled(false);
  EXPECT_FALSE(button.property("enabled").toBool());
  EXPECT_EQ(sections.FindSection(2), two);
  EXPECT_EQ(sections.FindSection(9), nullptr);
}

}  // namespace

namespace {

TEST(StepTitles, RefreshReadsTitlesOfCreatedPagesInTheNewLanguage) {
  qvtest::TestManager();
  // Static, because the step registered from it stays in Manager after this test. Ids 30 and 31
  // and orders 7 and 8 keep clear of the program's own steps in section 5.
  static const TPageClass withPage = pageClass("TForm_Title_Page", 5, 30, 7, true, "Title_Welcome");
  static const TPageClass withoutPage = pageClass("TForm_Title_NoPage", 5, 31, 8, true, "Title_Project");
  TStep* created = RegisterStep(withPage);
  TStep* notCreated = RegisterStep(withoutPage);
  ASSERT_NE(created, nullptr);
  QObject page;
  // Of the two steps just this one gets a page, which is what decides whether its title is read
  // again.
  created->SetPage(&page);
  qvtest::CoreServicesStub services;
  const QList<QObject*>& refreshed = services.RefreshedPages;

  QTemporaryDir dir;
  QFile f(dir.filePath("Italiano.lng"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Language]\nID=1040\n[Constants]\nTitle_Welcome=Benvenuto\nTitle_Project=Progetto\n");
  // Closing writes the buffered text to disk, so the scan below reads the complete file.
  f.close();
  i18n::LangManager().ScanForLangFiles(dir.path());
  ASSERT_TRUE(i18n::LangManager().SetLanguageID(1040));
  Manager->RefreshStepTitles();
  // The default language is set back before the checks so that later tests do not run in Italian.
  // Title holds the text read during the refresh and is not changed by this.
  i18n::LangManager().SetLanguageID(i18n::DefaultLanguageID);

  EXPECT_EQ(created->Title, "Benvenuto");
  EXPECT_EQ(notCreated->Title, "Project");  // no page: left as registered
  // The page is passed on for refreshing once, and the step without a page adds nothing.
  EXPECT_EQ(refreshed, QList<QObject*>{&page});
  // The page is a local object, while the step lives on in Manager, so the pointer is cleared
  // before the page is destroyed.
  created->SetPage(nullptr);
}

}  // namespace
