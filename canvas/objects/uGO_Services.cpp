/*
 * Forwards messages first to the log and then to the user, and text keys to the program's
 * translations.
 */
#include "canvas/objects/uGO_Services.h"

#include "Comp/AA_Log.h"
#include "app/uCoreServices.h"
#include "app/uManager.h"
#include "app/uTextOr.h"

void GO_ReportMessage(const QString& text) {
  AA_Log().WriteMessage(text, 2, 1);
  CoreServices().ShowInformation(text);
}

// Without a Manager, every key gives an empty string.
QString GO_Text(const QString& key) { return Manager ? Manager->GetText(key) : QString(); }

QString GO_TextOr(const char* key, const char* english) { return TextOr(key, english); }
