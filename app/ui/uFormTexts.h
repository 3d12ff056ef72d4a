// The designed texts of a form (captions, hints, column titles), translated by the language
// file's section named after the form's class ("AA_Button_Search.Caption=...") and renewed at
// every language change, so a form shows the chosen language without being rebuilt.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QWidget;

class TFormTexts {
 public:
  explicit TFormTexts(QString section);
  ~TFormTexts();
  TFormTexts(const TFormTexts&) = delete;
  TFormTexts& operator=(const TFormTexts&) = delete;

  // A text under its entry; applied now and after each language change.
  void Add(const QString& entry, const QString& designed, std::function<void(const QString&)> apply);
  // "<name>.Caption" of a label, button, check box, radio button, group box or picture button.
  void Caption(QWidget* control, const QString& designed);
  // The caption of a control from the language's constant of the key (its designed caption when
  // the language has none): texts that several forms share.
  void Constant(QWidget* control, const QString& key);
  // The same with the designed caption given (for a control made without it).
  void Constant(QWidget* control, const QString& key, const QString& designed);
  // A menu entry's text from the constant of the key.
  void Constant(QAction* action, const QString& key, const QString& designed);
  // A text shared by several forms: the constant of the key (the designed text when the language
  // has none), applied now and after each language change.
  void AddConstant(const QString& key, const QString& designed, std::function<void(const QString&)> apply);
  // "<name>.Hint": the control's tool tip.
  void Hint(QWidget* control, const QString& designed);
  // The entry's text in the current language (the designed one when the language has none).
  QString Text(const QString& entry) const;
  void Apply();

 private:
  struct Item {
    QString Entry, Designed;
    std::function<void(const QString&)> Apply;
    bool IsConstant = false;  // Entry is a constant's key, not an entry of the form's section
  };
  QString translated(const Item& item) const;
  QString section_;
  std::vector<Item> items_;
  int listener_ = 0;
};
