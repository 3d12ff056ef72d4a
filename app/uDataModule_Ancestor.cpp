/*
 * Ties a data module to the language manager from construction to destruction, passing each
 * language change to the virtual LanguageChanged, and decides by name ending which component
 * properties are translated.
 */
#include "app/uDataModule_Ancestor.h"

#include "platform/i18n/LangManager.h"

TDataModule_Ancestor::TDataModule_Ancestor(QObject* owner) : QObject(owner) {
  languageListener_ = i18n::LangManager().AddLanguageChangeListener([this] { LanguageChanged(); });
}

// The listener captured this, so it must be removed before the module is gone.
TDataModule_Ancestor::~TDataModule_Ancestor() { i18n::LangManager().RemoveLanguageChangeListener(languageListener_); }

const QStringList& TDataModule_Ancestor::UntranslatedProperties() {
  static const QStringList patterns = {
      "*.AA_DataField", "*.BinName",       "*.BreakName",   "*.ColumnPositions",   "*.DataField",
      "*.DefaultExt",   "*.DefaultString", "*.DeviceType",  "*.Displayformat",     "*.FieldAlias",
      "*.FieldName",    "*.Filter",        "*.KeyFields",   "*.KeyValue",          "*.LookupKeyFields",
      "*.LookupResultField", "*.Name",     "*.Origin",      "*.PaperName",         "*.Params",
      "*.PrinterName",  "*.SQL",           "*.UserName",    "*.ValueChecked",      "*.Values",
      "*.ValueUnchecked", "*.Version"};
  return patterns;
}

bool TDataModule_Ancestor::IsTranslatedProperty(const QString& componentProperty) {
  // mid(1) drops only the "*" and keeps the dot, so "*.Name" matches "Edit1.Name" but not
  // "Edit1.LongName".
  for (const QString& p : UntranslatedProperties()) {
    // Every pattern is "*." + a property name.
    if (componentProperty.endsWith(p.mid(1), Qt::CaseInsensitive)) return false;
  }
  return true;
}
