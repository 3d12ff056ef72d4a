#pragma once
// A switch bank in reports: the component reads the bank's value text from a data field of
// its pipeline and hands count, style and position to its draw command, which draws the bank
// at printer resolution on paper and as a screen bitmap on screen. PDF output goes through
// the renderer, which rasterises the screen drawing and writes it as a picture.

#include <QString>

#include <memory>

#include "controls/core/AA_DipSwitch_Common.h"
#include "platform/report/ppPage.h"
#include "platform/report/ppReport.h"

class TppDrawAA_ppDipSwitch : public TppDrawCommandOf<TppDrawAA_ppDipSwitch> {
 public:
  QString ClassName() const override { return QStringLiteral("TppDrawAA_ppDipSwitch"); }
  void WriteProperties(TppPropWriter& writer) const override;
  bool ReadProperty(const QString& name, const TppPropValue& value) override;
  // Printer: the bank at the printer's scale with the large dials; screen: the screen drawing
  // stretched into the command's rectangle, its white leaving the page as it is; anything else
  // (PDF without its renderer) draws nothing.
  void Draw(QPainter& painter, const TppDrawContext& context) const override;
  bool SameProperties(const TppDrawAA_ppDipSwitch& other) const;

  int dcNumberOfDipSwitch() const { return m_bank.NumberOfDipSwitch(); }
  void SetDcNumberOfDipSwitch(int count) { m_bank.SetNumberOfDipSwitch(count); }
  TSwitchStyle dcSwitchStyle() const { return m_bank.SwitchStyle(); }
  void SetDcSwitchStyle(TSwitchStyle style) { m_bank.SetSwitchStyle(style); }
  qint32 dcPosition() const { return m_bank.Position(); }
  void SetDcPosition(qint32 position) { m_bank.SetPosition(position); }
  const TDipSwitchBank& Bank() const { return m_bank; }

  // The screen drawing of the command: its rectangle in screen pixels, white where nothing is drawn.
  QImage ScreenBitmap() const;

 private:
  // The switch list follows count and position; DrawSwitch takes it writable.
  mutable TDipSwitchBank m_bank;
};

class TAA_ppDipSwitch : public TppCustomComponent {
 public:
  explicit TAA_ppDipSwitch(QObject* owner = nullptr);

  int NumberOfDipSwitch() const { return m_bank.NumberOfDipSwitch(); }
  void SetNumberOfDipSwitch(int count) { m_bank.SetNumberOfDipSwitch(count); }
  TSwitchStyle SwitchStyle() const { return m_bank.SwitchStyle(); }
  void SetSwitchStyle(TSwitchStyle style) { m_bank.SetSwitchStyle(style); }
  qint32 Position() const { return m_bank.Position(); }
  void SetPosition(qint32 position) { m_bank.SetPosition(position); }

  // The field holding the value text ("NBSWITCHPOS").
  TppDataPipeline* DataPipeline = nullptr;
  QString DataField;

  // Reset (one OFF switch, ssDipSwitch2, 0), then the field's value text when the component
  // has a field and its pipeline has data. A value that cannot be read whole never fails.
  TSwitchValueReading ReadValue();
  // The screen pixels the bank of the pipeline's current value takes when drawn.
  QSize DrawnPixels();

  bool IsDataAware() const override { return true; }
  std::unique_ptr<TppDrawCommand> CreateDrawCommand() override;
  void FillDrawCommand(TppDrawCommand& command, TppGenerateContext& context) override;

 private:
  TDipSwitchBank m_bank;
};

// The screen pixels a bank's drawing takes in a report (the report's face at 8 points, its
// outlines' last row and column included): a rectangle smaller than that cuts the bank.
QSize ReportBankPixels(const TDipSwitchBank& bank);

// Writes a switch command into PDF output as a picture: the command's screen drawing on white,
// named "ppDipSwitch" and the renderer's running picture number (from 1).
class TppPDFRendererDipSwitch {
 public:
  std::unique_ptr<TppDrawImage> PictureOf(const TppDrawAA_ppDipSwitch& command);
  void Render(const TppDrawAA_ppDipSwitch& command, QPainter& painter, const TppDrawContext& context);
  int PictureNumber = 0;
};

// Makes the switch command known to archive readers and gives the PDF device its renderer
// (one running number per PDF document); call once at start-up.
void RegisterDipSwitchReportCommands();
