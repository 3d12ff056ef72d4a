// The program log: one line per event in a text file of the working folder.
#pragma once

#include <QString>

// Appends "hh:mm:ss zzz", a tab and the text to the file in the working folder (the program's
// own log folder when there is none). Never raises: a log that cannot be written must not stop
// the work that logs; the result tells whether the line was written.
bool WriteLogLine(const QString& text, const QString& fileName = QStringLiteral("Quarvelon.log"));
// The folder the log goes to, with a trailing "/".
QString LogFolder();
