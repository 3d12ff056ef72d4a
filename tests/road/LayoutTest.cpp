// Every page of the program, hosted in the real main window as the program switches to it,
// shows its controls inside its frame and its texts whole, in English, French and German.
#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uProjectPages.h"
#include "app/startup/uForm_Splash.h"
#include "app/uSections.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "selection_ui/uSelectionPages.h"
#include "tests/road/PageLayout.h"
#include "tests/road/RoadFixture.h"

namespace {

class LayoutTest : public qvtest::RoadFixture {};

// The pages in step order, then those that are no step; each made as the program makes it.
QList<TForm_Main*> AllPages() {
  QList<TForm_Main*> pages;
  for (TStep* step : Manager->Sections->AllSteps())
    if (auto* page = qobject_cast<TForm_Main*>(step->Page())) pages << page;
  for (TForm_Main* page : {static_cast<TForm_Main*>(Form_First_Run.data()), static_cast<TForm_Main*>(Form_Selection_Regulation.data())})
    if (page) pages << page;
  return pages;
}

TEST_F(LayoutTest, EveryPageFitsItsFrameInEachLanguage) {
  Exec("INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  Exec("INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Owner', 1)");
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->show();
  Form_Draw->activateWindow();
  QTest::qWaitForWindowActive(Form_Draw, 2000);
  Form_Welcome->NewProjectClick();
  ASSERT_NE(Form_Draw->CurrentPage.data(), Form_Welcome.data()) << "a new project opens";
  // A long name: the caption in the top band reaches the step's title.
  const QString longName = QStringLiteral("Residence Les Jardins du Parc, Building B, North Wing");
  TAA_DBEdit* name = Form_Project->AA_DBEdit_Project_Name;
  QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(name, longName);
  QTest::qWait(20);
  ASSERT_EQ(name->text(), longName) << "the name was not typed";
  Form_Draw->OpenPage(Form_First_Run, Form_Draw->CurrentPage, false);
  const struct {
    const char* language;
    quint32 id;
  } languages[] = {{"English", i18n::DefaultLanguageID}, {"French", 1036}, {"German", 1031}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    SetLanguage(l.id);
    for (TForm_Main* page : AllPages()) {
      const QString name = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
      // Backward, as PREVIOUS does: an empty new project passes no page's check on the way out.
      if (Form_Draw->CurrentPage != page) Form_Draw->SwitchToPage(page, false);
      // The drawing page keeps its user until its entry message had its turn.
      QTest::qWait(200);
      if (Form_Draw->CurrentPage != page) {
        ADD_FAILURE() << l.language << ": " << name.toStdString() << " could not be shown (from "
                      << (Form_Draw->CurrentPage ? Form_Draw->CurrentPage->metaObject()->className() : "") << "; "
                      << answerer.Texts.join('|').toStdString() << ")";
        continue;
      }
      // Screenshots as the user sees the window (QV_ROAD_SHOTS names their folder).
      if (const QString shots = qEnvironmentVariable("QV_ROAD_SHOTS"); !shots.isEmpty()) {
        QApplication::processEvents();
        QScreen* screen = Form_Draw->screen();
        const QPixmap shot = screen ? screen->grabWindow(Form_Draw->winId()) : QPixmap();
        (shot.isNull() ? Form_Draw->grab() : shot)
            .save(QStringLiteral("%1/%2-%3.png").arg(shots, QString::fromLatin1(l.language), name));
      }
      for (const QString& fault : qvtest::PageLayoutFaults(page)) ADD_FAILURE() << l.language << ": " << fault.toStdString();
      // Entered, a step page makes its step the current one: its section button, the step's
      // title, and PREVIOUS and NEXT answer for it.
      const TMain_Section* section = Manager->Sections->CurrentSection();
      if (page->Step && (!section || section->Steps.GetCurrentStep() != page->Step))
        ADD_FAILURE() << l.language << ": " << name.toStdString() << " shown, but the current step is "
                      << (section && section->Steps.GetCurrentStep() && section->Steps.GetCurrentStep()->PageClass
                              ? section->Steps.GetCurrentStep()->PageClass->ClassName.toStdString()
                              : std::string("none"));
    }
  }
}

}  // namespace
