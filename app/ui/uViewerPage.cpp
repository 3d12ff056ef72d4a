/*
 * Builds a page around a report viewer in three steps. The viewer and buttons are created first,
 * SetUpViewerPage then gives them skin, texts and clicks, and LayoutViewerPage places them against
 * Form_Draw. An Export button has to be in the struct before SetUpViewerPage runs, or it gets no
 * picture.
 */
#include "app/ui/uViewerPage.h"

#include <QPointer>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uFormTexts.h"
#include "app/uReportLayout.h"
#include "platform/report/ui/ppViewer.h"

TAA_ButtonEx* NewViewerPageButton(QWidget* page, const char* name, const QString& hint) {
  // Its picture is set with the page's skin (SetUpViewerPage).
  return NewIconButton(page, name, hint, -1);
}

TppViewer* NewPageViewer(QWidget* page, const char* name) {
  auto* viewer = new TppViewer(page);
  viewer->setObjectName(QString::fromLatin1(name));
  // In the tab, right of the section buttons.
  viewer->setGeometry(205, 68, 780, 520);
  return viewer;
}

TViewerPageButtons NewViewerPageButtons(QWidget* page, const char* printName, const QString& printHint) {
  TViewerPageButtons buttons;
  buttons.Previous = NewViewerPageButton(page, "AA_ButtonEx_Previous_Page", QStringLiteral("Previous page"));
  buttons.Next = NewViewerPageButton(page, "AA_ButtonEx_Next_Page", QStringLiteral("Next page"));
  buttons.Print = NewViewerPageButton(page, printName, printHint);
  return buttons;
}

void SetUpViewerPage(TForm_Main* page, TppViewer* viewer, const TViewerPageButtons& buttons,
                     std::function<void()> print) {
  page->SkinStyle = 7;
  page->SkinVariant = 11;
  // The paging hints in the language in use (the print and export hints are the page's own).
  for (auto [button, key] : {std::pair{buttons.Previous, "_Hint_Previous_Page"}, std::pair{buttons.Next, "_Hint_Next_Page"}})
    page->FormTexts().AddConstant(QString::fromLatin1(key), button->toolTip(),
                                  [target = QPointer<TAA_ButtonEx>(button)](const QString& text) {
                                    // The QPointer reads as null once the button is deleted, so a
                                    // later call does nothing.
                                    if (target) target->setToolTip(text);
                                  });
  SkinButton(buttons.Previous, 13);
  SkinButton(buttons.Next, 12);
  SkinButton(buttons.Print, 10);
  if (buttons.Export) SkinButton(buttons.Export, 18);
  // The clicks hold the bare viewer pointer, so the viewer must live as long as the buttons can be
  // clicked.
  buttons.Previous->OnClick = [viewer](QObject*) { viewer->PriorPage(); };
  buttons.Next->OnClick = [viewer](QObject*) { viewer->NextPage(); };
  // The report waiting to be laid out again with the last change is laid out before it prints.
  page->BindConfirmingClick(buttons.Print, [print = std::move(print)](QObject*) { print(); });
  page->ReportViewer = viewer;
  viewer->OnMouseWheel = [page](TppViewer*, QWheelEvent* event) { page->PageMouseWheel(event); };
}

// A missing viewer or report returns false silently; only a failed Print() reaches
// SayPrintFailure.
bool PrintPageViewer(TppViewer* viewer) {
  if (!viewer || !viewer->Report()) return false;
  if (viewer->Print()) return true;
  SayPrintFailure(*viewer->Report());
  return false;
}

void LayoutViewerPage(TppViewer* viewer, const TViewerPageButtons& buttons) {
  if (!Form_Draw) return;
  QRect r = viewer->geometry();
  // QRect's right edge is inclusive, hence the extra 1: at a width of 1024 it becomes 992, leaving
  // columns 993 to 1023, 31 in all.
  r.setRight(Form_Draw->width() - 31 - 1);
  if (Form_Draw->AA_Button_Close) r.setBottom(Form_Draw->AA_Button_Close->y() - 68 - 1);
  // In a window too small for a positive size the viewer keeps its old geometry, and the buttons
  // below follow that, not r.
  if (r.width() > 0 && r.height() > 0) viewer->setGeometry(r);
  int left = buttons.Left;
  // A null button leaves no gap: from Left 400, buttons 40 wide start at 400, 450 and 500.
  for (TAA_ButtonEx* b : {buttons.Previous, buttons.Next, buttons.Print, buttons.Export}) {
    if (!b) continue;
    b->move(left, viewer->geometry().bottom() + 1 + 18);
    left += b->width() + 10;
  }
}
