#pragma once
// Rich text as an RTF file that word processors open: paragraphs with their alignment and
// indent, bold, italic, underlined and coloured text in its fonts and sizes, tables with their
// borders, and pictures (PNG). No widgets.

#include <QByteArray>
#include <QString>

class QTextDocument;

QByteArray DocumentToRtf(const QTextDocument& document);
// Writes the file whole or not at all (beside its name first); false with the reason in error.
[[nodiscard]] bool SaveDocumentAsRtf(const QTextDocument& document, const QString& fileName, QString* error = nullptr);
