#pragma once
// Base of every data module: created once by start-up, it holds queries and in-memory
// tables and follows the program's language.

#include <QObject>
#include <QStringList>

class TDataModule_Ancestor : public QObject {
 public:
  explicit TDataModule_Ancestor(QObject* owner = nullptr);
  ~TDataModule_Ancestor() override;

  // (Re)loads the module's in-memory data; nothing here.
  virtual void LoadData() {}

  // Property names ("Component.Property" patterns) whose stored texts are never
  // translated: data bindings, SQL, names and formats.
  static const QStringList& UntranslatedProperties();
  static bool IsTranslatedProperty(const QString& componentProperty);

 protected:
  // Called after each language switch; modules with stored texts shown to the user
  // translate them here.
  virtual void LanguageChanged() {}

 private:
  int languageListener_ = 0;
};
