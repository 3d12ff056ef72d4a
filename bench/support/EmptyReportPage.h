#pragma once
// The floors of the benchmarks that print: report pages laid out and written to PDF, one record
// each (a report without records makes no page). A document of many pages is measured against as
// many pages, so that the fixed cost of a print (the PDF writer, its fonts) weighs the same on
// both sides and the ratio follows the document's own work, not the machine.
#include <QString>

#include "platform/report/ppDevices.h"
#include "tests/support/ReportFixture.h"

// False when the PDF of `pages` pages was not written.
inline bool PrintReportPages(const QString& file, int pages) {
  reporttest::Book book(pages, 1);  // a group per record, each on a new page
  book.Report.ShowPrintDialog = false;
  book.Report.ShowCancelDialog = false;
  book.Report.PDFSettings.OutputFile = file;
  return book.Report.PrintToDevice(ppDevice::PDF) && book.Report.AbsolutePageCount() == pages;
}

// False when the PDF was not written.
inline bool PrintEmptyReportPage(const QString& file) { return PrintReportPages(file, 1); }
