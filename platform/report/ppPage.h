#pragma once
// Device-independent pages: a page is its paper and a list of draw commands in micrometres.
// Screen, printer, PDF and archive replay the same commands; each command draws itself
// through a painter at the device's resolution.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "platform/report/ppTypes.h"

class QPainter;
class QPicture;
class TppComponent;
class TppPropWriter;
struct TppPropValue;

enum class TppDeviceKind { dkScreen, dkPrinter, dkPDF };

// Where a command draws: micrometres map to device pixels at Dpi, from Origin.
struct TppDrawContext {
  TppDeviceKind Kind = TppDeviceKind::dkScreen;
  double Dpi = ppScreenDpi;
  QPointF Origin;
  // Pictures are resampled to their printed size at Dpi when larger (smaller files); off, they
  // keep every pixel.
  bool ScaleImages = false;
  QRectF Map(const QRect& microns) const;
  double Px(double microns) const { return ppMicronsToPixels(microns, Dpi); }
};

class TppDrawCommand {
 public:
  virtual ~TppDrawCommand() = default;
  virtual QString ClassName() const = 0;
  virtual std::unique_ptr<TppDrawCommand> Clone() const = 0;
  // Archive form: properties after the class name; unknown names are ignored by readers.
  virtual void WriteProperties(TppPropWriter& writer) const;
  virtual bool ReadProperty(const QString& name, const TppPropValue& value);
  virtual void Draw(QPainter& painter, const TppDrawContext& context) const = 0;
  // Equal in everything that is archived.
  virtual bool Equals(const TppDrawCommand& other) const;
  virtual void Assign(const TppDrawCommand& source);

  QRect Rect;  // micrometres, page coordinates
  // Live only (never archived): the component that made the command and the value a click reports.
  QPointer<TppComponent> Component;
  QVariant ClickValue;
};

// The copy, the assignment and the comparison that every command class makes alike: assigned from a command
// of its own class it takes every property, from another only the base's.
template <class Derived>
class TppDrawCommandOf : public TppDrawCommand {
 public:
  std::unique_ptr<TppDrawCommand> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
  void Assign(const TppDrawCommand& source) override {
    if (auto same = dynamic_cast<const Derived*>(&source)) static_cast<Derived&>(*this) = *same;
    else TppDrawCommand::Assign(source);
  }
  // Commands of one class name are of one class: Derived compares its own properties.
  bool Equals(const TppDrawCommand& other) const override {
    return TppDrawCommand::Equals(other) &&
           static_cast<const Derived&>(*this).SameProperties(static_cast<const Derived&>(other));
  }
};

class TppDrawText : public TppDrawCommandOf<TppDrawText> {
 public:
  QString ClassName() const override { return QStringLiteral("TppDrawText"); }
  void WriteProperties(TppPropWriter& writer) const override;
  bool ReadProperty(const QString& name, const TppPropValue& value) override;
  void Draw(QPainter& painter, const TppDrawContext& context) const override;
  bool SameProperties(const TppDrawText& other) const;
  QString Text() const { return Lines.join(QStringLiteral("\r\n")); }

  TppFont Font;
  TppTextAlignment Alignment = TppTextAlignment::taLeftJustify;
  QStringList Lines;    // already broken
  int LineHeight = 0;   // micrometres; 0: the rectangle's height shared by the lines
  bool Transparent = true;
  QColor BackColor = Qt::white;
  TppPageNumberKind Kind = TppPageNumberKind::pkNone;
};

// A picture painted when it is drawn, in its own pixels (Size): a vector device (PDF) gets its
// lines, texts and pictures as they are painted, each shared picture stored once, and so does the
// printer; the screen gets its raster (on white), made once when first needed; the archive its
// painting recorded (Recording), which any device replays at its own resolution.
class TppPaintedPicture {
 public:
  // paint draws onto [0, size) in the painter's coordinates.
  TppPaintedPicture(QSize size, std::function<void(QPainter&)> paint) : m_size(size), m_paint(std::move(paint)) {}
  QSize Size() const { return m_size; }
  void Paint(QPainter& painter) const;
  const QImage& Raster() const;
  const QByteArray& Png() const;
  // Its painting on white recorded as drawn (lines, texts, pictures), in Qt's picture format
  // (QPicture), made once: the archive keeps it so, as crisp on paper as on a PDF page.
  const QByteArray& Recording() const;
  bool HasRaster() const { return !m_raster.isNull(); }

 private:
  QSize m_size;
  std::function<void(QPainter&)> m_paint;
  mutable QImage m_raster;
  mutable QByteArray m_png;
  mutable QByteArray m_recording;
};

// The archive's format of a painted picture's recording (TppDrawImage::Format).
inline const QString ppRecordingFormat = QStringLiteral("PICTURE");

class TppDrawImage : public TppDrawCommandOf<TppDrawImage> {
 public:
  QString ClassName() const override { return QStringLiteral("TppDrawImage"); }
  void WriteProperties(TppPropWriter& writer) const override;
  bool ReadProperty(const QString& name, const TppPropValue& value) override;
  void Draw(QPainter& painter, const TppDrawContext& context) const override;
  bool SameProperties(const TppDrawImage& other) const;
  // Where the picture lands inside Rect (micrometres), after stretch, aspect and centring.
  QRectF TargetRect(QSizeF naturalMicrons) const;
  QSizeF NaturalSizeMicrons() const;
  // The picture Data encodes, already decoded by its maker: not decoded again.
  void SetDecoded(const QImage& image) { m_decoded = image; }
  // The encoded picture: Data, or the painted picture's recording.
  QByteArray Picture() const { return Painted ? Painted->Recording() : Data; }
  // The format it is archived in: a painted picture's is its recording's.
  QString ArchivedFormat() const { return Painted ? ppRecordingFormat : Format; }
  bool IsRecording() const { return !Painted && Format == ppRecordingFormat; }

  QByteArray Data;                  // encoded picture
  // PNG, JPEG, SVG, or PICTURE (a painting recorded by QPicture, replayed at the device's
  // resolution; natural size its bounds in screen pixels)
  QString Format = QStringLiteral("PNG");
  bool Stretch = false;
  bool MaintainAspectRatio = false;
  bool Center = false;
  QString Name;
  // Where set, the picture (Data is left empty): painted straight onto paper (PDF, printer), its
  // raster on the screen; archived as its recording.
  std::shared_ptr<const TppPaintedPicture> Painted;

 private:
  const QImage& Decoded() const;
  const QPicture& Replayed() const;
  mutable QImage m_decoded;  // decoded once per command
  mutable std::shared_ptr<const QPicture> m_replayed;  // read once per command
};

enum class TppLinePosition { lpTop, lpBottom, lpLeft, lpRight };
enum class TppPenStyle { psSolid, psDash, psDot };

class TppDrawLine : public TppDrawCommandOf<TppDrawLine> {
 public:
  QString ClassName() const override { return QStringLiteral("TppDrawLine"); }
  void WriteProperties(TppPropWriter& writer) const override;
  bool ReadProperty(const QString& name, const TppPropValue& value) override;
  void Draw(QPainter& painter, const TppDrawContext& context) const override;
  bool SameProperties(const TppDrawLine& other) const;

  TppLinePosition Position = TppLinePosition::lpTop;
  int Weight = 265;  // pen width in micrometres (0.75 pt)
  QColor Color = Qt::black;
  TppPenStyle Style = TppPenStyle::psSolid;
};

enum class TppShapeType { stRectangle, stRoundRect, stEllipse };

class TppDrawShape : public TppDrawCommandOf<TppDrawShape> {
 public:
  QString ClassName() const override { return QStringLiteral("TppDrawShape"); }
  void WriteProperties(TppPropWriter& writer) const override;
  bool ReadProperty(const QString& name, const TppPropValue& value) override;
  void Draw(QPainter& painter, const TppDrawContext& context) const override;
  bool SameProperties(const TppDrawShape& other) const;

  TppShapeType Shape = TppShapeType::stRectangle;
  int PenWidth = 265;  // micrometres; 0 draws no outline
  QColor PenColor = Qt::black;
  bool BrushClear = false;
  QColor BrushColor = Qt::white;
  int CornerRadius = 2000;  // micrometres, for round rectangles
};

using TppDrawCommandList = std::vector<std::unique_ptr<TppDrawCommand>>;

class TppPage {
 public:
  TppPage() = default;
  TppPage(const TppPage& other);
  TppPage& operator=(const TppPage&) = delete;

  bool Equals(const TppPage& other) const;  // paper and every command
  void Add(std::unique_ptr<TppDrawCommand> command) { Commands.push_back(std::move(command)); }

  int PaperWidth = 210000;   // micrometres, as printed (landscape pages are wider than high)
  int PaperHeight = 297000;
  bool Landscape = false;
  QString PaperName = QStringLiteral("A4");
  int AbsolutePageNo = 0;  // 1-based place in the document
  int PageNo = 0;          // number within its page set (groups can restart it)
  int PageCount = 0;       // pages in its set
  TppDrawCommandList Commands;
};
using TppPageList = std::vector<std::shared_ptr<TppPage>>;

// Paints a page: white paper, then every command in order (renderer replaced per class on PDF).
void ppPaintPage(QPainter& painter, const TppPage& page, const TppDrawContext& context);
// A page rendered to an image at dpi (screen kind), for previews and comparisons.
QImage ppRenderPage(const TppPage& page, double dpi, TppDeviceKind kind = TppDeviceKind::dkScreen);

// Command classes known to archive readers and the PDF device. The standard classes are
// always known; custom ones are registered by an explicit call at start-up.
using TppDrawCommandFactory = std::function<std::unique_ptr<TppDrawCommand>()>;
using TppPDFRenderer = std::function<void(const TppDrawCommand&, QPainter&, const TppDrawContext&)>;
class TppRegistry {
 public:
  static void RegisterCommand(const QString& className, TppDrawCommandFactory factory, TppPDFRenderer renderer = {});
  static std::unique_ptr<TppDrawCommand> CreateCommand(const QString& className);  // null when unknown
  static TppPDFRenderer PDFRenderer(const QString& className);
};
