#pragma once
// The floor of the benchmarks that print: one empty A4 report page laid out and written to PDF.
#include <QString>

#include "platform/report/ppReport.h"

// False when the PDF was not written.
inline bool PrintEmptyReportPage(const QString& file) {
  TppReport report;
  report.PrinterSetup.PaperName = QStringLiteral("A4");
  report.ShowPrintDialog = false;
  report.ShowCancelDialog = false;
  report.DeviceType = ppDevice::PDF;
  report.PDFSettings.OutputFile = file;
  return report.Print();
}
