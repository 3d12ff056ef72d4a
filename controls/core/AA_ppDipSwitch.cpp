/*
 * Puts a switch bank on a report, from the data field to the screen, the printer or a PDF page.
 * TAA_ppDipSwitch reads the value text of the current record and copies count, style and position
 * into a TppDrawAA_ppDipSwitch, which holds a bank of its own. That command paints through
 * DrawSwitch, directly on a printer and by way of a bitmap on the screen. TppPDFRendererDipSwitch
 * wraps the same bitmap as a PNG picture. RegisterDipSwitchReportCommands registers the command's
 * factory and its render function and must run before either can be used.
 */
#include "controls/core/AA_ppDipSwitch.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>

#include <cmath>

#include "platform/report/ppArchive.h"
#include "platform/report/ppPipeline.h"

namespace {

// A style without a dial gives a null image, which the callers pass to DrawSwitch as a null
// pointer.
QImage ScreenDial(TSwitchStyle style) {
  if (style == TSwitchStyle::ssRotary) return DipSwitchPicture(QStringLiteral("TAA_PPDIPSWITCH_ROTARY_SCREEN"));
  if (style == TSwitchStyle::ssRotaryAndDip) return DipSwitchPicture(QStringLiteral("TAA_PPDIPSWITCH_ROTARY10_SCREEN"));
  return {};
}

QImage PrinterDial(TSwitchStyle style) {
  if (style == TSwitchStyle::ssRotary) return DipSwitchPicture(QStringLiteral("TAA_PPDIPSWITCH_ROTARY_PRINTER"));
  if (style == TSwitchStyle::ssRotaryAndDip) return DipSwitchPicture(QStringLiteral("TAA_PPDIPSWITCH_ROTARY10_PRINTER"));
  return {};
}

// Reports draw their banks in the report's default face.
void UseReportFont(QPainter& p) { p.setFont(TppFont().ToQFont()); }

}  // namespace

QSize ReportBankPixels(const TDipSwitchBank& bank) {
  // The text height DrawSwitch measures on the screen bitmap the report draws on.
  QImage probe(1, 1, QImage::Format_RGB32);
  // An inch is 0.0254 metres. The resolution decides how many pixels an 8-point font takes, so it
  // must match the one ScreenBitmap sets.
  const int dpm = qRound(ppScreenDpi / 0.0254);
  probe.setDotsPerMeterX(dpm);
  probe.setDotsPerMeterY(dpm);
  QFont font = TppFont().ToQFont();
  // The same size DrawSwitch sets; another one here would give a height that does not fit the
  // drawing.
  font.setPointSize(8);
  const double h = QFontMetricsF(font, &probe).height();
  const QSizeF size = SwitchLogicalSize(bank.NumberOfDipSwitch(), bank.SwitchStyle(), h);
  // Rounded up with one pixel to spare: eight switches in ssDipSwitch2 are 158 wide and give 159.
  return {int(std::ceil(size.width())) + 1, int(std::ceil(size.height())) + 1};
}

// ---- draw command

void TppDrawAA_ppDipSwitch::WriteProperties(TppPropWriter& w) const {
  TppDrawCommand::WriteProperties(w);
  // The order matters on reading: the count replaces the list by OFF switches, and the position
  // needs count and style before it can set them.
  w.Integer("Count", m_bank.NumberOfDipSwitch());
  w.Integer("Style", int(m_bank.SwitchStyle()));
  w.Integer("Position", m_bank.Position());
}

bool TppDrawAA_ppDipSwitch::ReadProperty(const QString& n, const TppPropValue& v) {
  // Written in the order count, style, position: the switches follow them as they come.
  if (n == QLatin1String("Count")) m_bank.SetNumberOfDipSwitch(v.Int);
  else if (n == QLatin1String("Style")) m_bank.SetSwitchStyle(TSwitchStyle(quint8(v.Int)));
  else if (n == QLatin1String("Position")) m_bank.SetPosition(v.Int);
  else return TppDrawCommand::ReadProperty(n, v);
  return true;
}

bool TppDrawAA_ppDipSwitch::SameProperties(const TppDrawAA_ppDipSwitch& o) const {
  // The switch states are not compared, as they follow from these three. Two banks of eight with
  // positions 0 and 256 look alike but still count as different.
  return m_bank.NumberOfDipSwitch() == o.m_bank.NumberOfDipSwitch() && m_bank.SwitchStyle() == o.m_bank.SwitchStyle() &&
         m_bank.Position() == o.m_bank.Position();
}

QImage TppDrawAA_ppDipSwitch::ScreenBitmap() const {
  const QSize size(int(std::lround(ppMicronsToPixels(Rect.width(), ppScreenDpi))),
                   int(std::lround(ppMicronsToPixels(Rect.height(), ppScreenDpi))));
  // A painter cannot start on an empty image, so a rectangle that rounds to nothing still gets one
  // pixel.
  QImage bitmap(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  const int dpm = qRound(ppScreenDpi / 0.0254);
  bitmap.setDotsPerMeterX(dpm);
  bitmap.setDotsPerMeterY(dpm);
  bitmap.fill(Qt::white);
  QPainter p(&bitmap);
  UseReportFont(p);
  p.setPen(Qt::black);
  const QImage dial = ScreenDial(m_bank.SwitchStyle());
  // Scale 1, because the bitmap already has the screen resolution; with hitTest false the switches
  // are only read.
  DrawSwitch(&p, m_bank.NumberOfDipSwitch(), m_bank.SwitchStyle(), m_bank.Switches(), 0, 0, 1,
             dial.isNull() ? nullptr : &dial, kRotaryPictureSize, kRotaryPictureSize, false, 0, 0);
  return bitmap;
}

void TppDrawAA_ppDipSwitch::Draw(QPainter& p, const TppDrawContext& c) const {
  const QRectF target = c.Map(Rect);
  if (c.Kind == TppDeviceKind::dkPrinter) {
    p.save();
    UseReportFont(p);
    p.setPen(Qt::black);
    const QImage dial = PrinterDial(m_bank.SwitchStyle());
    // The printer gets the drawing itself and no stretched bitmap, so edges stay sharp: at four
    // times ppScreenDpi the scale is 4.
    DrawSwitch(&p, m_bank.NumberOfDipSwitch(), m_bank.SwitchStyle(), m_bank.Switches(), qRound(target.left()),
               qRound(target.top()), c.Dpi / ppScreenDpi, dial.isNull() ? nullptr : &dial, kRotaryPictureSize,
               kRotaryPictureSize, false, 0, 0);
    p.restore();
  } else if (c.Kind == TppDeviceKind::dkScreen) {
    const QImage bitmap = ScreenBitmap();
    // Combining by AND lets the bitmap's white ground leave what lies beneath it visible, while
    // its black marks stay black.
    p.save();
    // Where the device cannot combine pixels, the bitmap is drawn as it is.
    if (p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
      p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, bitmap);
    p.restore();
  }
}

// ---- component

TAA_ppDipSwitch::TAA_ppDipSwitch(QObject* owner) : TppCustomComponent(owner) {
  // A bank of eight switches with its marks, in screen pixels: 160 x 40.
  SetBounds(QRect(0, 0, ppToMicrons(160, TppUnits::utScreenPixels), ppToMicrons(40, TppUnits::utScreenPixels)));
}

TSwitchValueReading TAA_ppDipSwitch::ReadValue() {
  // Reset before the checks, so a record without data shows one OFF switch and not the bank of the
  // record before.
  m_bank.Reset();
  TSwitchValueReading reading;
  if (DataField.isEmpty() || !DataPipeline || DataPipeline->IsEmpty()) {
    reading.Problem = QStringLiteral("no switch value");
    return reading;
  }
  return m_bank.ReadValue(DataPipeline->GetFieldValue(DataField));
}

QSize TAA_ppDipSwitch::DrawnPixels() {
  // The size depends on the count and style in the data, so the current value is read first.
  ReadValue();
  return ReportBankPixels(m_bank);
}

std::unique_ptr<TppDrawCommand> TAA_ppDipSwitch::CreateDrawCommand() { return std::make_unique<TppDrawAA_ppDipSwitch>(); }

void TAA_ppDipSwitch::FillDrawCommand(TppDrawCommand& command, TppGenerateContext&) {
  auto* draw = dynamic_cast<TppDrawAA_ppDipSwitch*>(&command);
  if (!draw) return;
  // Read again for each command, since the pipeline may have moved to another record.
  ReadValue();
  // Count, style, position: the order a bank needs to derive its switches.
  draw->SetDcNumberOfDipSwitch(m_bank.NumberOfDipSwitch());
  draw->SetDcSwitchStyle(m_bank.SwitchStyle());
  draw->SetDcPosition(m_bank.Position());
}

// ---- PDF renderer

std::unique_ptr<TppDrawImage> TppPDFRendererDipSwitch::PictureOf(const TppDrawAA_ppDipSwitch& command) {
  // The screen drawing on a white page at 100 %, cut out at the command's rectangle.
  const QImage bitmap = command.ScreenBitmap();
  auto image = std::make_unique<TppDrawImage>();
  // The number grows before use, so after a reset to 0 the first picture is ppDipSwitch1.
  image->Name = QStringLiteral("ppDipSwitch") + QString::number(++PictureNumber);
  image->Rect = command.Rect;
  image->Stretch = true;
  image->Format = QStringLiteral("PNG");
  // The buffer writes straight into the picture's Data, which therefore holds the whole PNG file
  // once save returns.
  QBuffer buffer(&image->Data);
  buffer.open(QIODevice::WriteOnly);
  bitmap.save(&buffer, "PNG");
  return image;
}

void TppPDFRendererDipSwitch::Render(const TppDrawAA_ppDipSwitch& command, QPainter& painter,
                                     const TppDrawContext& context) {
  // The picture lives only for this statement, so Draw must finish with it before returning.
  PictureOf(command)->Draw(painter, context);
}

void RegisterDipSwitchReportCommands() {
  struct TDocumentRenderer {
    QMutex Lock;
    const QPaintDevice* Device = nullptr;
    TppPDFRendererDipSwitch Renderer;
  };
  // Static, so it outlives this call: the registered function uses it at each later rendering.
  static TDocumentRenderer state;
  TppRegistry::RegisterCommand(
      QStringLiteral("TppDrawAA_ppDipSwitch"), [] { return std::make_unique<TppDrawAA_ppDipSwitch>(); },
      [](const TppDrawCommand& command, QPainter& painter, const TppDrawContext& context) {
        auto* dip = dynamic_cast<const TppDrawAA_ppDipSwitch*>(&command);
        if (!dip) return;
        // Covers the device check, the counter and the drawing together, so renderings on
        // different threads take turns and the numbering stays whole.
        QMutexLocker locker(&state.Lock);
        // A new document starts the picture names again.
        if (painter.device() != state.Device) {
          state.Device = painter.device();
          state.Renderer.PictureNumber = 0;
        }
        state.Renderer.Render(*dip, painter, context);
      });
}
