#pragma once
// The floor of the benchmarks that print: a report page of one record laid out and written to
// PDF (a report without records makes no page).
#include <QString>

#include "platform/report/ppDevices.h"
#include "tests/support/ReportFixture.h"

// False when the PDF was not written.
inline bool PrintEmptyReportPage(const QString& file) {
  reporttest::Book book(1, 1);
  book.Report.ShowPrintDialog = false;
  book.Report.ShowCancelDialog = false;
  book.Report.PDFSettings.OutputFile = file;
  return book.Report.PrintToDevice(ppDevice::PDF) && book.Report.AbsolutePageCount() == 1;
}
