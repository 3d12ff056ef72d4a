#pragma once
// The report layer's user interface: the printer device and the presenter that previews,
// prints through the print dialog and shows the cancel dialog of a run (TppPresenter,
// platform/report/ppReport.h). The program and the tests install it once.

#include <QRect>

#include <functional>

#include "platform/report/ppDevices.h"

class QPrinter;

class TppPrinterDevice : public TppDevice {
 public:
  explicit TppPrinterDevice(QPrinter& printer) : m_printer(printer) {}
  bool Print(const TppPageList& pages) override;

 private:
  QPrinter& m_printer;
};

// Installs the widget presenter (idempotent). A preview whose producer does not place it itself
// (OnPreviewFormCreate) takes the area that previewArea gives, when it gives one (the program's
// main window); a later call with an area replaces the earlier one.
void ppInstallReportUi(std::function<QRect()> previewArea = {});
