// The connection-piece list counted over real databases: the pieces, joints, inserts and
// preparation bottles of a revision's press-fitted drawings, the flare connectors at the units,
// and the text export.
#include <gtest/gtest.h>

#include <QBuffer>

#include <algorithm>
#include <utility>
#include <memory>

#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "documents/core/uLokringList.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "tests/support/ReferenceDbFixture.h"
#include "tests/support/CoreServicesStub.h"

namespace qvtest {
namespace {

using S = TLokringList::TSection;

// Revision 1: grouping 1 (outdoor unit VRO-6KZB1) has press-fitted drawing 1, flared at both
// unit kinds, and drawing 2, which is not quantitative; grouping 2 has no outdoor unit.
// Revision 2: a quantitative drawing without recap rows.
QStringList LokringSeed() {
  // Parents come before their children, from the user down to the recap rows. Recap rows 1 to 3
  // belong to drawing 1 and feed the counts expected below. Row 4 belongs to drawing 2, so a
  // NK-0952 or LOKTUBEYT-0952 in a result means that a drawing that is not quantitative was
  // counted. Item 3 differs from item 2 only by its DI_TARGET of 1, which puts it off the sheet.
  return {
      "INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Tester')",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (1, 1, 'Tower')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL) VALUES (1, 1, 'A')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL) VALUES (2, 1, 'B')",
      "INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (1, 1)",
      "INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (2, 2)",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (1, 1, 'Office')",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (2, 2, 'Hall')",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (1, 'West', 'VRO-6KZB1')",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (2, 'Lobby', NULL)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (3, 'Hall', 'VRO-6KZB1')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE) VALUES (1, 1, 1, 'QJX', 'QJX-1.0KVL3')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE) VALUES (2, 1, 2, 'QJX', 'QJX-1.0KVL3')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE) VALUES (3, 2, 3, 'QJX', 'QJX-1.0KVL3')",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE, DR_USE_LOKRING, DR_OU_FLARE, DR_IU_FLARE) "
      "VALUES (1, 1, 1, 1, 1, 1, 1)",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE, DR_USE_LOKRING, DR_OU_FLARE, DR_IU_FLARE) "
      "VALUES (2, 1, 1, 0, 1, 1, 1)",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE, DR_USE_LOKRING, DR_OU_FLARE, DR_IU_FLARE) "
      "VALUES (3, 3, 1, 1, 1, 1, 1)",
      // Units on the sheet, and an indoor unit off it.
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_CODE) VALUES (1, 1, 5, 2, 'VRO-6KZB1')",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_CODE) VALUES (2, 1, 6, 2, 'QJX-1.0KVL3')",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_CODE) VALUES (3, 1, 6, 1, 'QJX-1.0KVL3')",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_CODE) VALUES (4, 2, 6, 2, 'QJX-1.0KVL3')",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_CODE) VALUES (5, 1, 2, 2, 'RZ-224Y1')",
      "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID, LR_CODE, LR_CODE_A, LR_CODE_B, LR_CODE_C) "
      "VALUES (1, 5, 1, 'LOKTUBEYT-1270', 'NK-1270', 'NR-1270-0952', 'VS-0952')",
      "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID, LR_CODE, LR_CODE_A, LR_CODE_B) "
      "VALUES (2, 5, 1, 'LOKTUBE-H4-1588-1270', 'FLARE-TUBE-0952', 'FLARE-1270')",
      "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID, LR_CODE, LR_CODE_A, LR_CODE_B) "
      "VALUES (3, 5, 1, 'LOKTUBEYP-1588', 'NK-1588', 'NK-1588')",
      "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID, LR_CODE, LR_CODE_A) VALUES (4, 4, 2, 'LOKTUBEYT-0952', 'NK-0952')",
  };
}

// Gives each test the seeded database and an empty list under a fixed language. Quantities and
// volume add up within one list, so the tests that run a table of cases put a new list in place
// for each case.
class LokringListTest : public ReferenceDbTest {
 protected:
  QStringList Seed() const override { return LokringSeed(); }
  void SetUp() override {
    ReferenceDbTest::SetUp();
    // A fatal failure in the base SetUp ends only that function, so without this check the lines
    // below would go on to use the manager after a failed setup.
    if (HasFatalFailure()) return;
    // Wall thicknesses of the default table: 0.8 mm below 15 mm, 1.0 mm up to 29 mm.
    savedLanguage = manager->LanguageCode;
    manager->LanguageCode = QStringLiteral("FR");
    list = std::make_unique<TLokringList>();
  }
  void TearDown() override {
    // The list is released before the base fixture takes its part down, the reverse of the order
    // in SetUp.
    list.reset();
    manager->LanguageCode = savedLanguage;
    ReferenceDbTest::TearDown();
  }

  // A table's rows as "code=quantity", in table order.
  QStringList Rows(S section) const {
    // Walks the table with the table's own cursor, so the position it had before the call is lost.
    // The rows keep the table's order, which makes every comparison with the result a check of the
    // sorting too.
    TMemTable* t = list->Table(section);
    QStringList rows;
    for (t->First(); !t->Eof(); t->Next())
      rows << t->FieldByName(QStringLiteral("LR_CODE"))->AsString() + u'=' +
                  t->FieldByName(QStringLiteral("FI_QUANTITY"))->AsString();
    t->First();
    return rows;
  }
  // Expected volumes are built from the reference data by diameter, so the tests state how many
  // joints of each size count and not a figure in millilitres.
  double Volume(double d) const { return reference->GetLokprepQuantity(d); }

  QString savedLanguage;
  std::unique_ptr<TLokringList> list;
};

TEST_F(LokringListTest, OneFittingAddsItsInsertsAndVolume) {
  struct Case {
    const char* what;
    S section;
    const char* keyword;
    const char* code;
    // Text that rules a code out even when the keyword is in it. FLARE-TUBE-0952 holds both FLARE
    // and TUBE, so without this it would count as a flare joint as well as a flare without press
    // ring.
    const char* excluded;
    bool applies;
    QStringList inserts;  // "code=quantity"
    // {12.7, 2} stands for twice the volume of the 12.7 mm size; a reducer has one entry for each
    // of its two diameters.
    QList<std::pair<double, int>> volume;  // diameters and how often their volume counts
  };
  const Case cases[] = {
      {"a straight joint: two inserts, twice the volume", S::Straight, "NK", "NK-1270", "", true, {"VH-1270-08=2"},
       {{12.7, 2}}},
      {"a reducer: one insert and one volume per end", S::Reducer, "NR", "NR-1588-1270", "", true,
       {"VH-1588-10=1", "VH-1270-08=1"}, {{15.88, 1}, {12.7, 1}}},
      {"a flare joint: one insert of its outlet", S::Flare, "FLARE", "FLARE-0952", "TUBE", true, {"VH-0952-08=1"},
       {{9.52, 1}}},
      {"a stopper: its volume, no insert", S::Stopper, "VS", "VS-0952", "", true, {},
       {{9.52, 1}}},
      {"a flare without press ring: nothing more", S::Without_Lokring, "TUBE", "FLARE-TUBE-0952", "", true, {},
       {}},
      {"a code without the keyword", S::Straight, "NK", "NR-1270-0952", "", false, {},
       {}},
      {"a code holding the excluded text", S::Flare, "FLARE", "FLARE-TUBE-0952", "TUBE", false, {},
       {}},
      {"a piece missing from the reference data: counted alone", S::Straight, "NK", "NK-9999", "", true, {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list per case, because pieces and volume left by the case before would be added to
    // this one.
    list = std::make_unique<TLokringList>();
    const QString code = QString::fromLatin1(c.code);
    EXPECT_EQ(list->AddFitting(c.section, QString::fromLatin1(c.keyword), code, QString::fromLatin1(c.excluded)),
              c.applies);
    EXPECT_EQ(list->Quantity(c.section, code), c.applies ? 1 : 0);
    QStringList inserts;
    // Only these three inserts are looked up: they cover the sizes the cases use. The end of the
    // code follows the wall thickness, so 12.7 mm takes the 08 insert and 15.88 mm the 10 insert.
    for (const QString i : {"VH-1270-08", "VH-1588-10", "VH-0952-08"})
      if (const int n = list->Quantity(S::Insert, i)) inserts << i + u'=' + QString::number(n);
    QStringList expected = c.inserts;
    // Both sides are sorted because the cases name the larger end first, while the lookup above
    // goes through its own fixed order.
    std::sort(expected.begin(), expected.end());
    std::sort(inserts.begin(), inserts.end());
    EXPECT_EQ(inserts, expected);
    double volume = 0;
    for (const auto& [d, n] : c.volume) volume += n * Volume(d);
    // The sums may be added up in another order than in the list, so the last digits can differ;
    // hence a tolerance and not equality. A code that does not apply must leave the volume at
    // zero.
    EXPECT_NEAR(list->LokprepVolume, volume, 1e-9);
  }
}

TEST_F(LokringListTest, UnitPipeMatchesItsConnectors) {
  struct Case {
    const char* what;
    bool german;
    double diameter;
    QStringList flare, without, reducer;
  };
  // The sizes sit on both sides of the tolerance: 19.2 is 0.15 mm from 19.05 and matches, while
  // 6.0 is 0.35 mm from 6.35 and finds nothing. The German case has the same 9.52 mm as the first
  // one, so the difference in result comes from the user alone.
  const Case cases[] = {
      {"the first flare connector of the size", false, 9.52, {"FLARE-0952"}, {}, {}},
      {"a size within 0.3 mm", false, 19.2, {"FLARE-1905"}, {}, {}},
      {"no connector of the size", false, 6.0, {}, {}, {}},
      {"a German user: the flare without press ring and the reducer to the German size", true, 9.52, {},
       {"FLARE-TUBE-0952"}, {"NR-0952-M10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list = std::make_unique<TLokringList>();
    // Set before the match, since it decides which connectors are counted.
    list->GermanUser = c.german;
    list->MatchConnector(c.diameter);
    // Keeps the candidates counted exactly once, so a connector added twice drops out and fails
    // the comparison just as a missing one does.
    auto codes = [this](S section, const QStringList& candidates) {
      QStringList found;
      for (const QString& code : candidates)
        if (list->Quantity(section, code) == 1) found << code;
      return found;
    };
    // Neighbouring sizes are among the candidates, so that a match of the wrong size shows up as
    // well.
    const QStringList flares = {"FLARE-0635", "FLARE-0952", "FLARE-1270", "FLARE-1905"};
    EXPECT_EQ(codes(S::Flare, flares), c.flare);
    EXPECT_EQ(codes(S::Without_Lokring, {"FLARE-TUBE-0635", "FLARE-TUBE-0952"}), c.without);
    EXPECT_EQ(codes(S::Reducer, {"NR-0952-M10", "NR-1270-0952", "NR-0952-0635"}), c.reducer);
  }
}

// Whole fifties are taken first and fifteens cover the rest, rounded up. 120 takes two fifties and
// leaves 20, which needs two fifteens. 49 holds no whole fifty, so it takes four fifteens (60), as
// three would hold only 45. Zero and negative volumes need no bottle.
TEST(LokringBottles, FiftiesThenFifteens) {
  const struct {
    double volume;
    QList<int> bottles;
  } cases[] = {{120, {50, 50, 15, 15}}, {0, {}}, {50, {50}}, {49, {15, 15, 15, 15}}, {-3, {}}};
  for (const auto& c : cases) EXPECT_EQ(TLokringList::LokprepBottles(c.volume), c.bottles) << c.volume;
}

// The volume is summed joint by joint: 100 joints of 0.15 ml give 15.000000000000025 ml, which one
// 15 ml bottle holds; 1000 joints of 0.05 ml give 49.9999999999993 ml, which one 50 ml bottle holds.
TEST(LokringBottles, VolumesSummedToABottleOnPaperFillIt) {
  // Adds in a loop on purpose: a product would round once, while the loop builds up the small
  // error that the real sum over joints has.
  auto summed = [](int joints, double each) {
    double volume = 0;
    for (int i = 0; i < joints; ++i) volume += each;
    return volume;
  };
  // Each limit is also tried just beyond it, so that a tolerance for rounding cannot hide a real
  // difference. 101 x 0.15 is 15.15 and needs a second fifteen; 999 x 0.05 is 49.95 and must not
  // be taken for a full fifty.
  const struct {
    int joints;
    double each;
    QList<int> bottles;
  } cases[] = {{100, 0.15, {15}},     {500, 0.1, {50}},          {650, 0.1, {50, 15}}, {1000, 0.05, {50}},
               {101, 0.15, {15, 15}}, {501, 0.1, {50, 15}}, {999, 0.05, {15, 15, 15, 15}}};
  for (const auto& c : cases) {
    const double volume = summed(c.joints, c.each);
    EXPECT_EQ(TLokringList::LokprepBottles(volume), c.bottles)
        << c.joints << " x " << QString::number(c.each).toStdString() << " = "
        << QString::number(volume, 'g', 17).toStdString();
  }
}

TEST_F(LokringListTest, RevisionCountedSectionBySection) {
  ASSERT_TRUE(list->BuildLokringList(1, true));
  EXPECT_EQ(Rows(S::LoktubeYT), QStringList({"LOKTUBEYT-1270=1"}));  // never under "LOKTUBE"
  EXPECT_EQ(Rows(S::LoktubeYP), QStringList({"LOKTUBEYP-1588=1"}));
  EXPECT_EQ(Rows(S::Loktube), QStringList({"LOKTUBE-H4-1588-1270=1"}));
  // NK-1588 stands in two code columns of recap row 3, so the columns of one row are added up.
  EXPECT_EQ(Rows(S::Straight), QStringList({"NK-1270=1", "NK-1588=2"}));
  EXPECT_EQ(Rows(S::Reducer), QStringList({"NR-1270-0952=1"}));
  // The joint of the recap and the unit connections (outdoor unit 19.05 and 9.52 mm, the indoor
  // unit on the sheet 12.7 and 6.35 mm), in size order.
  EXPECT_EQ(Rows(S::Flare), QStringList({"FLARE-0635=1", "FLARE-0952=1", "FLARE-1270=2", "FLARE-1905=1"}));
  EXPECT_EQ(Rows(S::Without_Lokring), QStringList({"FLARE-TUBE-0952=1"}));
  EXPECT_EQ(Rows(S::Stopper), QStringList({"VS-0952=1"}));
  // The tube pieces' own inserts are taken off before the unit connections add theirs.
  EXPECT_EQ(Rows(S::Insert),
            QStringList({"VH-0635-08=1", "VH-0952-08=1", "VH-1270-08=1", "VH-1588-10=1", "VH-1905-10=1"}));
  // Recap joints give 12.7 mm four times (NK-1270 two, NR-1270-0952 one, FLARE-1270 one), 9.52 mm
  // twice (the reducer and the stopper) and 15.88 mm four times (two NK-1588). The unit
  // connections add one each of 19.05, 9.52, 12.7 and 6.35 mm. Taking the tube pieces' inserts off
  // does not lower the volume: 15.88 mm counts four times here although one insert of that size is
  // left.
  const double volume = 5 * Volume(12.7) + 3 * Volume(9.52) + 4 * Volume(15.88) + Volume(19.05) + Volume(6.35);
  EXPECT_NEAR(list->LokprepVolume, volume, 1e-9);
  // With a zero volume the expected bottle list would be empty and the check below would prove
  // nothing.
  ASSERT_GT(volume, 0);
  int fifty = 0, fifteen = 0;
  // The conditional in parentheses yields the counter itself, so the increment lands on the one
  // that was chosen.
  for (int b : TLokringList::LokprepBottles(volume)) (b == 50 ? fifty : fifteen)++;
  QStringList bottles;
  // A bottle size that is not needed has no row at all, and the 15 ml row comes before the 50 ml
  // one.
  if (fifteen) bottles << QStringLiteral("LOKPREP-15=%1").arg(fifteen);
  if (fifty) bottles << QStringLiteral("LOKPREP-50=%1").arg(fifty);
  EXPECT_EQ(Rows(S::Lokprep), bottles);

  // Without filling: the answer only, the tables emptied.
  EXPECT_TRUE(list->BuildLokringList(1, false));
  // Goes through all the sections by number, from 0 up to SectionCount, so a new section is
  // checked as well.
  for (int s = 0; s < TLokringList::SectionCount; ++s) EXPECT_TRUE(list->Table(S(s))->IsEmpty()) << s;
  // A quantitative drawing without recap rows.
  EXPECT_FALSE(list->BuildLokringList(2, true));
  for (int s = 0; s < TLokringList::SectionCount; ++s) EXPECT_TRUE(list->Table(S(s))->IsEmpty()) << s;
}

TEST_F(LokringListTest, ExportLines) {
  ASSERT_TRUE(list->BuildLokringList(1, true));
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  list->WriteExport(&out);
  // Splitting text that ends with the separator leaves one empty last piece, which the check below
  // relies on.
  const QStringList lines = QString::fromUtf8(out.data()).split(QStringLiteral("\r\n"));
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.last(), QString());  // every line ends with CR LF
  struct Case {
    const char* what;
    QString line;
  };
  const Case cases[] = {
      {"a tube piece: designation, reference, quantity", "LOKTUBE YT 12,7;LT YT 1270;1;"},
      {"a straight joint", "NK 15,88;15,88 NK;2;"},
      {"a flare joint: two columns", "FLARE 12,7;12,7 FLARE;"},
      {"an insert: code first, four columns", "VH-1905-10;19,05 VH Ms 10;19,05 VH Ms 10;1;"},
      {"a stopper", "VS-0952;VS 9,52;9,52 VS;1;"},
  };
  // Compares whole lines, wherever they stand in the export; a failure prints the complete export.
  for (const Case& c : cases) EXPECT_TRUE(lines.contains(c.line)) << c.what << "\n" << lines.join(u'\n').toStdString();
  // The LOKTUBEYT section opens the export, with no heading line before it.
  EXPECT_EQ(lines.first(), QStringLiteral("LOKTUBE YT 12,7;LT YT 1270;1;"));
}

}  // namespace
}  // namespace qvtest
