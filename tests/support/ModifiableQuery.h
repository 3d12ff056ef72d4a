#pragma once
// A query whose edits its modify statement writes back, as the data modules set theirs up.
#include <QString>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"

namespace qvtest {

struct ModifiableQuery {
  ModifiableQuery(TIBDatabase* db, const QString& select, const QString& modify) {
    Query.SetDatabase(db);
    Query.SQL().SetText(select);
    Update.ModifySQL().SetText(modify);
    Query.SetUpdateObject(&Update);
  }
  TIBQuery Query;
  TIBUpdateSQL Update;  // declared after the query, so it goes first
};

}  // namespace qvtest
