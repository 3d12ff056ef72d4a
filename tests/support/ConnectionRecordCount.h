#pragma once
// What the engine has counted of a connection's record work so far: the sum of the given columns
// of its record statistics (MON$RECORD_STATS), uncommitted work included, read in a transaction
// of its own.
#include <QString>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

namespace qvtest {

inline qint64 ConnectionRecordCount(TIBDatabase* db, const char* columns) {
  TIBTransaction read(db);
  TIBSQL q(db);
  q.SetTransaction(&read);
  q.SetSQL(QStringLiteral("SELECT %1 FROM MON$ATTACHMENTS A JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                          "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION")
               .arg(QLatin1String(columns)));
  read.StartTransaction();
  q.ExecQuery();
  const qint64 rows = q.Fields(0).AsInt64();
  q.Close();
  read.Commit();
  return rows;
}

}  // namespace qvtest
