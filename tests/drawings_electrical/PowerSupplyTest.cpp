// The power-supply list of a drawing from real databases: same codes counted once, a
// two-module outdoor unit, the central station, the order of the rows; and its report on
// screen and to PDF with the earth picture of each device.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>

#include <gtest/gtest.h>

#include "app/uDataModule_Reference.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/core/uPowerSupply.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ui/ppViewer.h"
#include "tests/support/PdfTools.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScopedLocale.h"

namespace {

class PowerSupply : public qvtest::AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    refPath = CreateReferenceDatabase();
    userPath = CreateUserDatabase();
    ASSERT_FALSE(HasFailure());
    QStringList sql = {
        "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
        "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
        "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')",
        "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (1, 'West wing', 'VRO-30KVL2', 1)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
        "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE) VALUES (1, 1, 'DRAWING 1', 3)",
        "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE) VALUES (2, 1, 'DRAWING 2', 3)",
    };
    const QString line = QStringLiteral(
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_CH_CODE, "
        "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE) VALUES (%1, 1, 1, 'QJX', '%2', %3, 'VRF2PKVL', 0)");
    sql << line.arg(1).arg("QJX-1.0KVL3", "'XB-6.0R1'") << line.arg(2).arg("QJX-1.0KVL3", "NULL")
        << line.arg(3).arg("QJX-1.0KVL3", "NULL") << line.arg(4).arg("QJX1-2.5KVL3Ek", "NULL")
        << line.arg(5).arg("NO-SUCH-UNIT", "NULL");
    const QString item = QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID, DI_TYPE, DI_CODE) VALUES (%1, %2, %3, %4, '%5')");
    // Drawing 1: a box, the two-module outdoor unit, five indoor units (one unknown) and the station.
    sql << item.arg(1).arg(1).arg(1).arg(4).arg("XB-6.0R1") << item.arg(2).arg(1).arg("NULL").arg(5).arg("VRO-30KVL2");
    for (int i = 1; i <= 5; ++i) sql << item.arg(10 + i).arg(1).arg(i).arg(6).arg("IU");
    sql << item.arg(20).arg(1).arg("NULL").arg(8).arg("MVQ-5S");
    // Drawing 2: one single outdoor unit and one indoor unit.
    sql << item.arg(30).arg(2).arg("NULL").arg(5).arg("VRO-8KVL2") << item.arg(31).arg(2).arg(4).arg(6).arg("IU");
    Connect(dm->IBDatabase_Reference, refPath);
    Connect(dm->IBDatabase_User, userPath);
    Exec(dm->IBDatabase_User, sql);  // committed before the reference module is made
    reference = std::make_unique<TDataModule_Reference>(nullptr, true);
    DataModule_Reference = reference.get();
  }
  void TearDown() override {
    reference.reset();
    DataModule_Reference = nullptr;
    AppDbTest::TearDown();
  }
  struct Row {
    QString code, reference;
    int sort, number;
    QString connection, protection, current;
    bool picture;
  };
  static QList<Row> Rows(TMemTable& t) {
    QList<Row> rows;
    for (t.First(); !t.Eof(); t.Next())
      rows << Row{t.FieldByName("FI_CODE")->AsString(), t.FieldByName("FI_REFERENCE")->AsString(),
                  t.FieldByName("FI_SORT_ORDER")->AsInteger(), t.FieldByName("FI_NUMBER")->AsInteger(),
                  t.FieldByName("FI_CODE_POWER_SUPPLY")->AsString(), t.FieldByName("FI_ELECTRICAL_PROT")->AsString(),
                  t.FieldByName("FI_MAXIMUM_INTENSITY")->AsString(), !t.FieldByName("FI_PICTURE")->AsBytes().isEmpty()};
    return rows;
  }
  QString refPath, userPath;
  std::unique_ptr<TDataModule_Reference> reference;
};

}  // namespace

TEST_F(PowerSupply, RowsByCodeInSortOrder) {
  TMemTable table;
  const TPowerSupplyLabels labels{"Tower block", "A", "West wing", "DRAWING 1"};
  FillPowerSupplyTable(1, &table, labels);
  const QList<Row> rows = Rows(table);
  QStringList codes;
  for (const Row& r : rows) codes << r.code;
  // Station first, then the two modules, the indoor units, the box; the unknown unit adds nothing.
  EXPECT_EQ(codes, (QStringList{"MVQ-5S", "VRO-14KVL2", "VRO-16KVL2", "QJX-1.0KVL3", "QJX1-2.5KVL3Ek", "XB-6.0R1"}));
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[0].protection, "3A");
  EXPECT_EQ(rows[0].current, "");
  EXPECT_EQ(rows[0].sort, 1);
  EXPECT_EQ(rows[1].reference, "VRO 30KVL2 1 (VRO 14KVL2)");
  EXPECT_EQ(rows[2].reference, "VRO 30KVL2 2 (VRO 16KVL2)");
  EXPECT_EQ(rows[1].sort, 2);
  EXPECT_EQ(rows[3].number, 3);  // three units of one code: one row
  EXPECT_EQ(rows[3].sort, 3);
  EXPECT_EQ(rows[4].number, 1);
  EXPECT_TRUE(rows[4].connection.startsWith("AB")) << rows[4].connection.toStdString();
  EXPECT_FALSE(rows[3].connection.startsWith("AB"));
  EXPECT_EQ(rows[5].sort, 4);
  for (const Row& r : rows) EXPECT_TRUE(r.picture) << r.code.toStdString();
  table.First();
  EXPECT_EQ(table.FieldByName("FI_PROJECT")->AsString(), "Tower block");
  EXPECT_EQ(table.FieldByName("FI_DRAWING")->AsString(), "DRAWING 1");

  // A unit without modules gives one row of its own; the table is emptied first.
  FillPowerSupplyTable(2, &table, labels);
  codes.clear();
  for (const Row& r : Rows(table)) codes << r.code;
  EXPECT_EQ(codes, (QStringList{"VRO-8KVL2", "QJX1-2.5KVL3Ek"}));
}

// The catalogue's currents and cable sizes read with the desktop's decimal separator.
TEST_F(PowerSupply, NumbersFollowTheDesktopsSeparator) {
  for (const char* name : qvtest::kNumberLocales) {
    SCOPED_TRACE(name);
    const qvtest::ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    TMemTable table;
    FillPowerSupplyTable(1, &table, {"Tower block", "A", "West wing", "DRAWING 1"});
    ASSERT_TRUE(table.Locate("FI_CODE", "QJX-1.0KVL3"));
    EXPECT_EQ(table.FieldByName("FI_MAXIMUM_INTENSITY")->AsString(), comma ? "0,7A" : "0.7A");
    EXPECT_EQ(table.FieldByName("FI_POWER_SUPPLY_LINE")->AsString(), comma ? "3G1,5" : "3G1.5");
    EXPECT_EQ(table.FieldByName("FI_VOLTAGE")->AsString(), "230/1/50");
  }
}

TEST_F(PowerSupply, ReportOnScreenAndToPdf) {
  TForm_Electrical_Drawing_1 page;
  page.LoadPowerSupply(0, "ignored");  // no drawing: nothing
  EXPECT_EQ(page.GroupName, "");
  page.LoadPowerSupply(1, "West wing");
  EXPECT_EQ(page.kbmMemTable_Power_Supply->RecordCount(), 6);
  // The drawing's name, also when no drawing list is open (the revision book's case).
  page.kbmMemTable_Power_Supply->First();
  EXPECT_EQ(page.kbmMemTable_Power_Supply->FieldByName("FI_DRAWING")->AsString(), "DRAWING 1");

  // On screen: the screen earth; printing: the printer one.
  page.ppViewer_Main->SetReport(page.ppReport_Main);
  ASSERT_TRUE(page.ppViewer_Main->RegenerateReport());
  EXPECT_EQ(QImage::fromData(page.ppImage_Earth->PictureData()).width(), EarthPicture(false).width());
  page.ppViewer_Main->resize(900, 700);
  QImage shot(page.ppViewer_Main->size(), QImage::Format_RGB32);
  page.ppViewer_Main->render(&shot);
  if (qEnvironmentVariableIsSet("QV_KEEP_PDF")) shot.save(qEnvironmentVariable("QV_KEEP_PDF") + "/power_screen.png");

  QTemporaryDir dir;
  page.Printing = true;
  page.ppReport_Main->Reset();
  page.ppReport_Main->DeviceType = ppDevice::PDF;
  page.ppReport_Main->ShowPrintDialog = false;
  page.ppReport_Main->ShowCancelDialog = false;
  page.ppReport_Main->PDFSettings.OutputFile = dir.filePath("power.pdf");
  ASSERT_TRUE(page.ppReport_Main->Print()) << page.ppReport_Main->LastError().toStdString();
  EXPECT_EQ(QImage::fromData(page.ppImage_Earth->PictureData()).width(), EarthPicture(true).width());
  EXPECT_GT(EarthPicture(true).width(), EarthPicture(false).width());
  const QString text = pdftools::Text(page.ppReport_Main->PDFSettings.OutputFile);
  EXPECT_TRUE(text.contains("POWER SUPPLY"));
  EXPECT_TRUE(text.contains("West wing"));
  EXPECT_TRUE(text.contains("VRO 30KVL2 1 (VRO 14KVL2)"));
  EXPECT_EQ(text.count("Max current :"), 5);  // not for the central station
  EXPECT_EQ(text.count("Connection :"), 6);
  EXPECT_TRUE(text.contains("3A"));
  EXPECT_TRUE(text.contains("tranformer"));
  // The count shows only for the code held three times.
  EXPECT_EQ(text.count(QRegularExpression("\\bX\\s+3\\b")), 1) << text.toStdString();
  EXPECT_LT(text.indexOf("MVQ-5S"), text.indexOf("VRO 30KVL2 1"));
  EXPECT_LT(text.indexOf("VRO 30KVL2 2"), text.indexOf("QJX-1.0"));
  const QString png = pdftools::FirstPagePng(page.ppReport_Main->PDFSettings.OutputFile, 60);
  if (qEnvironmentVariableIsSet("QV_KEEP_PDF")) QFile::copy(png, qEnvironmentVariable("QV_KEEP_PDF") + "/power.png");
}

// Each current is printed with its unit, as the protection beside it; a unit without a current
// (the central station) prints its other lines one after the other, without a gap where the
// current would be.
// PRINT to a PDF on a disk that takes only half of it: the user is told with the error sign which
// file was not written and why, and the earlier PDF is kept.
TEST_F(PowerSupply, PrintOnADiskThatTakesOnlyPartIsSaidAndKeepsTheEarlierPdf) {
  qvtest::CoreServicesStub services;
  TCoreServices* previous = SetCoreServices(&services);
  const auto restore = qScopeGuard([previous] { SetCoreServices(previous); });
  TForm_Electrical_Drawing_1 page;
  page.LoadPowerSupply(1, "West wing");
  page.ppViewer_Main->SetReport(page.ppReport_Main);
  ASSERT_TRUE(page.ppViewer_Main->RegenerateReport());
  QTemporaryDir dir;
  const QString file = dir.filePath("power.pdf");
  page.ppReport_Main->DeviceType = ppDevice::PDF;
  page.ppReport_Main->ShowPrintDialog = false;
  page.ppReport_Main->ShowCancelDialog = false;
  page.ppReport_Main->PDFSettings.OutputFile = file;
  // The print button's own handler: the page stands alone here, outside the main window.
  page.AA_ButtonEx_Print_Power_SupplyClick();
  ASSERT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  const qint64 size = QFileInfo(file).size();
  ASSERT_GT(size, 1000);
  {
    QFile earlier(file);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
    earlier.write("the earlier list");
  }
  {
    const qvtest::TFileSizeLimit disk(rlim_t(size / 2));
    ASSERT_TRUE(disk.IsSet());
    page.AA_ButtonEx_Print_Power_SupplyClick();
  }
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_EQ(services.Errors.first(),
            file + " was not written; a file of that name already there was left as it was.\n" + qt_error_string(EFBIG));
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("the earlier list"));
}

TEST_F(PowerSupply, EveryCurrentHasItsUnitAndNoLineLeavesAGap) {
  TForm_Electrical_Drawing_1 page;
  page.LoadPowerSupply(1, "West wing");
  QTemporaryDir dir;
  page.Printing = true;
  page.ppReport_Main->Reset();
  page.ppReport_Main->DeviceType = ppDevice::PDF;
  page.ppReport_Main->ShowPrintDialog = false;
  page.ppReport_Main->ShowCancelDialog = false;
  const QString file = dir.filePath("power.pdf");
  page.ppReport_Main->PDFSettings.OutputFile = file;
  ASSERT_TRUE(page.ppReport_Main->Print()) << page.ppReport_Main->LastError().toStdString();
  const QString text = pdftools::Text(file);
  EXPECT_EQ(text.count(QRegularExpression("Max current :\\s+\\d+(\\.\\d+)?A\\s")), 5) << text.toStdString();
  // The captions' lines of each unit, top to bottom: the first word of each caption, at the
  // captions' left edge.
  QList<QList<pdftools::PrintedWord>> units;
  const int pages = pdftools::Info(file, "Pages").toInt();
  for (int page = 1; page <= pages; ++page) {
    const QList<pdftools::PrintedWord> words = pdftools::Words(file, page);
    double left = -1;
    for (const pdftools::PrintedWord& w : words)
      if (w.Text == "Connection") left = w.LeftMm;
    for (const pdftools::PrintedWord& w : words) {
      if (left < 0 || std::abs(w.LeftMm - left) > 0.5) continue;
      if (w.Text == "Connection") units.append(QList<pdftools::PrintedWord>());
      if (!units.isEmpty()) units.last().append(w);
    }
  }
  ASSERT_EQ(units.size(), 6);
  QStringList firstWords;
  for (const pdftools::PrintedWord& w : units[0]) firstWords << w.Text;
  EXPECT_EQ(firstWords, (QStringList{"Connection", "Voltage", "Elect.", "Power"})) << "the central station";
  for (const auto& unit : units) {
    ASSERT_GE(unit.size(), 4);
    const double step = unit[1].TopMm - unit[0].TopMm;
    for (int i = 2; i < unit.size(); ++i)
      EXPECT_NEAR(unit[i].TopMm - unit[i - 1].TopMm, step, 0.3) << unit[0].TopMm << " line " << i;
  }
  EXPECT_EQ(units[1].size(), 5);
}
