#pragma once
// A step page whose body is a report in a viewer, with previous-page, next-page and print
// buttons under it (the power-supply, switches and equipment-list steps), and an export button
// where the page exports its list.

#include <QString>

#include <functional>

class QWidget;
class TAA_ButtonEx;
class TForm_Main;
class TppViewer;

struct TViewerPageButtons {
  TAA_ButtonEx* Previous = nullptr;
  TAA_ButtonEx* Next = nullptr;
  TAA_ButtonEx* Print = nullptr;
  TAA_ButtonEx* Export = nullptr;  // optional
  int Left = 400;                  // of the first button
};

// The page's report viewer, named as given, where the page's layout starts it.
TppViewer* NewPageViewer(QWidget* page, const char* name);
// The three buttons of the page; the print button's name and hint are the page's own.
TViewerPageButtons NewViewerPageButtons(QWidget* page, const char* printName, const QString& printHint);
// One more button of that kind (the export button), with the page's name and hint.
TAA_ButtonEx* NewViewerPageButton(QWidget* page, const char* name, const QString& hint);
// The page's skin, the buttons' pictures and clicks (the export button's click is the page's
// own), and the viewer's wheel handed to the page.
void SetUpViewerPage(TForm_Main* page, TppViewer* viewer, const TViewerPageButtons& buttons,
                     std::function<void()> print);
// Prints the viewer's report as the page's print button does; a print that fails (not one the
// user cancelled) is said with the error sign. True when it printed.
bool PrintPageViewer(TppViewer* viewer);
// The viewer reaches the main window's right edge and stops above its close button; the buttons
// stand under it.
void LayoutViewerPage(TppViewer* viewer, const TViewerPageButtons& buttons);
