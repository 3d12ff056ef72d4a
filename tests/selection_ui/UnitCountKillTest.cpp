// A room's unit count and its lines as the program leaves them when it is killed (kill -9) at any
// moment of a change: the started program runs in a process of its own (this test program again,
// on its disabled case below), which is killed at each of its disk writes in turn; whatever the
// moment, every room's count agrees with its stored lines, before or after the change.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "tests/selection_ui/IndoorStepFixture.h"
#include "tests/support/KillAtCall.h"

namespace qvtest {
namespace {

const char* const kCaseVariable = "QV_UNIT_COUNT_KILL_CASE";

// The changes, each as the user makes it on the indoor-unit step.
struct TCountCase {
  const char* name;
  QStringList seed;  // rows stored before the program starts
};
const TCountCase kCases[] = {
    {"raise", {}},  // a fresh room's "No of IU" from 1 to 64
    {"lower",       // a room of 4 units down to 2
     {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Hall', 4)",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_TECHNOLOGY_CATEGORY) VALUES (1, 1, 'VRF2PKVL')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_TECHNOLOGY_CATEGORY) VALUES (2, 1, 'VRF2PKVL')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_TECHNOLOGY_CATEGORY) VALUES (3, 1, 'VRF2PKVL')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_TECHNOLOGY_CATEGORY) VALUES (4, 1, 'VRF2PKVL')",
      "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"}},
    {"pair",  // Ctrl+D on the second unit of a pair, which comes back as a new line
     {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Hall', 2)",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) VALUES (1, 1, 'ZQD3', "
      "'VRF2PKVL')",
      "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) VALUES (2, 1, 'ZQD3', "
      "'VRF2PKVL')",
      "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"}},
};

// Each room of the user database as "count/lines/newest line".
QString roomsOf(const QString& user) {
  QStringList rooms;
  for (const QVariantList& r : AppDbTest::ReadRows(
           user, QStringLiteral("SELECT R.RO_NUMBER_OF_IU, (SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION I WHERE I.RO_ID = "
                                "R.RO_ID), (SELECT MAX(I.IS_ID) FROM INDOOR_UNIT_SELECTION I WHERE I.RO_ID = R.RO_ID) "
                                "FROM ROOM R ORDER BY R.RO_ID")))
    rooms << r[0].toString() + QLatin1Char('/') + r[1].toString() + QLatin1Char('/') + r[2].toString();
  return rooms.join(QLatin1Char(' '));
}

// What the child's run left: the rooms of its user database when it was killed, else those it
// wrote down as it ended (its databases go with it then).
QString storedRooms(const QString& folder) {
  QFile written(folder + QStringLiteral("/rooms.txt"));
  if (written.open(QIODevice::ReadOnly)) return QString::fromUtf8(written.readAll());
  const QStringList roots = QDir(folder).entryList({QStringLiteral("qvtest-fbroot-*")}, QDir::Dirs);
  if (roots.size() != 1) return QStringLiteral("(no database: %1)").arg(roots.join(','));
  const QString user = folder + QLatin1Char('/') + roots[0] + QStringLiteral("/data/USER.GDB");
  if (!QFile::exists(user)) return QStringLiteral("(no database)");
  return roomsOf(user);
}

class UnitCountStepTest : public IndoorStepTest {};

// Run only by the kill test, in its child: the change of the case named by the environment, its
// disk writes marked as the moments to kill at.
TEST_F(UnitCountStepTest, DISABLED_KillChildChangesAUnitCount) {
  const QString name = qEnvironmentVariable(kCaseVariable);
  const TCountCase* c = nullptr;
  for (const TCountCase& k : kCases)
    if (name == QLatin1String(k.name)) c = &k;
  ASSERT_TRUE(c) << name.toStdString();
  enter(2, 1, c->seed);
  ASSERT_TRUE(goToRoomLine(name == QLatin1String("pair") ? 1 : 0));
  OpenKillWindow();
  if (name == QLatin1String("raise")) {
    typeInto("RO_NUMBER_OF_IU", "64");
  } else if (name == QLatin1String("lower")) {
    typeInto("RO_NUMBER_OF_IU", "2");
  } else {
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_D, Qt::ControlModifier);
    QApplication::processEvents();
  }
  CloseKillWindow();
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
  QFile written(QDir::tempPath() + QStringLiteral("/rooms.txt"));
  ASSERT_TRUE(written.open(QIODevice::WriteOnly));
  written.write(roomsOf(user()).toUtf8());
}

// A count that disagrees with its stored lines (left so by an earlier version killed between two
// commits) takes the count of its lines when the step opens, and keeps it.
TEST_F(UnitCountStepTest, AUnitCountThatDisagreesWithItsLinesIsRepairedWhenTheStepOpens) {
  QStringList seed;
  const struct {
    int room;
    const char* count;
    int lines;
  } rooms[] = {{1, "64", 1}, {2, "1", 3}, {3, "NULL", 2}, {4, "2", 2}};
  int line = 0;
  for (const auto& r : rooms) {
    seed << QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, 'R%1', %2)")
                .arg(r.room)
                .arg(QLatin1String(r.count));
    for (int i = 0; i < r.lines; ++i)
      seed << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_TECHNOLOGY_CATEGORY) VALUES (%1, %2, "
                             "'VRF2PKVL')")
                  .arg(++line)
                  .arg(r.room);
  }
  seed << "SET GENERATOR ROOM_ID TO 10" << "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 20";
  enter(2, 1, seed);
  for (const auto& r : rooms) {
    SCOPED_TRACE(r.room);
    EXPECT_EQ(committed(QStringLiteral("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = %1").arg(r.room)).toInt(), r.lines);
    ASSERT_TRUE(lines()->Locate("RO_ID", r.room));
    EXPECT_EQ(lines()->FieldByName("RO_NUMBER_OF_IU")->AsInteger(), r.lines) << "the grid shows the lines' count";
  }
  EXPECT_EQ(Form_Selection->Label_Total_Number_Of_IU->text(), QString::number(line));
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
}

bool agrees(const QString& rooms) {
  if (rooms.startsWith(QLatin1Char('('))) return false;
  for (const QString& room : rooms.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    if (room.section(QLatin1Char('/'), 0, 0) != room.section(QLatin1Char('/'), 1, 1)) return false;
  return true;
}

// The child for one case, killed at its killAt-th disk write (never with 0); the rooms it left.
struct TChildRun {
  TKillAtCall run;
  QString rooms;
};
TChildRun runChild(const char* name, int killAt) {
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qvtest-kill-XXXXXX"));
  const QByteArray keptTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(folder.path()));
  qputenv(kCaseVariable, name);
  qputenv(kMastersVariable, QFile::encodeName(MastersDir()));
  const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
  TChildRun result;
  result.run = RunProgramKilledAtCall(program,
                                      {"--gtest_also_run_disabled_tests",
                                       "--gtest_filter=UnitCountStepTest.DISABLED_KillChildChangesAUnitCount"},
                                      killAt, TKillMoments::DiskWrites);
  qunsetenv(kCaseVariable);
  qunsetenv(kMastersVariable);
  if (keptTemp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", keptTemp);
  result.rooms = storedRooms(folder.path());
  return result;
}

class UnitCountKillTest : public FirebirdTest {};

TEST_F(UnitCountKillTest, ACountAndItsLinesAgreeWhereverTheProgramIsKilled) {
  // The databases the children start on, made once here.
  ASSERT_FALSE(CreateReferenceDatabase().isEmpty());
  ASSERT_FALSE(CreateUserDatabase().isEmpty());
  for (const TCountCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const TChildRun whole = runChild(c.name, 0);
    if (!whole.run.Traced) GTEST_SKIP() << "this machine does not let a test trace its child process";
    ASSERT_EQ(whole.run.ExitCode, 0) << "the change itself fails";
    ASSERT_GE(whole.run.Calls, 1) << "the change wrote nothing";
    ASSERT_TRUE(agrees(whole.rooms)) << whole.rooms.toStdString();
    QString before;
    for (int at = 1; at <= whole.run.Calls; ++at) {
      SCOPED_TRACE(at);
      const TChildRun killed = runChild(c.name, at);
      if (at == 1) before = killed.rooms;
      EXPECT_TRUE(agrees(killed.rooms)) << killed.rooms.toStdString() << " (whole: " << whole.rooms.toStdString() << ")";
      EXPECT_TRUE(killed.rooms == before || killed.rooms == whole.rooms)
          << killed.rooms.toStdString() << " (before: " << before.toStdString()
          << ", after: " << whole.rooms.toStdString() << ")";
    }
    EXPECT_NE(before, whole.rooms) << "the first moment is before the change";
  }
}

}  // namespace
}  // namespace qvtest
