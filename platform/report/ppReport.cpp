/*
 * Implements the report's building blocks: components that turn themselves into draw commands, the
 * bands, groups and regions that hold them, and the reports that produce pages. Geometry is stored
 * in micrometres and converted to the report's units only at the accessors. A Generate method
 * receives the top at which the component lands on the page, appends its commands to the list
 * through Emit, and returns the height it took, which can differ from the design height.
 * GeneratePages runs the engine over the bands and then notifies the listeners.
 */
#include "platform/report/ppReport.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QPixmap>

#include "platform/data/NumberText.h"
#include "platform/report/ppArchive.h"
#include "platform/report/ppDevices.h"
#include "platform/report/ppEngine.h"
#include "platform/report/ppText.h"

// ---- component

TppComponent::TppComponent(QObject* owner) : QObject(owner) {}

// The component leaves both lists here, and bands and regions clear their back pointers in their
// own destructors, so either side can be destroyed first.
TppComponent::~TppComponent() {
  if (m_band) m_band->m_objects.removeAll(this);
  if (m_region) m_region->m_objects.removeAll(this);
}

TppCustomReport* TppComponent::Report() const { return m_band ? m_band->Report() : nullptr; }
// Until the component has a band with a report, values are taken as millimetres. Set the band
// first when the report uses other units, or the same number gives another size.
TppUnits TppComponent::Units() const { return Report() ? Report()->Units : TppUnits::utMillimeters; }

double TppComponent::Left() const { return ppFromMicrons(m_bounds.left(), Units()); }
double TppComponent::Top() const { return ppFromMicrons(m_bounds.top(), Units()); }
double TppComponent::Width() const { return ppFromMicrons(m_bounds.width(), Units()); }
double TppComponent::Height() const { return ppFromMicrons(m_bounds.height(), Units()); }
// Moving keeps the size, while SetWidth and SetHeight below keep the left and top edges and move
// the opposite ones.
void TppComponent::SetLeft(double v) { m_bounds.moveLeft(ppToMicrons(v, Units())); }
void TppComponent::SetTop(double v) { m_bounds.moveTop(ppToMicrons(v, Units())); }
void TppComponent::SetWidth(double v) { m_bounds.setWidth(ppToMicrons(v, Units())); }
void TppComponent::SetHeight(double v) { m_bounds.setHeight(ppToMicrons(v, Units())); }
void TppComponent::SetBoundsInUnits(double l, double t, double w, double h) {
  const TppUnits u = Units();
  m_bounds = QRect(ppToMicrons(l, u), ppToMicrons(t, u), ppToMicrons(w, u), ppToMicrons(h, u));
}

void TppComponent::SetBand(TppBand* band) {
  // Setting the same band again changes nothing, so the component keeps its place in the stacking
  // order.
  if (m_band == band) return;
  if (m_band) m_band->m_objects.removeAll(this);
  m_band = band;
  if (band) band->m_objects.append(this);
}

void TppComponent::SetRegion(TppRegion* region) {
  if (m_region) m_region->m_objects.removeAll(this);
  m_region = region;
  if (region) {
    region->m_objects.append(this);
    // A component without a band takes the region's, since its report, and with it the units and
    // the default pipeline, is found through the band. A band set earlier is kept.
    if (region->Band() && !m_band) SetBand(region->Band());
  }
}

void TppComponent::BringToFront() {
  if (!m_band) return;
  // The end of the band's list is the front. A region's own list keeps its order.
  m_band->m_objects.removeAll(this);
  m_band->m_objects.append(this);
}

void TppComponent::SendToBack() {
  if (!m_band) return;
  m_band->m_objects.removeAll(this);
  m_band->m_objects.prepend(this);
}

// The handler runs once the command is in the list and may change it through the raw pointer,
// which stays valid because the list owns the command by pointer. Callers work out their returned
// height before this call, so a rectangle changed in the handler does not alter the height they
// report.
void TppComponent::Emit(TppDrawCommandList& out, std::unique_ptr<TppDrawCommand> command) {
  command->Component = this;
  TppDrawCommand* raw = command.get();
  out.push_back(std::move(command));
  if (OnDrawCommandCreate) OnDrawCommandCreate(this, raw);
}

int TppCustomComponent::Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) {
  std::unique_ptr<TppDrawCommand> cmd = CreateDrawCommand();
  // Without a command the component draws nothing but still takes up its design height.
  if (!cmd) return m_bounds.height();
  cmd->Rect = QRect(m_bounds.left(), top, m_bounds.width(), m_bounds.height());
  FillDrawCommand(*cmd, context);
  // Read after FillDrawCommand, which may have changed the rectangle, and before the command is
  // moved away.
  const int height = cmd->Rect.height();
  Emit(out, std::move(cmd));
  return height;
}

// ---- texts

QString TppCustomText::Text(TppGenerateContext& context) {
  QString text = ComputeText(context);
  if (OnGetText) OnGetText(this, text);
  return text;
}

int TppCustomText::Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) {
  const QString text = Text(context);
  auto cmd = std::make_unique<TppDrawText>();
  cmd->Font = Font;
  cmd->Alignment = Alignment;
  cmd->Transparent = Transparent;
  cmd->BackColor = Color;
  cmd->Kind = PageKind();
  cmd->LineHeight = ppLineHeight(Font);
  // A width of 0 stands for no wrapping here.
  cmd->Lines = ppWrapText(Font, text, WordWrap ? m_bounds.width() : 0);
  int width = m_bounds.width();
  // A page number's text is still a placeholder when it is measured, so such texts keep their
  // design width; fitting them to the placeholder could leave too little room for the final
  // number.
  if (AutoSize && !WordWrap && cmd->Kind == TppPageNumberKind::pkNone) {
    width = 0;
    for (const QString& line : cmd->Lines) width = std::max(width, ppTextWidth(Font, line));
  }
  int height = m_bounds.height();
  // The height follows the line count in both directions: three lines of 4200 micrometres give
  // 12600, whether the design height was smaller or larger.
  if (Stretch) height = int(cmd->Lines.size()) * cmd->LineHeight;
  cmd->Rect = QRect(m_bounds.left(), top, width, height);
  Emit(out, std::move(cmd));
  return height;
}

namespace {
bool IsNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
      return true;
    default: return false;
  }
}

// Delphi-style date pictures (d, m, y, h, n, s) to Qt's.
QString QtDatePicture(const QString& f) {
  QString out;
  // Both letters are swapped in a single pass, so an n turned into m is not then turned into M.
  // For example dd/mm/yyyy hh:nn becomes dd/MM/yyyy hh:mm.
  for (QChar c : f) {
    if (c == QLatin1Char('m')) out += QLatin1Char('M');
    else if (c == QLatin1Char('n')) out += QLatin1Char('m');
    else out += c;
  }
  return out;
}
}  // namespace

QString ppFormatValue(const QVariant& value, const QString& format) {
  // Null prints as nothing, not as 0 or an empty date.
  if (!value.isValid() || value.isNull()) return {};
  const QLocale locale;
  if (IsNumber(value)) {
    // The fields' display path: the user's separators.
    const double d = value.toDouble();
    if (format.isEmpty())
      return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float ? FloatToStr(d) : value.toString();
    return FormatFloat(format, d);
  }
  if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
    const QDateTime dt = value.toDateTime();
    if (format == QLatin1String("dddddd")) return locale.toString(dt.date(), QLocale::LongFormat);
    // The short form is the date alone for a QDate, but date and time for a QDateTime.
    if (format.isEmpty() || format == QLatin1String("ddddd")) {
      if (value.typeId() == QMetaType::QDate) return locale.toString(dt.date(), QLocale::ShortFormat);
      return locale.toString(dt, QLocale::ShortFormat);
    }
    return locale.toString(dt, QtDatePicture(format));
  }
  return value.toString();
}

// The component's own pipeline goes before the report's. Past the last record the value is
// invalid, which ppFormatValue turns into an empty text.
QVariant TppDBText::FieldValue() const {
  TppDataPipeline* p = DataPipeline ? DataPipeline : (Report() ? Report()->DataPipeline : nullptr);
  return p && !p->Eof() ? p->GetFieldValue(DataField) : QVariant();
}

QString TppDBText::ComputeText(TppGenerateContext&) { return ppFormatValue(FieldValue(), DisplayFormat); }

void TppDBCalc::Reset() {
  // Zero is no real minimum or maximum here: while m_count is 0, Accumulate overwrites both with
  // the first value.
  m_sum = 0;
  m_count = 0;
  m_min = m_max = 0;
}

// Adds the pipeline's current record, so it has to be called once per record, before the pipeline
// moves on. A count takes in records whose field is null, while the other kinds skip them: for 4,
// null and 10 the count is 3, but the sum is 14, the minimum 4 and the average 14 / 2 = 7.
void TppDBCalc::Accumulate() {
  TppDataPipeline* p = DataPipeline ? DataPipeline : (Report() ? Report()->DataPipeline : nullptr);
  if (!p || p->Eof()) return;
  const QVariant v = p->GetFieldValue(DataField);
  if (DBCalcType == TppDBCalcType::dcCount) {
    ++m_count;
    return;
  }
  if (!v.isValid() || v.isNull()) return;
  const double d = v.toDouble();
  m_min = m_count == 0 ? d : std::min(m_min, d);
  m_max = m_count == 0 ? d : std::max(m_max, d);
  m_sum += d;
  ++m_count;
}

// With no values a sum or count is 0, while minimum, maximum and average are invalid and print
// empty, which also keeps the average from dividing by zero.
QVariant TppDBCalc::Value() const {
  switch (DBCalcType) {
    case TppDBCalcType::dcSum: return m_sum;
    case TppDBCalcType::dcCount: return m_count;
    case TppDBCalcType::dcMinimum: return m_count ? QVariant(m_min) : QVariant();
    case TppDBCalcType::dcMaximum: return m_count ? QVariant(m_max) : QVariant();
    case TppDBCalcType::dcAverage: return m_count ? QVariant(m_sum / m_count) : QVariant();
  }
  return {};
}

QString TppDBCalc::ComputeText(TppGenerateContext&) { return ppFormatValue(Value(), DisplayFormat); }

QString TppVariable::ComputeText(TppGenerateContext&) {
  // The handler runs each time the text is computed, ahead of the formatting, so the value it
  // leaves is the one printed.
  if (OnCalc) OnCalc(this, Value);
  return ppFormatValue(Value, DisplayFormat);
}

// The kind travels with the draw command and marks its text as a page number to be filled in
// later; pkNone marks a text that is final as computed.
TppPageNumberKind TppSystemVariable::PageKind() const {
  switch (VarType) {
    case TppSystemVarType::vtPageNo: return TppPageNumberKind::vtPageNo;
    case TppSystemVarType::vtPageNoDesc: return TppPageNumberKind::vtPageNoDesc;
    case TppSystemVarType::vtPageSet: return TppPageNumberKind::vtPageSet;
    case TppSystemVarType::vtPageSetDesc: return TppPageNumberKind::vtPageSetDesc;
    case TppSystemVarType::vtPageCount: return TppPageNumberKind::vtPageCount;
    default: return TppPageNumberKind::pkNone;
  }
}

QString TppSystemVariable::ComputeText(TppGenerateContext& c) {
  // Taken from the context instead of the clock, so date and time variables generated with the
  // same context agree.
  const QDateTime when = c.PrintDateTime;
  switch (VarType) {
    case TppSystemVarType::vtPrintDateTime:
      return DisplayFormat.isEmpty() ? QLocale().toString(when, QLocale::ShortFormat) : ppFormatValue(when, DisplayFormat);
    case TppSystemVarType::vtDate: return ppFormatValue(when.date(), DisplayFormat);
    case TppSystemVarType::vtTime:
      return QLocale().toString(when.time(), DisplayFormat.isEmpty() ? QLocale().timeFormat(QLocale::ShortFormat)
                                                                     : QtDatePicture(DisplayFormat));
    case TppSystemVarType::vtDocumentName: return c.Report ? c.Report->PrinterSetup.DocumentName : QString();
    default: {
      const int n = c.Report ? c.Report->PageNo() : 0;
      return ppPageNumberText(PageKind(), n, n, c.Report ? c.Report->PageNumberTexts : TppPageNumberTexts{});  // replaced once the pages are counted
    }
  }
}

// ---- rich text

int TppRichText::Generate(TppGenerateContext&, int top, TppDrawCommandList& out) {
  // Lays the text out in a QTextDocument and takes the result apart into commands: a shape per
  // table cell, then for each laid-out line a text or picture per run of equal formatting.
  // Measuring on the reference device, with no document margin, makes the positions convertible to
  // micrometres from the component's corner.
  QTextDocument doc;
  doc.documentLayout()->setPaintDevice(ppReferenceDevice());
  doc.setDefaultFont(Font.ToQFont());
  doc.setDocumentMargin(0);
  if (Qt::mightBeRichText(RichText)) doc.setHtml(RichText);
  else doc.setPlainText(RichText);
  doc.setTextWidth(ppMicronsToReference(m_bounds.width()));
  int bottom = 0;
  // From layout coordinates to the page: the left edge comes from the design bounds, but the top
  // is the one passed in, as the component may have been moved down.
  const auto toPage = [&](const QRectF& r) {
    return QRect(m_bounds.left() + ppReferenceToMicrons(r.left()), top + ppReferenceToMicrons(r.top()),
                 ppReferenceToMicrons(r.width()), ppReferenceToMicrons(r.height()));
  };
  // Tables first, under their text: each cell's frame and background, as the layout placed it.
  QList<QTextFrame*> frames = doc.rootFrame()->childFrames();
  // Child frames join the end of the queue, so a nested table is handled after the table around it
  // and its cells are drawn on top.
  while (!frames.isEmpty()) {
    QTextFrame* frame = frames.takeFirst();
    frames << frame->childFrames();
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    const QTextTableFormat tf = table->format();
    const QRectF whole = doc.documentLayout()->frameBoundingRect(table);
    const double pad = tf.cellPadding(), gap = tf.cellSpacing();
    // Column edges from the first block of each cell of the first row; rows from their blocks.
    QList<double> lefts;
    // A block starts inside the cell's padding, so the padding is taken off to get the cell's
    // edge. The first row's edges serve for the whole table.
    for (int c = 0; c < table->columns(); ++c)
      lefts << doc.documentLayout()->blockBoundingRect(table->cellAt(0, c).firstCursorPosition().block()).left() - pad;
    for (int r = 0; r < table->rows(); ++r) {
      // Starting from impossible extremes, the row grows to span every block of its cells, so that
      // all cells of a row get the height of the tallest one.
      double rowTop = 1e9, rowBottom = -1e9;
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid() && b.position() <= cell.lastPosition(); b = b.next()) {
          const QRectF br = doc.documentLayout()->blockBoundingRect(b);
          rowTop = std::min(rowTop, br.top() - pad);
          rowBottom = std::max(rowBottom, br.bottom() + pad);
        }
      }
      for (int c = 0; c < table->columns(); ++c) {
        // A cell ends one spacing before its right neighbour: with left edges at 10 and 110 and a
        // spacing of 2, the first ends at 108. The last column has no neighbour and is measured
        // from the table's outer edge instead.
        const double right = c + 1 < lefts.size() ? lefts[c + 1] - gap : whole.right() - tf.border() - gap;
        const QBrush fill = table->cellAt(r, c).format().background();
        auto cmd = std::make_unique<TppDrawShape>();
        cmd->Rect = toPage(QRectF(QPointF(lefts[c], rowTop), QPointF(right, rowBottom)));
        // Any border is drawn as a line of 0.2 mm, whatever width the table asks for; a cell with
        // neither border nor background yields no command.
        cmd->PenWidth = tf.border() > 0 ? 200 : 0;
        cmd->PenColor = tf.borderBrush().style() != Qt::NoBrush ? tf.borderBrush().color() : QColor(Qt::darkGray);
        cmd->BrushClear = fill.style() == Qt::NoBrush;
        if (!cmd->BrushClear) cmd->BrushColor = fill.color();
        if (cmd->PenWidth > 0 || !cmd->BrushClear) Emit(out, std::move(cmd));
      }
    }
  }
  // This walk also visits the blocks inside table cells, so their texts follow the cell shapes and
  // are drawn over them.
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    const QPointF origin = doc.documentLayout()->blockBoundingRect(block).topLeft();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      // Line offsets count from the start of the block but fragment positions from the start of
      // the document, so the block's position is added before the two are compared.
      const int lineStart = block.position() + line.textStart();
      const int lineEnd = lineStart + line.textLength();
      const int y = ppReferenceToMicrons(origin.y() + line.y());
      const int h = ppReferenceToMicrons(line.height());
      // Counted before blank pieces are skipped, so an empty line still adds to the height.
      bottom = std::max(bottom, y + h);
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        // The part of the fragment that lies on this line: a line over 10 to 25 and a fragment
        // over 20 to 30 give 20 to 25. A fragment that wraps thus yields one command on each line
        // it touches.
        const int s = std::max(frag.position(), lineStart), e = std::min(frag.position() + frag.length(), lineEnd);
        if (s >= e) continue;
        // The plain text has one character per document position, so s can index it directly. An
        // inline picture stands there as one object character, which is not blank and so passes
        // the test below.
        QString text = doc.toPlainText().mid(s, e - s);
        text.remove(QChar::LineSeparator);
        if (text.trimmed().isEmpty()) continue;
        const QTextCharFormat fmt = frag.charFormat();
        if (fmt.isImageFormat()) {
          // A picture of the text, at the size the layout gave it.
          const QTextImageFormat image = fmt.toImageFormat();
          const QVariant resource = doc.resource(QTextDocument::ImageResource, QUrl(image.name()));
          // The resource may be held as an image or as a pixmap; when neither gives a picture, the
          // piece is left out.
          QImage picture = resource.value<QImage>();
          if (picture.isNull()) picture = resource.value<QPixmap>().toImage();
          if (picture.isNull()) continue;
          // The layout sizes pictures in screen pixels scaled to the reference device.
          const double scale = ppReferenceDevice()->logicalDpiY() / 96.0;
          const double w = (image.width() > 0 ? image.width() : picture.width()) * scale;
          const double h = (image.height() > 0 ? image.height() : picture.height()) * scale;
          const double x = origin.x() + line.cursorToX(s - block.position());
          // The picture stands on the baseline: with an ascent of 40 and a height of 30 it starts
          // 10 below the top of the line.
          const double y = origin.y() + line.y() + line.ascent() - h;
          auto cmd = std::make_unique<TppDrawImage>();
          QBuffer buffer(&cmd->Data);
          buffer.open(QIODevice::WriteOnly);
          picture.save(&buffer, "PNG");
          // The encoded picture keeps its own pixels, so it has to be stretched to fill the size
          // the layout gave it.
          cmd->Stretch = true;
          cmd->Rect = toPage(QRectF(x, y, w, h));
          // QRect's bottom is top + height - 1, hence the 1; subtracting top turns the page
          // position back into a height within the component.
          bottom = std::max(bottom, cmd->Rect.bottom() + 1 - top);
          Emit(out, std::move(cmd));
          continue;
        }
        const QFont qf = fmt.font();
        auto cmd = std::make_unique<TppDrawText>();
        cmd->Font.Name = qf.family();
        // A font sized in pixels reports a point size of -1, and the component's own size is used
        // instead.
        cmd->Font.Size = qf.pointSizeF() > 0 ? qf.pointSizeF() : Font.Size;
        cmd->Font.Bold = qf.bold();
        cmd->Font.Italic = qf.italic();
        cmd->Font.Underline = qf.underline();
        cmd->Font.Color = fmt.foreground().style() != Qt::NoBrush ? fmt.foreground().color() : Font.Color;
        // cursorToX expects a position within the block, so the block's start is subtracted. The
        // two ends of the piece give its place and width on the line.
        const double x0 = origin.x() + line.cursorToX(s - block.position());
        const double x1 = origin.x() + line.cursorToX(e - block.position());
        cmd->Lines = {text};
        cmd->LineHeight = h;
        cmd->Rect = QRect(m_bounds.left() + ppReferenceToMicrons(x0), top + y,
                          ppReferenceToMicrons(x1 - x0) + 200, h);  // a little room against rounding
        Emit(out, std::move(cmd));
      }
    }
  }
  // Without Stretch the design height is reported even when the text runs past it; the lines below
  // are emitted all the same.
  return Stretch ? bottom : m_bounds.height();
}

// ---- pictures and shapes

bool TppImage::LoadPicture(const QByteArray& data) {
  // The encoding is told from the data itself. PNG, JPEG and SVG are kept as they came, without
  // decoding them; anything else Qt can read is decoded and stored again as PNG. The image and
  // painting of an earlier picture go first, as they would otherwise be taken for the new one.
  m_image = QImage();
  m_painted.reset();
  if (data.startsWith("\x89PNG")) m_format = QStringLiteral("PNG");
  else if (data.startsWith("\xFF\xD8")) m_format = QStringLiteral("JPEG");
  else if (data.left(512).contains("<svg")) m_format = QStringLiteral("SVG");
  else {
    const QImage image = QImage::fromData(data);
    if (image.isNull()) return false;
    SetPicture(image);
    return true;
  }
  m_data = data;
  return true;
}

void TppImage::SetPicture(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  m_data = bytes;
  m_format = QStringLiteral("PNG");
  // Kept beside the encoded bytes so that the commands made from it need not decode them again.
  m_image = image;
  m_painted.reset();
}

void TppImage::SetPicture(std::shared_ptr<const TppPaintedPicture> picture) {
  ClearPicture();
  // Only a nominal value: a command whose Painted is set is archived under ppRecordingFormat
  // instead.
  m_format = QStringLiteral("PNG");
  m_painted = std::move(picture);
}

int TppImage::Generate(TppGenerateContext&, int top, TppDrawCommandList& out) {
  if (!DataField.isEmpty()) {
    TppDataPipeline* p = DataPipeline ? DataPipeline : (Report() ? Report()->DataPipeline : nullptr);
    const QByteArray blob = p && !p->Eof() ? p->GetFieldValue(DataField).toByteArray() : QByteArray();
    // An empty or unreadable field drops the data, which would otherwise still be that of an
    // earlier record and be printed again for this one.
    if (blob.isEmpty() || !LoadPicture(blob)) m_data.clear();
  }
  if (m_data.isEmpty() && !m_painted) return m_bounds.height();
  auto cmd = std::make_unique<TppDrawImage>();
  cmd->Data = m_data;
  cmd->Painted = m_painted;
  cmd->Format = m_format;
  if (!m_image.isNull()) cmd->SetDecoded(m_image);
  cmd->Stretch = Stretch;
  cmd->MaintainAspectRatio = MaintainAspectRatio;
  cmd->Center = Center;
  cmd->Name = Name();
  QSize size = m_bounds.size();
  // Natural size replaces both design width and height, and the layout gets the new height. A
  // picture whose natural size is empty keeps the design size.
  if (AutoSize) {
    const QSizeF natural = cmd->NaturalSizeMicrons();
    if (!natural.isEmpty()) size = QSize(qRound(natural.width()), qRound(natural.height()));
  }
  cmd->Rect = QRect(QPoint(m_bounds.left(), top), size);
  Emit(out, std::move(cmd));
  return size.height();
}

int TppLine::Generate(TppGenerateContext&, int top, TppDrawCommandList& out) {
  auto cmd = std::make_unique<TppDrawLine>();
  cmd->Rect = QRect(m_bounds.left(), top, m_bounds.width(), m_bounds.height());
  cmd->Position = Position;
  // Points to micrometres, at 25400 to the inch: 0.75 pt is 264.58, rounded to 265.
  cmd->Weight = qRound(Weight * ppMicronsPerInch / 72.0);
  cmd->Color = Color;
  cmd->Style = Style;
  Emit(out, std::move(cmd));
  return m_bounds.height();
}

int TppShape::Generate(TppGenerateContext&, int top, TppDrawCommandList& out) {
  auto cmd = std::make_unique<TppDrawShape>();
  cmd->Rect = QRect(m_bounds.left(), top, m_bounds.width(), m_bounds.height());
  cmd->Shape = Shape;
  cmd->PenWidth = PenWidth;
  cmd->PenColor = PenColor;
  cmd->BrushClear = BrushClear;
  cmd->BrushColor = BrushColor;
  cmd->CornerRadius = CornerRadius;
  Emit(out, std::move(cmd));
  return m_bounds.height();
}

// A region starts out invisible; Generate draws its frame only once it has a pen width or a brush.
TppRegion::TppRegion(QObject* owner) : TppShape(owner) {
  PenWidth = 0;
  BrushClear = true;
}

TppRegion::~TppRegion() {
  // The objects are only detached, not deleted, as the region does not own them.
  for (TppComponent* c : m_objects) c->m_region = nullptr;
}

// The objects go into a list of their own first: a stretched region's height is known only after
// they are laid out, yet its background has to precede them in the output to lie underneath.
int TppRegion::Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) {
  TppDrawCommandList inner;
  // How far the region moved from its design place: designed at 20000 and landing at 50000, its
  // objects shift by 30000.
  const int offset = top - m_bounds.top();
  const ppLayoutResult r = ppLayoutObjects(context, m_objects, offset, inner, nullptr);
  int height = m_bounds.height();
  // Keeps the designed gap under the lowest object. With a design bottom edge of 30000 and
  // DesignBottom at 27000 the gap is 3000; objects that now end 25000 below top give a height of
  // 28000. A negative DesignBottom leaves the design height.
  if (Stretch && r.DesignBottom >= 0) height = std::max(0, r.Bottom - top + (m_bounds.bottom() + 1 - r.DesignBottom));
  if (PenWidth > 0 || !BrushClear) {
    // TppShape::Generate takes its height from the bounds, so they are changed for this call only.
    // Without restoring them, the stretched height would become the design height for the next
    // record.
    const QRect saved = m_bounds;
    m_bounds.setHeight(height);
    TppShape::Generate(context, top, out);
    m_bounds = saved;
  }
  for (auto& c : inner) out.push_back(std::move(c));
  return height;
}

// ---- bands, groups, sub-reports

TppBand::TppBand(TppCustomReport* report, TppBandType type) : QObject(nullptr), m_report(report), m_type(type) {}

TppBand::~TppBand() {
  // Components outlive the band and are only detached from it; afterwards they have no report and
  // fall back to millimetres.
  for (TppComponent* c : m_objects) c->m_band = nullptr;
}

double TppBand::Height() const { return ppFromMicrons(HeightMicrons, m_report ? m_report->Units : TppUnits::utMillimeters); }
void TppBand::SetHeight(double h) { HeightMicrons = ppToMicrons(h, m_report ? m_report->Units : TppUnits::utMillimeters); }

TppGroup::TppGroup(TppCustomReport* report, const QString& breakName)
    : QObject(nullptr), BreakName(breakName), m_report(report),
      m_header(std::make_unique<TppBand>(report, TppBandType::btGroupHeader)),
      m_footer(std::make_unique<TppBand>(report, TppBandType::btGroupFooter)) {
  // The group owns both bands, and the link back lets each band find its group.
  m_header->m_group = this;
  m_footer->m_group = this;
}

TppSubReport::TppSubReport(QObject* owner) : TppComponent(owner), m_child(std::make_unique<TppChildReport>(this)) {}
TppSubReport::~TppSubReport() = default;

QSize TppPrinterSetup::PaperSize() const {
  // Any name other than A3, in whatever case, gives the A4 size. Landscape swaps the sides, so A4
  // becomes 297000 by 210000.
  const QSize portrait = PaperName.compare(QLatin1String("A3"), Qt::CaseInsensitive) == 0 ? QSize(297000, 420000)
                                                                                         : QSize(210000, 297000);
  return Orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

// ---- reports

TppCustomReport::TppCustomReport(QObject* owner)
    : TppProducer(owner),
      m_title(std::make_unique<TppBand>(this, TppBandType::btTitle)),
      m_header(std::make_unique<TppBand>(this, TppBandType::btHeader)),
      m_detail(std::make_unique<TppBand>(this, TppBandType::btDetail)),
      m_footer(std::make_unique<TppBand>(this, TppBandType::btFooter)),
      m_summary(std::make_unique<TppBand>(this, TppBandType::btSummary)) {}

TppCustomReport::~TppCustomReport() = default;

TppGroup* TppCustomReport::AddGroup(const QString& breakName) {
  m_groups.push_back(std::make_unique<TppGroup>(this, breakName));
  return m_groups.back().get();
}

// Groups nest in the order they were added: with A and then B the order is title, header, A
// header, B header, detail, B footer, A footer, summary, footer. AllComponents and FindComponent
// follow this order too.
QList<TppBand*> TppCustomReport::Bands() const {
  QList<TppBand*> bands{m_title.get(), m_header.get()};
  for (const auto& g : m_groups) bands.append(g->HeaderBand());
  bands.append(m_detail.get());
  for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) bands.append((*it)->FooterBand());
  bands.append({m_summary.get(), m_footer.get()});
  return bands;
}

QList<TppComponent*> TppCustomReport::AllComponents() const {
  QList<TppComponent*> all;
  for (TppBand* b : Bands())
    for (TppComponent* c : b->Objects()) {
      all.append(c);
      // A sub-report's components come right after it, to any depth, as its child report collects
      // them in the same way.
      if (auto sub = dynamic_cast<TppSubReport*>(c)) all.append(sub->ChildReport()->AllComponents());
    }
  return all;
}

// Names match ignoring case, and sub-reports are searched as well. Where a name occurs twice, the
// first in band order is returned.
TppComponent* TppCustomReport::FindComponent(const QString& name) const {
  for (TppComponent* c : AllComponents())
    if (c->Name().compare(name, Qt::CaseInsensitive) == 0) return c;
  return nullptr;
}

namespace {
std::function<void(const TppCustomReport&)>& pagesObserver() {
  static std::function<void(const TppCustomReport&)> observer;
  return observer;
}
}  // namespace

void ppSetPagesObserver(std::function<void(const TppCustomReport&)> observer) { pagesObserver() = std::move(observer); }

// The pages are stored and marked as generated before OnEndFirstPass and the observer run, so both
// can read the finished result. The return value is true even for a report without pages.
bool TppCustomReport::GeneratePages() {
  TppEngine engine(*this);
  m_pages = engine.Run();
  m_generated = true;
  if (OnEndFirstPass) OnEndFirstPass(this);
  if (pagesObserver()) pagesObserver()(*this);
  return true;
}

// Pages come from the archive file rather than from an engine, so no bands are run; a file that
// cannot be read leaves m_generated false.
bool TppArchiveReader::GeneratePages() {
  m_printedPages = 0;
  m_generated = ppReadArchive(ArchiveFileName, m_pages, &m_lastError);
  return m_generated;
}

// The device reads the archive by itself, so the pages are not loaded here and those of an earlier
// run are dropped. Afterwards m_pages is empty and the report counts as not generated, even after
// a successful print.
bool TppArchiveReader::PrintPdf(TppPDFDevice& pdf) {
  m_pages.clear();
  m_generated = false;
  m_printedPages = 0;
  return RunDevice(pdf, [this, &pdf] { return pdf.PrintArchive(ArchiveFileName, &m_printedPages); });
}

// ---- texts of the layer

QString ppText(TppLanguage language, const char* key) {
  // The language's number picks the column, so the TppLanguage values have to run from 0 to 6 in
  // the order of the columns. A new row needs all seven texts, as a missing one would show as
  // empty.
  struct Row {
    const char* Key;
    const char* Text[7];  // English, French, German, Italian, Portuguese, Spanish, Dutch
  };
  static const Row rows[] = {
      {"NoData", {"No data.", "Aucune donnée.", "Keine Daten.", "Nessun dato.", "Sem dados.", "Sin datos.", "Geen gegevens."}},
      {"Preview", {"Print Preview", "Aperçu avant impression", "Druckvorschau", "Anteprima di stampa", "Pré-visualização",
                   "Vista preliminar", "Afdrukvoorbeeld"}},
      {"Print", {"Print", "Imprimer", "Drucken", "Stampa", "Imprimir", "Imprimir", "Afdrukken"}},
      {"Close", {"Close", "Fermer", "Schließen", "Chiudi", "Fechar", "Cerrar", "Sluiten"}},
      {"First", {"First page", "Première page", "Erste Seite", "Prima pagina", "Primeira página", "Primera página", "Eerste pagina"}},
      {"Prior", {"Previous page", "Page précédente", "Vorherige Seite", "Pagina precedente", "Página anterior",
                 "Página anterior", "Vorige pagina"}},
      {"Next", {"Next page", "Page suivante", "Nächste Seite", "Pagina successiva", "Página seguinte", "Página siguiente",
                "Volgende pagina"}},
      {"Last", {"Last page", "Dernière page", "Letzte Seite", "Ultima pagina", "Última página", "Última página", "Laatste pagina"}},
      {"WholePage", {"Whole page", "Page entière", "Ganze Seite", "Pagina intera", "Página inteira", "Página completa", "Hele pagina"}},
      {"PageOf", {"Page %1 of %2", "Page %1 sur %2", "Seite %1 von %2", "Pagina %1 di %2", "Página %1 de %2", "Página %1 de %2",
                  "Pagina %1 van %2"}},
      {"Printing", {"Printing...", "Impression...", "Drucken...", "Stampa...", "A imprimir...", "Imprimiendo...", "Afdrukken..."}},
      {"Cancel", {"Cancel", "Annuler", "Abbrechen", "Annulla", "Cancelar", "Cancelar", "Annuleren"}},
  };
  for (const Row& r : rows)
    if (qstrcmp(r.Key, key) == 0) return QString::fromUtf8(r.Text[int(language)]);
  // An unknown key is returned as the text itself, so a missing entry shows up on screen as its
  // key.
  return QString::fromLatin1(key);
}
