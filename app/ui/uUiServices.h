// What the user-interface frame takes from the application manager, and the hooks tests and
// tools replace. Each service has a default while unset (the global Manager, when it exists, or
// the built-in behaviour named below); a test or tool may set its own.
#pragma once

#include <QString>

#include <functional>

#include "app/uApplicationTitle.h"

class QWidget;
class TMessageForm;

struct TUiServices {
  // Translated text of a named constant; empty when it has none (never raises).
  std::function<QString(const QString& key)> GetText;
  // The working folder with its trailing "/", empty when there is none.
  std::function<QString()> WorkingDir;
  // "7.2.0.0"-style version shown in the about box and reports.
  std::function<QString()> DisplayVersion;
  // Retranslates a newly created form into the chosen language.
  std::function<void()> ApplyLanguage;

  // Called with every message dialog just before it is shown (tests answer it from here).
  std::function<void(TMessageForm& dialog)> OnMessageDialogShown;
  // The window message dialogs centre on (the main window sets itself; unset: the active window).
  std::function<QWidget*()> MessageDialogOwner;
  // What StartSystemMove calls (unset: the window system's own move).
  std::function<bool(QWidget* window)> SystemMoveStarter;
  // Whether the focused editor lets the focus go (an editor with content it rejects says no);
  // unset, every focus goes.
  std::function<bool(QWidget* focused)> FocusExitCheck;
  // Asks for the picture file of the print background; empty when the user cancels (unset: the
  // open-file dialog).
  std::function<QString(QWidget* parent)> ChoosePictureFile;
};

TUiServices& UiServices();

QString UiGetText(const QString& key);
QString UiWorkingDir();
QString UiDisplayVersion();
void UiApplyLanguage();

class QWidget;
// The main window once it exists (popups, balloon tips and dialogs place themselves on it).
QWidget* UiMainWindow();
void SetUiMainWindow(QWidget* window);
