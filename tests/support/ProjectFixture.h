#pragma once
// A user database with two full projects (rooms, lines, groupings, drawings with an item
// tree, switch settings, connection pieces, load calculations) and the project data module on
// it. Every key of project A lies in 1000..1999 and of project B in 2000..2999, so the first
// column of a row tells whose it is.
#include <QMap>
#include <QStringList>

#include <memory>

#include "app/uDataModule_Project.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"

namespace qvtest {

// The tables of the chain, each read in the order of its key columns.
inline const QList<QPair<QString, QString>>& ChainTables() {
  static const QList<QPair<QString, QString>> tables = {
      {"PROJECT", "PR_ID"},
      {"REVISION", "RE_ID"},
      {"SELECTION", "SE_ID"},
      {"ROOM", "RO_ID"},
      {"GROUPS", "GR_ID"},
      {"INDOOR_UNIT_SELECTION", "IS_ID"},
      {"DRAWING", "DR_ID"},
      {"DRAWING_ITEMS", "DI_ID"},
      {"DIP_SWITCH", "DI_ID, DW_CODE"},
      {"LOKRING_RECAP", "LR_ID"},
      {"LOAD_CALCULATION_1_ROOM", "RO_ID, R1_CODE"},
      {"LOAD_CALCULATION_2_ROOM", "RO_ID, R1_CODE, R2_CODE"},
      {"LOAD_CALCULATION_3_ROOM", "RO_ID, R1_CODE, R2_CODE, R3_CODE"},
  };
  return tables;
}

// The statements that make one full project whose keys start at base (1000 or 2000).
inline QStringList FullProject(int base) {
  QStringList s;
  auto k = [base](int n) { return QString::number(base + n); };
  s << QStringLiteral("INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (%1, 1, 'Project %1')").arg(k(0));
  for (int r = 1; r <= 2; ++r) {
    const QString re = k(r * 100), se = k(r * 100 + 1), gr = k(r * 100 + 2);
    s << QStringLiteral("INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (%1, %2, 'Revision %3', '2026-01-0%3')")
             .arg(re, k(0), QString::number(r));
    s << QStringLiteral("INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (%1, %2)").arg(se, re);
    s << QStringLiteral("INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME) VALUES (%1, 'G%1')").arg(gr);
    for (int room = 0; room < 2; ++room) {
      const QString ro = k(r * 100 + 10 + room);
      s << QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (%1, %2, 'Room %1')").arg(ro, se);
      for (int line = 0; line < 2; ++line) {
        // The second room's second line belongs to no grouping.
        const QString group = room == 1 && line == 1 ? QStringLiteral("NULL") : gr;
        s << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID) VALUES (%1, %2, %3)")
                 .arg(k(r * 100 + 20 + room * 2 + line), ro, group);
      }
      s << QStringLiteral("INSERT INTO LOAD_CALCULATION_1_ROOM (RO_ID, R1_CODE) VALUES (%1, 'A')").arg(ro);
      s << QStringLiteral("INSERT INTO LOAD_CALCULATION_2_ROOM (RO_ID, R1_CODE, R2_CODE) VALUES (%1, 'A', 'B')").arg(ro);
      s << QStringLiteral("INSERT INTO LOAD_CALCULATION_3_ROOM (RO_ID, R1_CODE, R2_CODE, R3_CODE) VALUES (%1, 'A', 'B', 'C')").arg(ro);
    }
    for (int d = 0; d < 2; ++d) {
      const QString dr = k(r * 100 + 30 + d);
      s << QStringLiteral("INSERT INTO DRAWING (DR_ID, GR_ID) VALUES (%1, %2)").arg(dr, gr);
      // A tree of three levels: each item's parent is the one before it.
      for (int i = 0; i < 3; ++i) {
        const QString di = k(r * 100 + 40 + d * 10 + i);
        const QString parent = i == 0 ? QStringLiteral("NULL") : k(r * 100 + 40 + d * 10 + i - 1);
        s << QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_PARENT, IS_ID) VALUES (%1, %2, %3, %4)")
                 .arg(di, dr, parent, k(r * 100 + 20 + i));
        s << QStringLiteral("INSERT INTO DIP_SWITCH (DI_ID, DW_CODE, DW_POSITION) VALUES (%1, 'SW1', 3)").arg(di);
      }
      s << QStringLiteral("INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID, LR_CODE) VALUES (%1, %2, %3, 'LK')")
               .arg(k(r * 100 + 60 + d), k(r * 100 + 40 + d * 10 + 1), dr);
    }
  }
  return s;
}

class ProjectTest : public AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    userPath = CreateUserDatabase();
    ASSERT_FALSE(HasFailure());
    Exec(userPath, {"INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Owner')"});
    Connect(dm->IBDatabase_User, userPath);
    project = std::make_unique<TDataModule_Project>(nullptr, false);
    DataModule_Project = project.get();
  }
  void TearDown() override {
    DataModule_Project = nullptr;
    project.reset();
    AppDbTest::TearDown();
  }

  void FillProjects() { Exec(userPath, FullProject(1000) + FullProject(2000)); }

  // Every committed row of the chain tables, by table, each row as its values joined by "|".
  QMap<QString, QStringList> Snapshot() const {
    TIBDatabase db;
    TIBTransaction tr(&db);
    db.SetDefaultTransaction(&tr);
    Connect(&db, userPath);
    QMap<QString, QStringList> rows;
    for (const auto& [table, order] : ChainTables()) {
      TIBSQL q(&db);
      q.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
      QStringList& list = rows[table];
      for (q.ExecQuery(); !q.Eof(); q.Next()) {
        QStringList values;
        for (int i = 0; i < q.FieldCount(); ++i) values << q.Fields(i).Value().toString();
        list << values.join(u'|');
      }
      q.Close();
    }
    tr.Commit();
    return rows;
  }

  // The rows of a snapshot whose first column lies in [from, to).
  static QMap<QString, QStringList> Only(const QMap<QString, QStringList>& all, int from, int to) {
    QMap<QString, QStringList> out;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
      QStringList& list = out[it.key()];
      for (const QString& row : it.value()) {
        const int key = row.section(u'|', 0, 0).toInt();
        if (key >= from && key < to) list << row;
      }
    }
    return out;
  }

  QString userPath;
  std::unique_ptr<TDataModule_Project> project;
  CoreServicesStub services;
};

}  // namespace qvtest
