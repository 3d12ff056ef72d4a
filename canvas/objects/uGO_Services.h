#pragma once
// What the graphic objects need of the program around them: message reporting (never a
// dialog of their own) and translated texts. One place to switch when the services change.

#include <QString>

// Reports a message to the user through the program's message reporting, and to the log.
void GO_ReportMessage(const QString& text);
// Text of a named constant in the current language; empty when unknown.
QString GO_Text(const QString& key);
// Text of a named constant in the current language; the English text when unknown.
QString GO_TextOr(const char* key, const char* english);
