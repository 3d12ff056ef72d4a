#pragma once
// A fresh user database with the catalogue for the drawing document's tests: a project, a
// revision with a central station, three groupings (one drawn on cells, one multi-split, one
// whose outdoor unit is unknown), their lines and five drawings.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <memory>

#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uDrawing_Calculation.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/Waits.h"

namespace qvtest {

// One item of a calculation run on drawing 1, its line's id ten times its own.
inline TCalculationItem CalcItem(int id, int parent, int kind, const QString& code = {}, double length = 0,
                                 double height = 0, int target = 2) {
  TCalculationItem i;
  i.Id = id;
  i.Parent = parent;
  i.Kind = kind;
  i.Code = code;
  i.PipingLength = length;
  i.PipingHeight = height;
  i.Target = target;
  i.LineId = id * 10;
  i.DrawingId = 1;
  return i;
}

// Lets a real interval pass while events are processed (the window system painting before a
// screenshot): else wait for a condition (tests/support/Waits.h).
inline void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

// The lengths and heights entered on drawing 1's layout: OU 2 - pipe 3 - K4 - (IU 5,
// K6 - (IU 7, IU 8)), with the first pipe's length given.
inline void EnterLengths(TDrawingDocument& doc, double firstPipe = 20) {
  const QHash<int, QPair<double, double>> entered = {{3, {firstPipe, 0}}, {4, {2, 0}}, {5, {6, 2}},
                                                     {6, {5, 0}},         {7, {4, -4}}, {8, {7, 5}}};
  TMemTable* t = doc.Items();
  for (t->First(); !t->Eof(); t->Next()) {
    const int id = t->FieldByName("DI_ID")->AsInteger();
    if (!entered.contains(id)) continue;
    t->Edit();
    t->FieldByName("DI_PIPING_LENGTH")->SetValue(entered[id].first);
    t->FieldByName("DI_PIPING_HEIGHT")->SetValue(entered[id].second);
    t->Post();
  }
}

class DrawingDocumentTest : public AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    QStringList sql = {
        "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
        "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
        "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL, RE_CS_CODE, RE_NUMBER_OF_CSS) "
        "VALUES (1, 1, 'A', 'First', 'MVQ-5S', 1)",
        "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (1, 'West wing', 'VRO-8KVL2', 1)",
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (2, 'Flats', 'RVO-40VUQ2', 2)",
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (3, 'Ghost', 'NO-SUCH-UNIT', 3)",
    };
    const char* rooms[] = {"Office", "Hall", "Lab", "Flat 1", "Flat 2", "Attic"};
    for (int r = 1; r <= 6; ++r)
      sql << QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, '%2', 1)")
                 .arg(r)
                 .arg(rooms[r - 1]);
    // Lines: three on the cell-drawn grouping, two on the multi-split one, one on the ghost.
    const QString line = QStringLiteral(
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_TECHNOLOGY_CATEGORY, "
        "IS_POWER_MODE, IS_SS_CODE) VALUES (%1, %2, %3, 'QJX', '%4', '%5', 0, 1)");
    sql << line.arg(1).arg(1).arg(1).arg("QJX-1.0KVL3", "VRF2PKVL") << line.arg(2).arg(2).arg(1).arg("QJX-1.5KVL3", "VRF2PKVL")
        << line.arg(3).arg(3).arg(1).arg("QJX-2.0KVL3", "VRF2PKVL") << line.arg(4).arg(4).arg(2).arg("QJX-2.0KVL3", "MULTI")
        << line.arg(5).arg(5).arg(2).arg("QJX-2.5KVL3", "MULTI") << line.arg(6).arg(6).arg(3).arg("QJX-1.0KVL3", "VRF2PKVL");
    for (int d = 1; d <= 5; ++d)
      sql << QStringLiteral("INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, "
                            "DR_PAPER_SIZE_1, DR_SPLIT_X_1) VALUES (%1, %2, 'DRAWING %1', 1, 0, 'A3', 120.5)")
                 .arg(d)
                 .arg(d == 2 ? 2 : d == 3 ? 3 : 1);
    refPath = CreateReferenceDatabase();
    userPath = CreateSeededUserDatabase(sql);
    ASSERT_FALSE(HasFailure());
    Connect(dm->IBDatabase_Reference, refPath);
    Connect(dm->IBDatabase_User, userPath);
    reference = std::make_unique<TDataModule_Reference>(nullptr, true);
    DataModule_Reference = reference.get();
    savedServices = DrawingServices();
    DrawingServices().CurrentOutdoorUnitCode = [] { return QStringLiteral("VRO-8KVL2"); };
    previous = SetCoreServices(&services);
  }
  void TearDown() override {
    SetCoreServices(previous);
    DrawingServices() = savedServices;
    reference.reset();
    DataModule_Reference = nullptr;
    AppDbTest::TearDown();
  }

  // A page's cell canvas: a manager with its palette bar and sheet.
  struct Page {
    TAA_DrawingManager manager;
    TAA_DrawingBar bar;
    TAA_Drawing sheet;
    Page() {
      bar.SetDrawingManager(&manager);
      sheet.SetDrawingManager(&manager);
    }
  };

  static int count(const QString& sql) {
    TQ_User q;
    q.SQL().SetText(sql);
    q.Open();
    return q.Fields()[0]->AsInteger();
  }
  static QVariant value(const QString& sql) {
    TQ_User q;
    q.SQL().SetText(sql);
    q.Open();
    return q.IsEmpty() ? QVariant() : q.Fields()[0]->Value();
  }
  static int itemCount(TDrawingDocument& d, int kind) {
    int n = 0;
    TMemTable* t = d.Items();
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName("DI_TYPE")->AsInteger() == kind) ++n;
    return n;
  }

  QString refPath, userPath;
  std::unique_ptr<TDataModule_Reference> reference;
  TDrawingServices savedServices;
  CoreServicesStub services;
  TCoreServices* previous = nullptr;
};

}  // namespace qvtest
