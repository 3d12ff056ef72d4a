#include "app/ui/uUiServices.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

TUiServices& UiServices() {
  static TUiServices services;
  return services;
}

QString UiGetText(const QString& key) {
  try {
    return UiServices().GetText ? UiServices().GetText(key) : QString();
  } catch (...) {
    return QString();
  }
}

QString UiWorkingDir() { return UiServices().WorkingDir ? UiServices().WorkingDir() : QString(); }

QString UiDisplayVersion() {
  if (UiServices().DisplayVersion) return UiServices().DisplayVersion();
  return QCoreApplication::applicationVersion();
}

void UiApplyLanguage() {
  if (UiServices().ApplyLanguage) UiServices().ApplyLanguage();
}

static QString& TitleStore() {
  static QString title = QStringLiteral("Quarvelon");
  return title;
}

QString ApplicationTitle() { return TitleStore(); }
void SetApplicationTitle(const QString& title) { TitleStore() = title; }

static QPointer<QWidget>& MainWindowStore() {
  static QPointer<QWidget> window;
  return window;
}

QWidget* UiMainWindow() { return MainWindowStore(); }
void SetUiMainWindow(QWidget* window) { MainWindowStore() = window; }
