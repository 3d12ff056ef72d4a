#pragma once
// The report layer's user interface: the printer device and the presenter that previews,
// prints through the print dialog and shows the cancel dialog of a run (TppPresenter,
// platform/report/ppReport.h). The program and the tests install it once.

#include "platform/report/ppDevices.h"

class QPrinter;

class TppPrinterDevice : public TppDevice {
 public:
  explicit TppPrinterDevice(QPrinter& printer) : m_printer(printer) {}
  bool Print(const TppPageList& pages) override;

 private:
  QPrinter& m_printer;
};

// Installs the widget presenter (idempotent).
void ppInstallReportUi();
