#pragma once
// A step page whose body is a report in a viewer, with previous-page, next-page and print
// buttons under it (the power-supply and the switches steps).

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
};

// The three buttons of the page; the print button's name and hint are the page's own.
TViewerPageButtons NewViewerPageButtons(QWidget* page, const char* printName, const QString& printHint);
// The page's skin, the buttons' pictures and clicks, and the viewer's wheel handed to the page.
void SetUpViewerPage(TForm_Main* page, TppViewer* viewer, const TViewerPageButtons& buttons,
                     std::function<void()> print);
// The viewer reaches the main window's right edge and stops above its close button; the buttons
// stand under it.
void LayoutViewerPage(TppViewer* viewer, const TViewerPageButtons& buttons);
