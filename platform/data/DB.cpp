#include "platform/data/DB.h"

void Abort() { throw EAbort(); }

void DatabaseError(const QString& message) { throw EDatabaseError(message); }

bool IsEditMode(TDataSetState state) { return state == dsEdit || state == dsInsert; }
