/*
 * Each lookup asks a hook in one shared table first, then the global Manager, and last a fixed
 * fallback, so it also answers before a Manager exists.
 */
#include "app/ui/uUiServices.h"

#include "app/uManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

TUiServices& UiServices() {
  static TUiServices services;
  return services;
}

// The try covers the hook as well as the Manager: a throw from either becomes an empty string.
QString UiGetText(const QString& key) {
  try {
    if (UiServices().GetText) return UiServices().GetText(key);
    return Manager ? Manager->GetText(key) : QString();
  } catch (...) {
    // A key without text: the callers' fallback text shows.
    return QString();
  }
}

QString UiWorkingDir() {
  if (UiServices().WorkingDir) return UiServices().WorkingDir();
  return Manager ? Manager->WorkingDir : QString();
}

QString UiDisplayVersion() {
  if (UiServices().DisplayVersion) return UiServices().DisplayVersion();
  return Manager ? Manager->DisplayVersion : QCoreApplication::applicationVersion();
}

void UiApplyLanguage() {
  if (UiServices().ApplyLanguage) UiServices().ApplyLanguage();
  else if (Manager) Manager->ApplyLanguage();
}

// The QPointer turns null when the window is destroyed, so UiMainWindow() can return nullptr.
static QPointer<QWidget>& MainWindowStore() {
  static QPointer<QWidget> window;
  return window;
}

QWidget* UiMainWindow() { return MainWindowStore(); }
void SetUiMainWindow(QWidget* window) { MainWindowStore() = window; }
