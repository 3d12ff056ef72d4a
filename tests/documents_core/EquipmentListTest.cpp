// The equipment list counted over a seeded revision of a real user database with the catalogue:
// the articles per revision and per grouping, the field providings and the electrical materials.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QMap>

#include <memory>

#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "documents/core/uEquipmentList.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "tests/support/ReferenceDbFixture.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/ScopedLocale.h"

namespace qvtest {
namespace {

// Groupings of revision 1: 1 and 2 share a combined unit of two 20 HP modules, 3 and 5 are of
// the oil series, 4 is single-phase. Revision 2 has one grouping without an outdoor unit.
QStringList EquipmentSeed() {
  QStringList s = {
      "INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Tester')",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (1, 1, 'Tower')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_CS_CODE, RE_NUMBER_OF_CSS, RE_CCS_TI_CODE, "
      "RE_CCS_SC_CODE, RE_CCS_GATEWAY, RE_NB_CCS_GATEWAY, RE_GAVIT_SMS) "
      "VALUES (1, 1, 'A', 'MVQ-5S', 2, 'MVQ-5T', 'SCR-7', 'QRN-G1', 9, 'GAVIT-S7')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL) VALUES (2, 1, 'B')",
      "INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (1, 1)",
      "INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (2, 2)",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (1, 1, 'Office')",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (2, 2, 'Hall')",
  };
  const char* groups[][3] = {{"West", "'VRO-40KVL2'", "1"}, {"East", "'VRO-40KVL2'", "2"},
                             {"Shop", "'VRO-14KVLY'", "5"}, {"Flat", "'VRO-6KZB1'", "0"},
                             {"Roof", "'VRO-16KPWA'", "0"}, {"Lobby", "NULL", "0"}};
  for (int g = 0; g < 6; ++g)
    s << QStringLiteral("INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_NB_GATEWAY) VALUES (%1, '%2', %3, %4)")
             .arg(g + 1)
             .arg(groups[g][0], groups[g][1], groups[g][2]);
  // IS_ID, room, grouping, then the line's columns.
  const QString line = QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, %1) "
                                      "VALUES (%2, %3, %4, '%5', '%6', %7)");
  struct Line {
    int id, room, grouping;
    const char *type, *code, *columns, *values;
  };
  const Line lines[] = {
      {1, 1, 1, "QJX", "QJX-1.0KVL3", "IS_CH_CODE, IS_CHBOX_GROUP, IS_RC_CODE, IS_SS_CODE, IS_TI_CODE, IS_IR_CODE",
       "'XB-6.0R1', 1, 'KBR-7', 1, 'MVQ-5T', 'RCV-IR1'"},
      {2, 1, 1, "QJX", "QJX-1.0KVL3", "IS_CH_CODE, IS_CHBOX_GROUP, IS_RC_CODE, IS_SS_CODE, IS_IR_CODE_PANEL",
       "'XB-6.0R1', 1, 'KBR-7', 1, 'PNL-QJX'"},
      {3, 1, 1, "QJX", "QJX-2.0KVL3", "IS_CH_CODE, IS_CHBOX_GROUP, IS_RC_CODE, IS_SS_CODE, IS_DK_CODE, IS_RS_CODE",
       "'XB-6.0R1', 2, 'KBR-8', 1, 'DVK-1', 'RSN-1'"},
      {4, 1, 2, "ZQD3", "ZQD3-16.0KVL3PE-1", "IS_RC_CODE, IS_SS_CODE, IS_IR_CODE_GATEWAY, IS_IR_CODE_VOR_ATTENUATOR",
       "'KBR-7', 1, 'GWU-1', 'VOR-ATT1'"},
      {5, 1, 2, "ZQD3", "ZQD3-16.0KVL3PE-2", "IS_SS_CODE", "1"},
      {6, 1, 2, "VOR", "VOR-502KVL",
       "IS_TI_CODE, IS_IR_CODE_VOR_EXCHANGER, IS_IR_CODE_QTB4R, IS_IR_CODE_EEV, IS_IR_CODE_DRY_CONTACT, "
       "IS_IR_CODE_MOTION_SENSOR",
       "'MVQ-5T', 'VOR-EXC1', 'QTB4R', 'EEV-KIT1', 'DCK-1', 'MSN-1'"},
      {7, 1, 3, "QJX", "QJX-1.5KVL3", "IS_CH_CODE, IS_CHBOX_GROUP, IS_RC_CODE", "'XB-10.0R1', 3, ''"},
      {8, 1, 4, "QJX", "QJX-1.0KVL3", "IS_SS_CODE", "0"},
      {9, 1, 5, "QJX", "QJX-1.0KVL3", "IS_SS_CODE", "0"},
      {10, 2, 6, "QJX", "QJX-1.0KVL3", "IS_RC_CODE", "'KBR-31'"},
  };
  for (const Line& l : lines)
    s << line.arg(QLatin1String(l.columns))
             .arg(l.id)
             .arg(l.room)
             .arg(l.grouping)
             .arg(QLatin1String(l.type), QLatin1String(l.code), QLatin1String(l.values));
  // Drawings: id, grouping, quantitative, press-fitted, oil.
  const char* drawings[][5] = {{"1", "1", "1", "0", "0"},   {"2", "1", "0", "0", "0"},   {"3", "2", "1", "1", "0"},
                               {"4", "3", "1", "NULL", "1.2"}, {"5", "3", "0", "0", "5"}, {"6", "4", "1", "0", "0.7"},
                               {"7", "5", "1", "0", "0.4"}};
  for (const auto& d : drawings)
    s << QStringLiteral("INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE, DR_USE_LOKRING, "
                        "DR_OIL_TO_PROVIDE) VALUES (%1, %2, 1, %3, %4, %5)")
             .arg(d[0], d[1], d[2], d[3], d[4]);
  int id = 100;
  auto item = [&s, &id](int drawing, int type, const QString& code, const QString& reference, const QString& multikit) {
    s << QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE, DI_REFERENCE, DI_MULTIKIT) "
                        "VALUES (%1, %2, %3, '%4', '%5', %6)")
             .arg(++id)
             .arg(drawing)
             .arg(type)
             .arg(code, reference, multikit);
  };
  // Every drawing has its outdoor unit, so each would add its charge if it counted.
  const char* units[] = {"VRO-40KVL2", "VRO-40KVL2", "VRO-40KVL2", "VRO-14KVLY", "VRO-14KVLY", "VRO-6KZB1", "VRO-16KPWA"};
  for (int d = 0; d < 7; ++d) item(d + 1, 5, QString::fromLatin1(units[d]), QString::fromLatin1(units[d]), "0");
  // Branch kits: two multikits and nine header items on drawing 1, five multikits on the
  // drawing that does not count, press-fitted drawing 3 counts only its marked items.
  for (int i = 0; i < 2; ++i) item(1, 2, "RZ-224Y1", "RZ 224Y1", "0");
  for (int i = 0; i < 9; ++i) item(1, 3, "RZH-4H1", "RZH 4H1", "0");
  for (int i = 0; i < 5; ++i) item(2, 2, "RZ-224Y1", "RZ 224Y1", "0");
  item(3, 2, "RZ-224Y1", "RZ 224Y1", "2");
  item(3, 2, "RZ-224Y1", "RZ 224Y1", "1");
  item(3, 2, "RZ-450Y1", "RZ 450Y1", "0");
  for (int i = 0; i < 4; ++i) item(3, 3, "RZH-4H1", "RZH 4H1", "1");
  item(4, 2, "RZ-450Y1", "RZ 450Y1", "0");  // press fitting not set: counts as not press-fitted
  item(3, 3, "RZH-4H1", "RZH 4H1", "2");
  // Pipes: drawing, target, liquid, low-pressure gas, high-pressure gas, length.
  const char* pipes[][6] = {
      {"1", "2", "'9.52'", "'9,52'", "NULL", "10"},  // liquid and gas of one diameter on one item
      {"1", "2", "'0'", "NULL", "NULL", "7"},        // no size
      {"1", "1", "'12.7'", "NULL", "NULL", "100"},   // off the sheet
      {"2", "2", "'9.52'", "NULL", "NULL", "1000"},  // drawing that does not count
      {"3", "2", "'9.52'", "NULL", "'15.88'", "2"},
      {"7", "2", "'20'", "NULL", "NULL", "1"},       // no inch form
  };
  for (const auto& p : pipes)
    s << QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_LIQUID_PIPE_SIZE, "
                        "DI_LP_GAZ_PIPE_SIZE, DI_HP_GAZ_PIPE_SIZE, DI_PIPING_LENGTH) VALUES (%1, %2, 1, %3, %4, %5, %6, %7)")
             .arg(++id)
             .arg(p[0], p[1], p[2], p[3], p[4], p[5]);
  return s;
}

class EquipmentListTest : public ReferenceDbTest {
 protected:
  QStringList Seed() const override { return EquipmentSeed(); }
  void SetUp() override {
    ReferenceDbTest::SetUp();
    if (HasFatalFailure()) return;
    savedUnit = manager->DisplayUnit;
    manager->DisplayUnit = 0;
    list = std::make_unique<TEquipmentList>();
  }
  void TearDown() override {
    list.reset();
    manager->DisplayUnit = savedUnit;
    ReferenceDbTest::TearDown();
  }

  // The visible rows of a table as "key=quantity" (with "g<GR_ID>:" in front when asked).
  static QStringList Rows(TMemTable* t, const QString& key, const QString& quantity = QStringLiteral("FI_QUANTITY"),
                          bool withGrouping = false) {
    QStringList rows;
    for (t->First(); !t->Eof(); t->Next()) {
      QString row = t->FieldByName(key)->AsString() + u'=' + t->FieldByName(quantity)->AsString();
      if (withGrouping) row.prepend(QStringLiteral("g%1:").arg(t->FieldByName(QStringLiteral("GR_ID"))->AsString()));
      rows << row;
    }
    t->First();
    return rows;
  }

  std::unique_ptr<TEquipmentList> list;
  TCoreServices* previous = nullptr;
  qint32 savedUnit = 0;
};

TEST_F(EquipmentListTest, ArticlesOfTheWholeRevision) {
  ASSERT_TRUE(list->BuildEquipmentList(1, false));
  EXPECT_EQ(list->RevisionId, 1);
  // Groupings with an outdoor unit only.
  EXPECT_EQ(Rows(list->kbmMemTable_Group, "GR_ID", "GR_SHORT_NAME"),
            QStringList({"1=West", "2=East", "3=Shop", "4=Flat", "5=Roof"}));

  struct Case {
    const char* what;
    TMemTable* table;
    const char* key;
    QStringList expected;
  };
  const Case cases[] = {
      {"a combined unit of two groupings: its modules, twice each", list->kbmMemTable_OU, "GR_OU_CODE",
       {"VRO-14KVLY=1", "VRO-16KPWA=1", "VRO-20KVL2=4", "VRO-6KZB1=1"}},
      {"one connection kit per combined unit", list->kbmMemTable_Pipe_Kit, "OU_INTER_MODULE_KIT", {"IMK-2KVL=2"}},
      {"boxes by box group", list->kbmMemTable_CHBox, "IS_CH_CODE", {"XB-10.0R1=1", "XB-6.0R1=2"}},
      {"indoor units by line, the second part of a two-part unit left out", list->kbmMemTable_IU, "IS_IU_CODE",
       {"QJX-1.0KVL3=4", "QJX-1.5KVL3=1", "QJX-2.0KVL3=1", "VOR-502KVL=1", "ZQD3-16.0KVL3PE-1=1"}},
      {"fresh-air kits", list->kbmMemTable_Dravolenti_Kit, "IS_DK_CODE", {"DVK-1=1"}},
      {"remote controllers, empty codes ignored", list->kbmMemTable_RCS, "IS_RC_CODE", {"KBR-7=3", "KBR-8=1"}},
      {"central control from the revision", list->kbmMemTable_CSS, "RE_CS_CODE", {"MVQ-5S=2"}},
      {"gateways: each grouping on the central control once", list->kbmMemTable_CCS_Gateway, "RE_CCS_GATEWAY",
       {"QRN-G1=3"}},
      {"line timers and the central control's timers together", list->kbmMemTable_Timer, "IS_TI_CODE",
       {"MVQ-5T=4"}},
      {"screen of the central control", list->kbmMemTable_Screen, "IS_SC_CODE", {"SCR-7=2"}},
      {"remote sensors", list->kbmMemTable_Remote_Sensor, "RS_CODE", {"RSN-1=1"}},
      {"receivers", list->kbmMemTable_Infrared_Receiver, "IS_IR_CODE", {"RCV-IR1=1"}},
      {"panels", list->kbmMemTable_Panel, "IS_IR_CODE_PANEL", {"PNL-QJX=1"}},
      {"unit gateways", list->kbmMemTable_IU_Gateway, "IS_IR_CODE_GATEWAY", {"GWU-1=1"}},
      {"attenuators", list->kbmMemTable_VOR_Attenuator, "IS_IR_CODE_VOR_ATTENUATOR", {"VOR-ATT1=1"}},
      {"exchangers", list->kbmMemTable_VOR_Exchanger, "IS_IR_CODE_VOR_EXCHANGER", {"VOR-EXC1=1"}},
      {"QTB4R", list->kbmMemTable_QTB4R, "IS_IR_CODE_QTB4R", {"QTB4R=1"}},
      {"expansion valves", list->kbmMemTable_EEV, "IS_IR_CODE_EEV", {"EEV-KIT1=1"}},
      {"dry contacts", list->kbmMemTable_Dry_Contact, "IS_IR_CODE_DRY_CONTACT", {"DCK-1=1"}},
      {"motion sensors", list->kbmMemTable_Motion_Sensor, "IS_IR_CODE_MOTION_SENSOR", {"MSN-1=1"}},
      {"multikits of quantitative drawings; press-fitted ones only when marked", list->kbmMemTable_MultiKit,
       "DI_CODE", {"RZ-224Y1=3", "RZ-450Y1=1"}},
      {"header items counted per drawing rule", list->kbmMemTable_Header, "DI_CODE", {"RZH-4H1=13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Rows(c.table, QString::fromLatin1(c.key),
                   c.table == list->kbmMemTable_CSS || c.table == list->kbmMemTable_CCS_Gateway
                       ? QStringLiteral("RE_NUMBER_OF_CSS")
                   : c.table == list->kbmMemTable_Header ? QStringLiteral("FI_QUANTITY_START")
                                                         : QStringLiteral("FI_QUANTITY")),
              c.expected);
  }
  // The optional central control has no quantity; revision-wide rows go under the first grouping.
  EXPECT_EQ(Rows(list->kbmMemTable_SMS_Gateway, "RE_GAVIT_SMS", "GR_ID"), QStringList({"GAVIT-S7=1"}));

  TMemTable* ou = list->kbmMemTable_OU;
  ASSERT_TRUE(ou->Locate("GR_OU_CODE", "VRO-20KVL2"));
  EXPECT_EQ(ou->FieldByName("OU_GROUP")->AsString(), "VRO-40KVL2");
  EXPECT_EQ(ou->FieldByName("OU_GROUP_QTY")->AsInteger(), 2);
  EXPECT_EQ(ou->FieldByName("OU_GROUP_REF")->AsString(), "VRO 40KVL2");
  EXPECT_EQ(ou->FieldByName("OU_REFERENCE")->AsString(), "VRO 20KVL2");
  EXPECT_EQ(ou->FieldByName("lkup_ou_code_uldo")->AsString(), "VO00006");
  ASSERT_TRUE(ou->Locate("GR_OU_CODE", "VRO-6KZB1"));
  EXPECT_TRUE(ou->FieldByName("OU_GROUP")->AsString().isEmpty());

  // Header quantity: whole sets of outlets (nine items of a four-outlet header give two).
  TMemTable* header = list->kbmMemTable_Header;
  EXPECT_EQ(header->FieldByName("lkup_mk_nboutpipe")->AsInteger(), 4);
  EXPECT_EQ(header->FieldByName("FI_QUANTITY")->AsInteger(), 13 / 4);
  EXPECT_EQ(list->kbmMemTable_MultiKit->FieldByName("lkup_mk_code_uldo")->AsString(), "VK0003");

  // Capacities: the default of the per-technology text, doubled for the two-part unit.
  TMemTable* iu = list->kbmMemTable_IU;
  ASSERT_TRUE(iu->Locate("IS_IU_CODE", "QJX-1.0KVL3"));
  EXPECT_DOUBLE_EQ(iu->FieldByName("lkup_iu_nomin_cool_cap")->AsFloat(), 2.8);
  EXPECT_DOUBLE_EQ(iu->FieldByName("lkup_iu_max_heat_cap")->AsFloat(), 3.9);
  ASSERT_TRUE(iu->Locate("IS_IU_CODE", "ZQD3-16.0KVL3PE-1"));
  EXPECT_DOUBLE_EQ(iu->FieldByName("lkup_iu_nomin_cool_cap")->AsFloat(), 44.8);
  EXPECT_DOUBLE_EQ(iu->FieldByName("lkup_iu_nomin_heat_cap")->AsFloat(), 50.4);
  EXPECT_DOUBLE_EQ(iu->FieldByName("lkup_iu_min_cool_cap")->AsFloat(), 35.8);
  EXPECT_DOUBLE_EQ(iu->FieldByName("lkup_iu_max_heat_cap")->AsFloat(), 63);
}

TEST_F(EquipmentListTest, OneListPerGrouping) {
  ASSERT_TRUE(list->BuildEquipmentList(1, true));
  // Every row carries its grouping; the linked tables show the current grouping's rows.
  list->kbmMemTable_Group->First();
  EXPECT_EQ(Rows(list->kbmMemTable_OU, "GR_OU_CODE", "FI_QUANTITY", true), QStringList({"g1:VRO-20KVL2=2"}));
  EXPECT_EQ(Rows(list->kbmMemTable_CSS, "RE_CS_CODE", "RE_NUMBER_OF_CSS", true), QStringList({"g1:MVQ-5S=2"}));
  EXPECT_EQ(Rows(list->kbmMemTable_Timer, "IS_TI_CODE", "FI_QUANTITY", true), QStringList({"g1:MVQ-5T=3"}));
  EXPECT_EQ(Rows(list->kbmMemTable_MultiKit, "DI_CODE", "FI_QUANTITY", true), QStringList({"g1:RZ-224Y1=2"}));
  EXPECT_EQ(Rows(list->kbmMemTable_Pipe_Kit, "OU_INTER_MODULE_KIT", "FI_QUANTITY", true),
            QStringList({"g1:IMK-2KVL=1"}));
  ASSERT_TRUE(list->kbmMemTable_Group->Locate("GR_ID", 2));
  EXPECT_EQ(Rows(list->kbmMemTable_OU, "GR_OU_CODE", "FI_QUANTITY", true), QStringList({"g2:VRO-20KVL2=2"}));
  EXPECT_EQ(Rows(list->kbmMemTable_IU, "IS_IU_CODE", "FI_QUANTITY", true),
            QStringList({"g2:VOR-502KVL=1", "g2:ZQD3-16.0KVL3PE-1=1"}));
  // Revision-wide articles appear under the first grouping only.
  EXPECT_TRUE(list->kbmMemTable_CSS->IsEmpty());
  EXPECT_TRUE(list->kbmMemTable_SMS_Gateway->IsEmpty());
  EXPECT_EQ(Rows(list->kbmMemTable_Timer, "IS_TI_CODE", "FI_QUANTITY", true), QStringList({"g2:MVQ-5T=1"}));
  EXPECT_EQ(Rows(list->kbmMemTable_Header, "DI_CODE", "FI_QUANTITY", true), QStringList({"g2:RZH-4H1=1"}));

  // A second build removes the links and shows every row again.
  ASSERT_TRUE(list->BuildEquipmentList(1, false));
  EXPECT_EQ(list->kbmMemTable_OU->RecordCount(), 4);
  EXPECT_EQ(list->kbmMemTable_OU->MasterSource(), nullptr);
}

// The export's lines, without their CR LF; the text must end with one.
QStringList ExportLines(TEquipmentList& list) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  list.WriteExport(&out);
  const QString text = QString::fromUtf8(out.data());
  EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
  QStringList lines = text.split(QStringLiteral("\r\n"));
  lines.removeLast();
  return lines;
}

TEST_F(EquipmentListTest, TextExportOfTheWholeRevision) {
  ASSERT_TRUE(list->BuildEquipmentList(1, false));
  // A ";" inside a value would shift every later column of its line.
  ASSERT_TRUE(list->kbmMemTable_MultiKit->Locate("DI_CODE", "RZ-224Y1"));
  list->kbmMemTable_MultiKit->Edit();
  list->kbmMemTable_MultiKit->FieldByName("DI_REFERENCE")->SetAsString("RZ;224\r\nY1");
  list->kbmMemTable_MultiKit->Post();
  const QStringList lines = ExportLines(*list);
  for (const QString& line : lines) EXPECT_TRUE(line.endsWith(u';')) << line.toStdString();
  struct Case {
    const char* what;
    int count;  // lines of the table
    QString first;
  };
  // In the export's order; the screen table is not exported.
  const QList<std::pair<TMemTable*, Case>> cases = {
      {list->kbmMemTable_OU, {"outdoor units: reference, article code, quantity", 4, ""}},
      {list->kbmMemTable_IU, {"indoor units", 5, ""}},
      {list->kbmMemTable_CHBox, {"boxes", 2, ""}},
      {list->kbmMemTable_RCS, {"remote controllers", 2, ""}},
      {list->kbmMemTable_CSS, {"central control: its number as quantity", 1, ""}},
      {list->kbmMemTable_CCS_Gateway, {"gateways", 1, ""}},
      {list->kbmMemTable_SMS_Gateway, {"optional central control: no quantity", 1, ""}},
  };
  int at = 0;
  for (const auto& [table, c] : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(table->RecordCount(), c.count);
    ASSERT_LE(at + c.count, lines.size());
    at += c.count;
  }
  // Lines of the tables as written: the first line is the first outdoor unit's.
  list->kbmMemTable_OU->First();
  EXPECT_EQ(lines.at(0), list->kbmMemTable_OU->FieldByName("OU_REFERENCE")->AsString() + u';' +
                             list->kbmMemTable_OU->FieldByName("lkup_ou_code_uldo")->AsString() + u';' +
                             list->kbmMemTable_OU->FieldByName("FI_QUANTITY")->AsString() + u';');
  const QString sms = lines.at(4 + 5 + 2 + 2 + 1 + 1);
  EXPECT_EQ(sms.count(u';'), 2) << sms.toStdString();
  // The multikit whose reference held ";" and a line break keeps three columns; the header
  // branch exports its item count (13), not the divided quantity (3).
  EXPECT_TRUE(lines.contains(QStringLiteral("RZ 224 Y1;VK0003;3;"))) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines.last(), QStringLiteral("RZH 4H1;VK0015;13;"));
  // Every article line once: no titles, no empty lines.
  int total = 0;
  for (TMemTable* t : {list->kbmMemTable_OU, list->kbmMemTable_IU, list->kbmMemTable_CHBox, list->kbmMemTable_RCS,
                       list->kbmMemTable_CSS, list->kbmMemTable_CCS_Gateway, list->kbmMemTable_SMS_Gateway,
                       list->kbmMemTable_IU_Gateway, list->kbmMemTable_Timer, list->kbmMemTable_Dravolenti_Kit,
                       list->kbmMemTable_Remote_Sensor, list->kbmMemTable_Panel, list->kbmMemTable_Infrared_Receiver,
                       list->kbmMemTable_Motion_Sensor, list->kbmMemTable_VOR_Attenuator,
                       list->kbmMemTable_VOR_Exchanger, list->kbmMemTable_QTB4R, list->kbmMemTable_EEV,
                       list->kbmMemTable_Dry_Contact, list->kbmMemTable_Pipe_Kit, list->kbmMemTable_MultiKit,
                       list->kbmMemTable_Header})
    total += t->RecordCount();
  EXPECT_EQ(lines.size(), total);
}

TEST_F(EquipmentListTest, TextExportPerGrouping) {
  ASSERT_TRUE(list->BuildEquipmentList(1, true));
  const QStringList lines = ExportLines(*list);
  // Each grouping's outdoor units open its block: the combined unit's modules for groupings 1
  // and 2, then one unit each for 3, 4 and 5.
  QStringList outdoor;
  TMemTable* ou = list->kbmMemTable_OU;
  ou->SetMasterSource(nullptr);
  for (ou->First(); !ou->Eof(); ou->Next()) outdoor << ou->FieldByName("OU_REFERENCE")->AsString();
  int found = 0;
  for (const QString& line : lines)
    if (outdoor.contains(line.section(u';', 0, 0))) ++found;
  EXPECT_EQ(found, 5);
  // The revision's central control is written once, in the first grouping's block.
  int css = 0;
  const QString cssReference = list->kbmMemTable_CSS->FieldByName("lkup_ss_reference")->AsString();
  for (const QString& line : lines)
    if (!cssReference.isEmpty() && line.startsWith(cssReference + u';')) ++css;
  EXPECT_EQ(css, 1);
  EXPECT_EQ(list->kbmMemTable_Group->RecNo(), 1);
}

TEST_F(EquipmentListTest, RevisionWithoutOutdoorUnit) {
  EXPECT_FALSE(list->BuildEquipmentList(2, false));
  EXPECT_TRUE(list->kbmMemTable_Group->IsEmpty());
  EXPECT_TRUE(list->kbmMemTable_OU->IsEmpty());
  // The other tables are still built, and nothing of revision 1 shows.
  EXPECT_EQ(Rows(list->kbmMemTable_RCS, "IS_RC_CODE"), QStringList({"KBR-31=1"}));
  EXPECT_EQ(Rows(list->kbmMemTable_IU, "IS_IU_CODE"), QStringList({"QJX-1.0KVL3=1"}));
  EXPECT_TRUE(list->kbmMemTable_CSS->IsEmpty());
  EXPECT_TRUE(list->kbmMemTable_Piping->IsEmpty());
}

TEST_F(EquipmentListTest, CodeListsAreValuesNotStatementText) {
  TMemTable t;
  t.FieldDefs().Add("CODE", ftString, 20);
  t.CreateTable();
  for (const char* code : {"A'B", "", "C", "A'B"}) {
    t.Append();
    t.FieldByName("CODE")->SetValue(QString::fromLatin1(code));
    t.Post();
  }
  t.Last();
  EXPECT_EQ(TEquipmentList::QuotedCodeList(&t, "CODE"), QStringList({"A'B", "C"}));
  EXPECT_EQ(t.RecNo(), 1);
  // A code with a quote reaches the reference query as a value.
  list->AddOutdoorUnitLine("VRO-8'KVL2", 1, 0, QString());
  list->BuildElectricalLists();
  EXPECT_TRUE(list->kbmMemTable_Electric_Protection->IsEmpty());
}

TEST_F(EquipmentListTest, FieldProvidings) {
  ASSERT_TRUE(list->BuildEquipmentList(1, false));
  // One row per diameter, liquid sizes first; liquid and gas of one diameter summed.
  EXPECT_EQ(Rows(list->kbmMemTable_Piping, "PIPE_SIZE"), QStringList({"9.52=22", "20=1", "15.88=2"}));
  EXPECT_EQ(Rows(list->kbmMemTable_Piping, "PIPE_SIZE", "PIPE_SIZE_DISPLAY"),
            QStringList({"9.52=9.52 mm", "20=20 mm", "15.88=15.88 mm"}));
  // Oil only for the two oil series on their quantitative drawings.
  ASSERT_EQ(list->kbmMemTable_Oil_To_Provide->RecordCount(), 1);
  EXPECT_EQ(list->kbmMemTable_Oil_To_Provide->FieldByName("FI_OIL_REFERENCE")->AsString(), "FVC68D");
  EXPECT_NEAR(list->kbmMemTable_Oil_To_Provide->FieldByName("FI_QUANTITY")->AsFloat(), 1.6, 1e-9);
  // Refrigerant: the quantitative drawings, what is provided being piping plus indoor units. The
  // last drawing's 20 mm pipe has no factor: it is reported, its charge and the rows after it
  // are left out, and the oil and pipes above were still counted.
  TMemTable* r = list->kbmMemTable_Refrigerant_Load;
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors.first().contains("Diameter :20")) << services.Errors.first().toStdString();
  ASSERT_EQ(r->RecordCount(), 1);
  EXPECT_EQ(r->FieldByName("RE_CODE")->AsString(), "R410A");
  EXPECT_NEAR(r->FieldByName("FI_REFRIGERANT_LOAD_OU")->AsFloat(), 26 + 26 + 10.4 + 5.6, 1e-9);
  for (r->First(); !r->Eof(); r->Next())
    EXPECT_DOUBLE_EQ(r->FieldByName("FI_REFRIGERANT_LOAD_PROVIDING")->AsFloat(),
                     r->FieldByName("FI_REFRIGERANT_LOAD_PIPING")->AsFloat() +
                         r->FieldByName("FI_REFRIGERANT_LOAD_IU")->AsFloat());

  ASSERT_TRUE(list->BuildEquipmentList(1, true));
  TMemTable* piping = list->kbmMemTable_Piping;
  piping->SetMasterSource(nullptr);
  EXPECT_EQ(Rows(piping, "PIPE_SIZE", "FI_QUANTITY", true),
            QStringList({"g1:9.52=20", "g2:9.52=2", "g5:20=1", "g2:15.88=2"}));
  TMemTable* oil = list->kbmMemTable_Oil_To_Provide;
  oil->SetMasterSource(nullptr);
  EXPECT_EQ(Rows(oil, "FI_OIL_REFERENCE", "FI_QUANTITY", true), QStringList({"g3:FVC68D=1.2", "g5:FVC68D=0.4"}));
  // One refrigerant row per quantitative drawing, none from the others.
  r->SetMasterSource(nullptr);
  EXPECT_EQ(Rows(r, "RE_CODE", "FI_REFRIGERANT_LOAD_OU", true),
            QStringList({"g1:R410A=26", "g2:R410A=26", "g3:R410A=10.4", "g4:R410A=5.6"}));
  // With a factor for every size, the last drawing counts too.
  Exec(userPath, {"UPDATE DRAWING_ITEMS SET DI_LIQUID_PIPE_SIZE = '9.52' WHERE DI_LIQUID_PIPE_SIZE = '20'"});
  ASSERT_TRUE(list->BuildEquipmentList(1, false));
  EXPECT_NEAR(r->FieldByName("FI_REFRIGERANT_LOAD_OU")->AsFloat(), 26 + 26 + 10.4 + 5.6 + 11.6, 1e-9);
  Exec(userPath, {"UPDATE DRAWING_ITEMS SET DI_LIQUID_PIPE_SIZE = '20' WHERE DR_ID = 7 AND DI_TYPE = 1"});

  // In inches a size without an inch form shows no text.
  manager->DisplayUnit = 1;
  ASSERT_TRUE(list->BuildEquipmentList(1, false));
  QMap<QString, QString> shown;
  for (piping->First(); !piping->Eof(); piping->Next())
    shown[piping->FieldByName("PIPE_SIZE")->AsString()] = piping->FieldByName("PIPE_SIZE_DISPLAY")->AsString();
  EXPECT_TRUE(shown.value("20").isEmpty());
  EXPECT_FALSE(shown.value("9.52").isEmpty());
  EXPECT_NE(shown.value("9.52"), "9.52 mm");
}

TEST_F(EquipmentListTest, CablesAndBreakers) {
  ASSERT_TRUE(list->BuildEquipmentList(1, false));
  TMemTable* breakers = list->kbmMemTable_Electric_Protection;
  // Three-phase before single-phase; one rating of two phase counts stays two rows; indoor units
  // and boxes of one rating merge whatever their codes.
  EXPECT_EQ(Rows(breakers, "SIZE_CABLE", "FI_PURPOSE"),
            QStringList({"32A=Outdoor Unit protection (three-phased)", "40A=Outdoor Unit protection (three-phased)",
                         "50A=Outdoor Unit protection (three-phased)", "32A=Outdoor Unit protection (single-phased)",
                         "10A=Indoor Unit protection (single-phased)", "6A=CH Box protection ( single-phased)"}));
  EXPECT_EQ(Rows(breakers, "SIZE_CABLE"), QStringList({"32A=1", "40A=1", "50A=4", "32A=1", "10A=8", "6A=3"}));

  TMemTable* cables = list->kbmMemTable_Electric_Cable;
  QMap<QString, QStringList> sizes;
  for (cables->First(); !cables->Eof(); cables->Next())
    sizes[cables->FieldByName("FI_PURPOSE")->AsString()] << cables->FieldByName("SIZE_CABLE")->AsString();
  QStringList outdoor = sizes.value("Outdoor Unit power line");
  EXPECT_TRUE(outdoor.contains("5G6") && outdoor.contains("5G10")) << outdoor.join(',').toStdString();
  EXPECT_EQ(outdoor.removeDuplicates(), 0);
  EXPECT_EQ(sizes.value("Indoor Unit power line"), QStringList({"3G1.5", "5G1.5"}));
  EXPECT_EQ(sizes.value("CH Box power line"), QStringList({"3G1.5"}));
  EXPECT_EQ(sizes.value("Central Control System power line"), QStringList({"3G1.5"}));
  EXPECT_EQ(sizes.value("Communication line"), QStringList({"2x0.75"}));
  EXPECT_EQ(sizes.value("Control line"), QStringList({"2x0.75"}));

  // Without remote controllers, boxes or outdoor units: no such rows.
  EXPECT_FALSE(list->BuildEquipmentList(2, false));
  QStringList purposes;
  for (cables->First(); !cables->Eof(); cables->Next()) purposes << cables->FieldByName("FI_PURPOSE")->AsString();
  EXPECT_EQ(purposes, QStringList({"Indoor Unit power line", "Control line"}));
  EXPECT_EQ(Rows(breakers, "SIZE_CABLE", "FI_QUANTITY"), QStringList({"10A=1"}));
}

// The pipe sizes and cable sizes read with the desktop's decimal separator, as the lengths beside
// them; the sizes the list is kept by stay as stored.
TEST_F(EquipmentListTest, SizesFollowTheDesktopsSeparator) {
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    ASSERT_TRUE(list->BuildEquipmentList(1, false));
    TMemTable* piping = list->kbmMemTable_Piping;
    ASSERT_TRUE(piping->Locate("PIPE_SIZE", "9.52"));
    EXPECT_EQ(piping->FieldByName("PIPE_SIZE_DISPLAY")->AsString(),
              (comma ? "9,52 " : "9.52 ") + manager->GetText("_Text_Millimeter"));
    QStringList sizes;
    TMemTable* cables = list->kbmMemTable_Electric_Cable;
    for (cables->First(); !cables->Eof(); cables->Next()) sizes << cables->FieldByName("SIZE_CABLE")->AsString();
    EXPECT_TRUE(sizes.contains(comma ? "3G1,5" : "3G1.5")) << sizes.join(',').toStdString();
    EXPECT_TRUE(sizes.contains(comma ? "2x0,75" : "2x0.75")) << sizes.join(',').toStdString();
  }
}

}  // namespace
}  // namespace qvtest
