// What the user-interface frame takes from the application manager. Each service defaults to
// the global Manager (when it exists); a test or tool may set its own.
#pragma once

#include <QString>

#include <functional>

#include "app/uApplicationTitle.h"

struct TUiServices {
  // Translated text of a named constant; empty when it has none (never raises).
  std::function<QString(const QString& key)> GetText;
  // The working folder with its trailing "/", empty when there is none.
  std::function<QString()> WorkingDir;
  // "7.2.0.0"-style version shown in the about box and reports.
  std::function<QString()> DisplayVersion;
  // Retranslates a newly created form into the chosen language.
  std::function<void()> ApplyLanguage;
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
