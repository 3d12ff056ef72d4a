// The preview window on a desktop whose window manager tiles its windows (i3): it opens over the
// window the user printed from, which keeps its size, instead of beside it.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/report/ui/ppPrint.h"
#include "tests/support/ReportFixture.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

using namespace reporttest;

TEST(PreviewOnDesktop, ThePreviewOpensOverTheProgramsWindowWhichKeepsItsSize) {
  ppInstallReportUi();
  QWidget main;
  main.setObjectName(QStringLiteral("Form_Draw"));
  main.resize(1000, 700);
  ASSERT_TRUE(qvtest::ShowActive(&main));
  qvtest::Flush();
  const QRect before = main.geometry();
  Book book(150, 100);
  book.Report.DeviceType = ppDevice::Screen;
  ASSERT_TRUE(book.Report.Print());
  QWidget* preview = book.Report.PreviewForm();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(preview, qvtest::kWaitCeilingMs));
  // The window manager lays its windows out before it shows the new one.
  qvtest::Flush();
  EXPECT_EQ(main.geometry().size(), before.size()) << "the program's window was squeezed";
  EXPECT_TRUE(preview->geometry().intersects(main.geometry())) << "the preview opened beside the program's window";
  book.Report.ClosePreview();
  qvtest::Flush();
}
