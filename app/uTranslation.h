#pragma once
// In-place translation of the reference database's texts: every column listed in
// TRANSLATION_TABLE is rewritten from TRANSLATION, and the row 'LNG' of
// TRANSLATION_PARAMETERS records the language the texts are in and whether a
// translation runs. Works on DataModule_Main's reference connection.

#include <QString>

#include <functional>

// Translates when no translation is recorded as running (state 1); true when it ran.
bool TranslateReferenceIfNeeded(const QString& languageCode);
// 1 when done or nothing to do, 255 when the translation failed (nothing changed).
int TranslateReferenceDatabase(const QString& languageCode);
// A translation whose process ended part-way (state 1, no other connection holding the 'LNG'
// row) is run again into the given language (the recorded one when empty), which switches
// the triggers on and the state to 0; true when there was one.
bool CompleteInterruptedTranslation(const QString& languageCode);
// Writes TP_INTEGER_1 of the 'LNG' row, committed.
void SetTranslationState(int state);
// Switches the database's triggers whose names begin with "TRANS" on or off, committed.
void SetTranslationTriggers(bool active);
// The target language's text of the lowest label code whose text equals the given one
// exactly, in any language; false (and the text unchanged) without a translation row.
bool TranslateLabel(const QString& text, const QString& sourceLanguage, const QString& targetLanguage,
                    QString& translated);
// Rewrites the listed columns and commits; false (nothing changed, the user told) on failure.
bool TranslateReferenceTables(const QString& sourceLanguage, const QString& targetLanguage);
// Remembers the chosen language under the product's Locales key.
[[nodiscard]] bool SaveLanguageSettings(const QString& languageCode, int languageId);

// Shows an information message with OK; the user interface sets it, the default writes
// to the program's log output.
