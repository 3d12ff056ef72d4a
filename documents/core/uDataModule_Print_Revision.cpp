/*
 * Reads a revision's groupings from the user database and tells whether its drawings have
 * connection-piece recaps. A grouping belongs to a revision through its lines: indoor unit
 * selection, room, selection, then revision. Open starts a run by emptying Contents and replacing
 * Groupings, while the two queries are static and need no run.
 */
#include "documents/core/uDataModule_Print_Revision.h"

#include "app/uQ.h"
#include "platform/data/TField.h"

QList<TBookGrouping> TDataModule_Print_Revision::LoadGroupings(int revisionId) {
  QList<TBookGrouping> list;
  TQ_User q;
  // LINE_COUNT counts the grouping's lines in this revision's rooms, which is why the revision is
  // bound twice. The order by GR_ID, then DR_ID, puts the drawings of one grouping next to each
  // other, as the loop below needs.
  q.SQL().SetText(QStringLiteral(
      "SELECT G.GR_ID, G.GR_SHORT_NAME, G.GR_OU_CODE, D.DR_ID, D.DR_USE_LOKRING, "
      "(SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION I2 JOIN ROOM R2 ON R2.RO_ID = I2.RO_ID "
      " JOIN SELECTION S2 ON S2.SE_ID = R2.SE_ID WHERE I2.GR_ID = G.GR_ID AND S2.RE_ID = :RE_ID_LINES) AS LINE_COUNT "
      "FROM GROUPS G LEFT JOIN DRAWING D ON D.GR_ID = G.GR_ID AND D.DR_QUANTITATIVE = 1 "
      "WHERE G.GR_ID IN (SELECT I.GR_ID FROM INDOOR_UNIT_SELECTION I JOIN ROOM R ON R.RO_ID = I.RO_ID "
      " JOIN SELECTION S ON S.SE_ID = R.SE_ID WHERE S.RE_ID = :RE_ID) "
      "ORDER BY G.GR_ID, D.DR_ID"));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  q.ParamByName(QStringLiteral("RE_ID_LINES")).SetValue(revisionId);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const int id = q.FieldByName(QStringLiteral("GR_ID"))->AsInteger();
    // Rows 7/31, 7/35 and 8/none give two entries: grouping 7 with drawing 31, its lowest DR_ID,
    // and grouping 8 without a drawing.
    if (!list.isEmpty() && list.last().Id == id) continue;  // one quantitative drawing per grouping
    TBookGrouping g;
    g.Id = id;
    g.Name = q.FieldByName(QStringLiteral("GR_SHORT_NAME"))->AsString();
    g.OutdoorCode = q.FieldByName(QStringLiteral("GR_OU_CODE"))->AsString().trimmed();
    g.DrawingId = q.FieldByName(QStringLiteral("DR_ID"))->AsInteger();
    g.PressFitted = q.FieldByName(QStringLiteral("DR_USE_LOKRING"))->AsInteger() == 1;
    g.LineCount = q.FieldByName(QStringLiteral("LINE_COUNT"))->AsInteger();
    list << g;
  }
  return list;
}

bool TDataModule_Print_Revision::HasConnectionRecaps(int revisionId) {
  TQ_User q;
  q.SQL().SetText(
      QStringLiteral("SELECT FIRST 1 LR.LR_ID FROM LOKRING_RECAP LR JOIN DRAWING DR ON DR.DR_ID = LR.DR_ID "
                     "JOIN GROUPS GR ON GR.GR_ID = DR.GR_ID WHERE EXISTS (SELECT 1 FROM INDOOR_UNIT_SELECTION IUS "
                     "JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID JOIN SELECTION SE ON SE.SE_ID = RO.SE_ID "
                     "WHERE IUS.GR_ID = GR.GR_ID AND SE.RE_ID = :RE_ID)"));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  q.Open();
  return !q.IsEmpty();
}

void TDataModule_Print_Revision::Open(int revisionId) {
  Contents.clear();
  Groupings = LoadGroupings(revisionId);
}
