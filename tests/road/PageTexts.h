#pragma once
// The texts a user reads on a page, and those of them that a translation left in English: each
// text is named by where it shows ("page class/control", a grid's column as "page/grid/field", a
// menu entry as "page/menu/entry number", a report's text as "page/report/label").
#include <QMap>
#include <QString>
#include <QStringList>

class QWidget;
class TForm_Main;

namespace qvtest {

// Captions, button texts, grid column titles, group titles, menu entries and report texts of the
// page the main window shows now, by where they show.
QMap<QString, QString> PageTexts(TForm_Main* page);

// The captions and button texts of a window of its own (a dialog), shown or not yet, named
// "where/control".
QMap<QString, QString> WindowTexts(QWidget* window, const QString& where);

// The texts of `shown` (in another language) that are still the text `english` has at the same
// place, each naming where; texts that are the same in every language are passed over.
QStringList UntranslatedTexts(const QMap<QString, QString>& english, const QMap<QString, QString>& shown);

// Keeps each window's texts in English and checks another language's against them, counting
// the texts translated and those left as in English on purpose.
class TTranslationCheck {
 public:
  // English: the texts are kept. Another language: the faults, each naming where.
  QStringList Check(bool english, const QString& window, const QMap<QString, QString>& texts);
  int Translated = 0, Same = 0;

 private:
  QMap<QString, QMap<QString, QString>> english_;
};

// The English texts that the language in use translates, each with its translation: every text
// the program asks for by its key with the English beside it in the sources (a call for a key's
// text, a table of keys and texts), whose key the language gives another text.
QMap<QString, QStringList> TranslatedEnglishTexts();

// The English texts of `translated` that a printed text (a PDF's text in the language in use)
// still holds, each once with what follows it; its translated texts are passed over first, so an
// English word inside one of them is no fault.
QStringList UntranslatedPrintedTexts(const QString& printed, const QMap<QString, QStringList>& translated);

// The texts that are the same in every language, with why: one line each.
QStringList TextsSameInEveryLanguage();

}  // namespace qvtest
