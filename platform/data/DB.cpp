/*
 * Throws the dataset layer's exceptions and looks up its messages through one installable
 * function, falling back to the English text without it.
 */
#include "platform/data/DB.h"

void Abort() { throw EAbort(); }

void DatabaseError(const QString& message) { throw EDatabaseError(message); }

namespace {
TDataTexts g_texts = nullptr;
}

void SetDataTexts(TDataTexts texts) { g_texts = texts; }

QString DataText(const char* key, const char* english) {
  return g_texts ? g_texts(key, english) : QString::fromUtf8(english);
}

bool IsEditMode(TDataSetState state) { return state == dsEdit || state == dsInsert; }
