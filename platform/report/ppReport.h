#pragma once
// Reports built in code: a producer (report or archive reader) makes pages and sends them to
// a device; a report holds bands of components fed by data pipelines and is laid out by
// TppEngine. Geometry is kept in micrometres; the unit-based accessors follow the report's
// Units. Events are std::function members, set and cleared at run time.

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/report/ppPage.h"
#include "platform/report/ppPipeline.h"

class QWidget;
class TppBand;
class TppCustomReport;
class TppChildReport;
class TppEngine;
class TppGroup;
class TppDevice;
class TppPDFDevice;
class TppProducer;
class TppRegion;
class TppSubReport;

enum class TppLanguage { lgEnglish, lgFrench, lgGerman, lgItalian, lgPortuguese, lgSpanish, lgDutch };

// What a component sees while the engine lays it out.
struct TppGenerateContext {
  TppCustomReport* Report = nullptr;
  QDateTime PrintDateTime;
};

class TppComponent : public QObject {
 public:
  explicit TppComponent(QObject* owner = nullptr);
  ~TppComponent() override;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }
  int Tag = 0;

  // Geometry in micrometres, relative to the band (or column) origin.
  QRect Bounds() const { return m_bounds; }
  void SetBounds(const QRect& microns) { m_bounds = microns; }
  // The same in the report's units.
  double Left() const;
  double Top() const;
  double Width() const;
  double Height() const;
  void SetLeft(double v);
  void SetTop(double v);
  void SetWidth(double v);
  void SetHeight(double v);
  void SetBoundsInUnits(double left, double top, double width, double height);

  bool Visible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; }
  TppComponent* ShiftRelativeTo() const { return m_shiftRelativeTo; }
  void SetShiftRelativeTo(TppComponent* other) { m_shiftRelativeTo = other; }
  bool Stretch = false;       // grows with its content
  bool KeepTogether = false;  // moves to the next page rather than split

  TppBand* Band() const { return m_band; }
  void SetBand(TppBand* band);  // joins at the front of the band's z-order
  TppRegion* Region() const { return m_region; }
  void SetRegion(TppRegion* region);
  void BringToFront();
  void SendToBack();
  TppCustomReport* Report() const;
  TppUnits Units() const;

  std::function<void(TppComponent*)> OnPrint;
  std::function<void(TppComponent*, TppDrawCommand*)> OnDrawCommandCreate;
  std::function<void(TppComponent*, TppDrawCommand*)> OnDrawCommandClick;

  // Engine hooks.
  virtual void ReportStart() {}
  virtual bool IsDataAware() const { return false; }
  // Writes the commands of one printing with its top at top (band coordinates) and
  // returns the height it takes.
  virtual int Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) = 0;

 protected:
  void Emit(TppDrawCommandList& out, std::unique_ptr<TppDrawCommand> command);  // sets Component, fires the event
  QRect m_bounds{0, 0, 25400, 6350};

 private:
  friend class TppBand;
  friend class TppRegion;
  bool m_visible = true;
  QPointer<TppComponent> m_shiftRelativeTo;
  QPointer<TppBand> m_band;
  QPointer<TppRegion> m_region;
};

// Base of components made outside the layer: the engine asks for one command and lets the
// component fill it.
class TppCustomComponent : public TppComponent {
 public:
  using TppComponent::TppComponent;
  virtual std::unique_ptr<TppDrawCommand> CreateDrawCommand() = 0;
  virtual void FillDrawCommand(TppDrawCommand& command, TppGenerateContext& context) {}
  int Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) override;
};

class TppCustomText : public TppComponent {
 public:
  using TppComponent::TppComponent;
  TppFont Font;
  TppTextAlignment Alignment = TppTextAlignment::taLeftJustify;
  bool AutoSize = false;  // width follows a one-line text
  bool WordWrap = false;
  bool Transparent = true;
  QColor Color = Qt::white;
  std::function<void(TppComponent*, QString& text)> OnGetText;

  int Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) override;
  // The text as it would print now (after OnGetText).
  QString Text(TppGenerateContext& context);

 protected:
  virtual QString ComputeText(TppGenerateContext& context) = 0;
  virtual TppPageNumberKind PageKind() const { return TppPageNumberKind::pkNone; }
};

class TppLabel : public TppCustomText {
 public:
  using TppCustomText::TppCustomText;
  QString Caption;

 protected:
  QString ComputeText(TppGenerateContext&) override { return Caption; }
};

// Formats a value as the Parts' display formats ask ("#0.00", "0", "dddddd"); an empty
// format gives the default form.
QString ppFormatValue(const QVariant& value, const QString& displayFormat);

class TppDBText : public TppCustomText {
 public:
  using TppCustomText::TppCustomText;
  TppDataPipeline* DataPipeline = nullptr;
  QString DataField;
  QString DisplayFormat;
  bool IsDataAware() const override { return true; }
  QVariant FieldValue() const;

 protected:
  QString ComputeText(TppGenerateContext&) override;
};

enum class TppDBCalcType { dcSum, dcCount, dcMinimum, dcMaximum, dcAverage };

class TppDBCalc : public TppCustomText {
 public:
  using TppCustomText::TppCustomText;
  TppDataPipeline* DataPipeline = nullptr;
  QString DataField;
  QString DisplayFormat;
  TppDBCalcType DBCalcType = TppDBCalcType::dcSum;
  TppGroup* ResetGroup = nullptr;
  bool IsDataAware() const override { return true; }
  void ReportStart() override { Reset(); }
  void Reset();
  void Accumulate();  // the pipeline's current record
  QVariant Value() const;

 protected:
  QString ComputeText(TppGenerateContext&) override;

 private:
  double m_sum = 0;
  int m_count = 0;
  double m_min = 0, m_max = 0;
};

class TppVariable : public TppCustomText {
 public:
  using TppCustomText::TppCustomText;
  QVariant Value;
  QString DisplayFormat;
  std::function<void(TppVariable*, QVariant& value)> OnCalc;
  void ReportStart() override { Value = QVariant(); }

 protected:
  QString ComputeText(TppGenerateContext&) override;
};

enum class TppSystemVarType { vtPageNo, vtPageNoDesc, vtPageSet, vtPageSetDesc, vtPageCount, vtPrintDateTime, vtDate, vtTime, vtDocumentName };

class TppSystemVariable : public TppCustomText {
 public:
  using TppCustomText::TppCustomText;
  TppSystemVarType VarType = TppSystemVarType::vtPageNo;
  QString DisplayFormat;

 protected:
  QString ComputeText(TppGenerateContext& context) override;
  TppPageNumberKind PageKind() const override;
};

class TppMemo : public TppCustomText {
 public:
  explicit TppMemo(QObject* owner = nullptr) : TppCustomText(owner) { WordWrap = true; }
  QStringList Lines;

 protected:
  QString ComputeText(TppGenerateContext&) override { return Lines.join(QStringLiteral("\r\n")); }
};

// Rich text (HTML or plain): one text command per line fragment of one format.
class TppRichText : public TppComponent {
 public:
  using TppComponent::TppComponent;
  QString RichText;
  TppFont Font;  // default font of the text
  int Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) override;
};

class TppImage : public TppComponent {
 public:
  using TppComponent::TppComponent;
  // Encoded picture (PNG, JPEG or SVG, detected from the bytes); false when not a picture.
  bool LoadPicture(const QByteArray& data);
  void SetPicture(const QImage& image);  // stored as PNG
  // A picture painted when drawn: vectors on a PDF page, its raster elsewhere (PictureData its PNG).
  void SetPicture(std::shared_ptr<const TppPaintedPicture> picture);
  void ClearPicture() {
    m_data.clear();
    m_image = QImage();
    m_painted.reset();
  }
  QByteArray PictureData() const { return m_painted ? m_painted->Png() : m_data; }
  bool HasPicture() const { return m_painted || !m_data.isEmpty(); }  // without encoding a painted one
  QString PictureFormat() const { return m_format; }
  // Taken from a blob field of the pipeline's current record when DataField is set.
  TppDataPipeline* DataPipeline = nullptr;
  QString DataField;
  bool AutoSize = false;
  bool Stretch = false;
  bool MaintainAspectRatio = false;
  bool Center = false;
  bool IsDataAware() const override { return !DataField.isEmpty(); }
  int Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) override;

 private:
  QByteArray m_data;
  QString m_format = QStringLiteral("PNG");
  QImage m_image;  // what SetPicture stored, handed to the draw commands so that none decodes it again
  std::shared_ptr<const TppPaintedPicture> m_painted;
};

class TppLine : public TppComponent {
 public:
  using TppComponent::TppComponent;
  TppLinePosition Position = TppLinePosition::lpTop;
  double Weight = 0.75;  // points
  QColor Color = Qt::black;
  TppPenStyle Style = TppPenStyle::psSolid;
  int Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) override;
};

class TppShape : public TppComponent {
 public:
  using TppComponent::TppComponent;
  TppShapeType Shape = TppShapeType::stRectangle;
  int PenWidth = 265;  // micrometres; 0: no outline
  QColor PenColor = Qt::black;
  bool BrushClear = false;
  QColor BrushColor = Qt::white;
  int CornerRadius = 2000;
  int Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) override;
};

// A frame around components that move, stretch and hide together.
class TppRegion : public TppShape {
 public:
  explicit TppRegion(QObject* owner = nullptr);
  ~TppRegion() override;
  const QList<TppComponent*>& Objects() const { return m_objects; }
  int Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) override;

 private:
  friend class TppComponent;
  QList<TppComponent*> m_objects;
};

enum class TppBandType { btTitle, btHeader, btDetail, btFooter, btSummary, btGroupHeader, btGroupFooter };
enum class TppPrintHeight { phStatic, phDynamic };

class TppBand : public QObject {
 public:
  TppBand(TppCustomReport* report, TppBandType type);
  ~TppBand() override;
  TppBandType BandType() const { return m_type; }
  TppCustomReport* Report() const { return m_report; }
  TppGroup* Group() const { return m_group; }

  bool Visible = true;  // may change in BeforePrint for one printing
  TppPrintHeight PrintHeight = TppPrintHeight::phStatic;
  int HeightMicrons = 0;
  double Height() const;
  void SetHeight(double heightInReportUnits);

  const QList<TppComponent*>& Objects() const { return m_objects; }  // back to front
  std::function<void(TppBand*)> BeforePrint;
  std::function<void(TppBand*)> AfterPrint;

 private:
  friend class TppComponent;
  friend class TppGroup;
  TppCustomReport* m_report;
  TppBandType m_type;
  TppGroup* m_group = nullptr;
  QList<TppComponent*> m_objects;
};

class TppGroup : public QObject {
 public:
  TppGroup(TppCustomReport* report, const QString& breakName);
  QString BreakName;
  TppDataPipeline* DataPipeline = nullptr;  // the report's when none
  bool NewPage = false;
  bool ResetPageNo = false;
  bool NewColumn = false;
  bool KeepTogether = false;
  TppBand* HeaderBand() const { return m_header.get(); }
  TppBand* FooterBand() const { return m_footer.get(); }
  TppCustomReport* Report() const { return m_report; }

 private:
  TppCustomReport* m_report;
  std::unique_ptr<TppBand> m_header;
  std::unique_ptr<TppBand> m_footer;
};

class TppSubReport : public TppComponent {
 public:
  explicit TppSubReport(QObject* owner = nullptr);
  ~TppSubReport() override;
  TppChildReport* ChildReport() const { return m_child.get(); }
  int Generate(TppGenerateContext&, int, TppDrawCommandList&) override { return 0; }  // laid out by the engine

 private:
  std::unique_ptr<TppChildReport> m_child;
};

struct TppPrinterSetup {
  QString PaperName = QStringLiteral("A4");  // "A4" or "A3"
  QPageLayout::Orientation Orientation = QPageLayout::Portrait;
  int MarginTop = 12700, MarginBottom = 12700, MarginLeft = 12700, MarginRight = 12700;
  QString DocumentName = QStringLiteral("DOCUMENT NAME");
  QString PrinterName;  // empty: the default printer
  int Copies = 1;
  void SetMargins(int microns) { MarginTop = MarginBottom = MarginLeft = MarginRight = microns; }
  QSize PaperSize() const;  // micrometres, as oriented
};

struct TppPDFSettings {
  QString Title;
  QString OutputFile;
  bool ScaleImages = true;  // pictures resampled to their printed size; off: they keep their pixels
};

// Shows and prints a producer's pages: the preview window, the printer with its dialog and the
// cancel dialog of a run. The report layer's user interface installs it (ppInstallReportUi,
// platform/report/ui/ppPrint.h); without it "Screen" and "Printer" fail with a message and runs
// show no cancel dialog, so the layer itself needs no widgets.
class TppPresenter {
 public:
  virtual ~TppPresenter() = default;
  // Opens the producer's preview window (its pages generated), not modal.
  virtual bool Preview(TppProducer& producer) = 0;
  virtual QWidget* PreviewOf(const TppProducer& producer) const = 0;
  virtual void ClosePreview(TppProducer& producer) = 0;
  virtual void ResetPreview(TppProducer& producer) = 0;
  virtual void Forget(TppProducer& producer) = 0;  // the producer is going away
  // Sends the generated pages to a printer, or to a PDF file through the print dialog.
  virtual bool PrintPages(TppProducer& producer, bool pdf, bool allowDialog) = 0;
  // Shows the cancel dialog of a run while the returned object lives; sets the device's OnProgress.
  virtual std::shared_ptr<void> WatchProgress(TppProducer& producer, TppDevice& device) = 0;
};
void ppSetPresenter(TppPresenter* presenter);  // not owned; null removes it
TppPresenter* ppPresenter();

// Tells the user that a print they asked for failed (nothing when they cancelled it). The
// program installs its message, in the user's language, with the error sign; without one the
// reason goes to the warning stream.
void ppSetPrintFailureNotice(std::function<void(const TppProducer&)> notice);
void ppSayPrintFailure(const TppProducer& producer);

// Hears every report whose pages were just laid out, before any device gets them: what prints
// can be read there whatever the device (null removes it).
void ppSetPagesObserver(std::function<void(const TppCustomReport&)> observer);

// Makes pages and routes them to the device named by DeviceType.
class TppProducer : public QObject {
 public:
  explicit TppProducer(QObject* owner = nullptr);
  ~TppProducer() override;

  TppLanguage Language = TppLanguage::lgEnglish;
  QIcon Icon;
  QString DeviceType = ppDevice::Screen;
  bool ShowPrintDialog = true;
  bool ShowCancelDialog = true;
  QString ArchiveFileName;
  // The output file (archive or PDF) is the program's own working file, deleted once read back:
  // written whole, but not forced to the disk.
  bool ScratchOutput = false;
  TppPDFSettings PDFSettings;
  TppPrinterSetup PrinterSetup;

  std::function<void(TppProducer*)> BeforePrint;
  std::function<void(TppProducer*)> AfterPrint;
  std::function<void(TppProducer*, QWidget* previewForm)> OnPreviewFormCreate;
  std::function<void(TppProducer*)> OnPreviewFormClose;

  // Makes the pages and sends them to the device; false with LastError on failure. "Screen"
  // opens a preview window that is not modal (an open one is closed first).
  [[nodiscard]] bool Print();
  // Sends the pages to a device without changing DeviceType (the viewer's print, tests).
  [[nodiscard]] bool PrintToDevice(const QString& deviceType);
  // Replays the generated pages on a device, with the cancel dialog when asked; false with LastError.
  [[nodiscard]] bool RunDevice(TppDevice& device);
  // The same with the device's own print (pages it reads itself).
  [[nodiscard]] bool RunDevice(TppDevice& device, const std::function<bool()>& print);
  void Reset();  // forgets the pages
  QString LastError() const { return m_lastError; }
  // Of the last print that failed: whether the user cancelled it, and the file it could not write
  // (empty when none) with the system's words and the bytes it would have held.
  bool LastCancelled() const { return m_lastCancelled; }
  QString LastFailedFile() const { return m_lastFailedFile; }
  QString LastFailedWhy() const { return m_lastFailedWhy; }
  qint64 LastFailedBytes() const { return m_lastFailedBytes; }
  // Whether the last print failed because the machine has no printer.
  bool LastNoPrinter() const { return m_lastNoPrinter; }
  // The printer service found no printer to send the pages to.
  void FailNoPrinter();
  // The PDF file the last print wrote or tried to write (the one chosen in the print dialog
  // included); empty when it went to a printer or nowhere.
  QString LastPdfFile() const { return m_lastPdfFile; }

  // Pages of the last generation, made when needed.
  virtual bool GeneratePages() = 0;
  const TppPageList& Pages() const { return m_pages; }
  // The pages generated, or those the last print sent to its device one at a time without keeping them.
  int AbsolutePageCount() const { return m_pages.empty() ? m_printedPages : int(m_pages.size()); }

  QWidget* PreviewForm() const;  // the open preview window (a TppPreviewForm), or null
  void ClosePreview();

 protected:
  TppPageList m_pages;
  bool m_generated = false;
  QString m_lastError;
  QString m_lastPdfFile;
  bool m_lastCancelled = false;
  QString m_lastFailedFile;
  QString m_lastFailedWhy;
  qint64 m_lastFailedBytes = 0;
  bool m_lastNoPrinter = false;
  int m_printedPages = 0;  // of a print that kept no pages

  // PDF output without the print dialog: the pages generated, then written.
  virtual bool PrintPdf(TppPDFDevice& pdf);

 private:
  bool SendToDevice(const QString& deviceType, bool allowDialog);
  void ClearLastFailure();
};

// With no data: a blank page, a message on the page, and/or the report's bands without details.
// None of them: no page at all.
enum TppNoDataBehavior { ndBlankPage = 0x1, ndMessageOnPage = 0x2, ndBlankReport = 0x4 };

class TppCustomReport : public TppProducer {
 public:
  explicit TppCustomReport(QObject* owner = nullptr);
  ~TppCustomReport() override;

  TppUnits Units = TppUnits::utMillimeters;
  TppDataPipeline* DataPipeline = nullptr;
  TppBand* TitleBand() const { return m_title.get(); }
  TppBand* HeaderBand() const { return m_header.get(); }
  TppBand* DetailBand() const { return m_detail.get(); }
  TppBand* FooterBand() const { return m_footer.get(); }
  TppBand* SummaryBand() const { return m_summary.get(); }

  TppGroup* AddGroup(const QString& breakName);  // innermost last
  const std::vector<std::unique_ptr<TppGroup>>& Groups() const { return m_groups; }

  int Columns = 1;
  QList<int> ColumnPositions;  // micrometres from the paper's left edge; empty: side by side from the margin
  int ColumnWidth = 0;         // micrometres; 0: the printable width shared by the columns
  int PageLimit = 0;           // 0: no limit
  int NoDataBehaviors = ndBlankPage;
  QString NoDataMessage;       // empty: the layer's own text
  QDateTime PrintDateTime;     // null: the time of printing
  TppPageNumberTexts PageNumberTexts;  // the words of the page-number texts ("Page n")

  std::function<void(TppCustomReport*)> OnStartPage;
  std::function<void(TppCustomReport*)> OnEndPage;
  std::function<void(TppCustomReport*)> OnStartFirstPass;
  std::function<void(TppCustomReport*)> OnEndFirstPass;  // AbsolutePageCount() is known

  // The page being laid out (1-based) and its number within its page set.
  int AbsolutePageNo() const { return m_absolutePageNo; }
  int PageNo() const { return m_pageNo; }

  TppComponent* FindComponent(const QString& name) const;  // in every band and sub-report
  QList<TppComponent*> AllComponents() const;
  QList<TppBand*> Bands() const;

  bool GeneratePages() override;

 private:
  friend class TppEngine;
  std::unique_ptr<TppBand> m_title, m_header, m_detail, m_footer, m_summary;
  std::vector<std::unique_ptr<TppGroup>> m_groups;
  int m_absolutePageNo = 0;
  int m_pageNo = 0;
};

class TppReport : public TppCustomReport {
 public:
  using TppCustomReport::TppCustomReport;
};

class TppChildReport : public TppCustomReport {
 public:
  explicit TppChildReport(TppSubReport* parent) : TppCustomReport(nullptr), m_parent(parent) {}
  TppSubReport* Parent() const { return m_parent; }

 private:
  TppSubReport* m_parent;
};

// Replays an archive file (ArchiveFileName) to any device. To a PDF file without the print
// dialog, each page is read as it is written and let go after it (no page is kept), so a large
// book takes the memory of one page.
class TppArchiveReader : public TppProducer {
 public:
  using TppProducer::TppProducer;
  bool GeneratePages() override;

 protected:
  bool PrintPdf(TppPDFDevice& pdf) override;
};

// The layer's own texts (preview window, no-data message) in the producer's language.
QString ppText(TppLanguage language, const char* key);
