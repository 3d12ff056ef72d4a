#pragma once
// Qt's own texts (the file dialogs, the standard buttons, the edit menus of text fields) in the
// program's language: Qt's translation of the language chosen, put in place at start-up and
// renewed at each language change.

#include <QString>

// Installs Qt's translation of the current language and follows the language from then on;
// a second call changes nothing.
void InstallQtTranslations();

// The language of Qt's translation files for a language identifier ("fr" for 1036, "de" for
// 1031); empty for English and for a language Qt's texts are not looked up in.
QString QtLanguageOf(quint32 languageId);
