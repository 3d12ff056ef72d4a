// Components beyond plain texts: custom components and their PDF renderers, rich text,
// pictures from blob fields, regions, kept-together groups, and pipelines over datasets
// with filters and master/detail links.
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtMath>

#include <gtest/gtest.h>

#include "platform/report/ppArchive.h"
#include "platform/report/ppDevices.h"
#include "platform/report/ppText.h"
#include "tests/support/ReportFixture.h"

using namespace reporttest;

namespace {

// A command drawn one way on screen and replaced by a picture in PDF output, like the DIP switch.
class TppDrawTestSwitch : public TppDrawCommandOf<TppDrawTestSwitch> {
 public:
  // Written to the archive as the class name, and the key under which the factory and the PDF
  // renderer are registered below.
  QString ClassName() const override { return QStringLiteral("TppDrawTestSwitch"); }
  void WriteProperties(TppPropWriter& w) const override {
    TppDrawCommand::WriteProperties(w);
    w.Integer("Position", Position);
  }
  bool ReadProperty(const QString& n, const TppPropValue& v) override {
    // Stores the value and reports the property as taken; the rest, such as the rectangle, is left
    // to the base class.
    if (n == QLatin1String("Position")) return Position = v.Int, true;
    return TppDrawCommand::ReadProperty(n, v);
  }
  // The rectangle is kept in micrometres, and the context maps it to the pixels of the device
  // being drawn on.
  void Draw(QPainter& p, const TppDrawContext& c) const override { p.fillRect(c.Map(Rect), Qt::black); }
  // Takes the concrete type, so no cast is needed here; the class passes itself to its base
  // template as the parameter. A new property must be added here as well as in WriteProperties and
  // ReadProperty.
  bool SameProperties(const TppDrawTestSwitch& o) const { return o.Position == Position; }
  int Position = 0;
};

class TestSwitch : public TppCustomComponent {
 public:
  using TppCustomComponent::TppCustomComponent;
  std::unique_ptr<TppDrawCommand> CreateDrawCommand() override { return std::make_unique<TppDrawTestSwitch>(); }
  // The cast holds because CreateDrawCommand makes just this type. The counter rises before it is
  // stored, so the first printed copy gets Position 1 and the second 2.
  void FillDrawCommand(TppDrawCommand& cmd, TppGenerateContext&) override {
    static_cast<TppDrawTestSwitch&>(cmd).Position = ++Printed;
  }
  int Printed = 0;
};

// The size of 8 x 4 pixels matters to the AutoSize test, which computes the printed size from it.
QByteArray Png(QColor color) {
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return bytes;
}

}  // namespace

TEST(ReportComponents, CustomComponentWithItsOwnPdfRenderer) {
  int rendered = 0;
  // The first function creates an empty command when an archive is read; the second takes over the
  // drawing in PDF output. It builds a temporary image over the command's rectangle, so the page
  // itself keeps the switch and not the picture.
  TppRegistry::RegisterCommand(
      QStringLiteral("TppDrawTestSwitch"), [] { return std::make_unique<TppDrawTestSwitch>(); },
      [&](const TppDrawCommand& cmd, QPainter& p, const TppDrawContext& c) {
        ++rendered;
        TppDrawImage image;
        image.Rect = cmd.Rect;
        image.Data = Png(Qt::red);
        image.Stretch = true;
        // The running number gives each drawn picture a name of its own.
        image.Name = QStringLiteral("ppTestSwitch%1").arg(rendered);
        image.Draw(p, c);
      });
  TppReport r;
  TppJITPipeline rows;
  // This pipeline has no dataset behind it; it is told its record count on opening, so the detail
  // band prints twice.
  rows.OnOpenDataSet = [](TppJITPipeline* p) { p->SetRecordCount(2); };
  r.DataPipeline = &rows;
  r.DetailBand()->SetHeight(10);
  // With the margins of 12.7 mm (48 pixels at 96 dpi), the first switch of 20 x 8 mm covers about
  // pixels 48 to 123 across and 48 to 78 down, so the pixel read below at (60, 60) lies inside it.
  auto* sw = Add<TestSwitch>(r.DetailBand(), "ppTestSwitch", 0, 0, 20, 8);
  ASSERT_TRUE(r.GeneratePages());
  const TppPage& page = *r.Pages()[0];
  ASSERT_EQ(page.Commands.size(), 2u);
  // The second command holds 2, so the component filled one command for each record, in order.
  EXPECT_EQ(static_cast<const TppDrawTestSwitch&>(*page.Commands[1]).Position, 2);
  // A command points back to the component that made it.
  EXPECT_EQ(page.Commands[0]->Component, sw);
  // Screen draws black; PDF goes through the renderer.
  EXPECT_EQ(ppRenderPage(page, 96).pixelColor(QPoint(60, 60)), QColor(Qt::black));
  QTemporaryDir dir;
  TppPDFDevice pdf;
  pdf.FileName = dir.filePath(QStringLiteral("switch.pdf"));
  ASSERT_TRUE(pdf.Print(r.Pages()));
  // Once for each of the two commands. The screen rendering above added nothing, as it uses Draw.
  EXPECT_EQ(rendered, 2);
  // Archived and read back through the registry.
  std::unique_ptr<TppPage> back = ppReadPageData(ppWritePageData(page));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(page));
}

TEST(ReportComponents, RichTextBecomesOneTextPerFragment) {
  TppReport r;
  r.DetailBand()->SetHeight(10);
  // The band must be able to grow, or the stretched rich text would not fit in its 10 mm.
  r.DetailBand()->PrintHeight = TppPrintHeight::phDynamic;
  auto* rich = Add<TppRichText>(r.DetailBand(), "ppRichText_Doc", 0, 0, 100, 5);
  rich->RichText = QStringLiteral("<p>Plain <b>bold</b> and <span style='color:#ff0000'>red</span>.</p><p>Second paragraph.</p>");
  rich->Stretch = true;
  // The label stands at 6 mm and the rich text ends at 5 mm, so a gap of 1 mm lies between them;
  // shifting must keep that gap as the rich text grows.
  auto* after = AddLabel(r.DetailBand(), "ppLabel_After", "AFTER", 0, 6);
  after->SetShiftRelativeTo(rich);
  ASSERT_TRUE(r.GeneratePages());
  const TppPage& page = *r.Pages()[0];
  const TppDrawText* bold = FindText(page, QStringLiteral("bold"));
  const TppDrawText* red = FindText(page, QStringLiteral("red"));
  const TppDrawText* second = FindText(page, QStringLiteral("Second paragraph."));
  // FindText gives a null pointer when nothing matches, so this must hold before the fragments are
  // used.
  ASSERT_TRUE(bold && red && second);
  EXPECT_TRUE(bold->Font.Bold);
  EXPECT_EQ(red->Font.Color, QColor(255, 0, 0));
  // Fragments of one line follow each other from left to right and share a top, while the second
  // paragraph starts lower.
  EXPECT_GT(bold->Rect.left(), FindText(page, QStringLiteral("Plain"))->Rect.left());
  EXPECT_EQ(bold->Rect.top(), red->Rect.top());
  EXPECT_GT(second->Rect.top(), bold->Rect.top());
  // The rich text ends with its last line, and the label follows after the designed gap of 1 mm,
  // here 1000 micrometres.
  EXPECT_EQ(FindText(page, QStringLiteral("AFTER"))->Rect.top(), second->Rect.top() + second->Rect.height() + 1000);
}

TEST(ReportComponents, RichTextDrawsTableCellsAndPictures) {
  TppReport r;
  r.DetailBand()->SetHeight(10);
  r.DetailBand()->PrintHeight = TppPrintHeight::phDynamic;
  auto* rich = Add<TppRichText>(r.DetailBand(), "ppRichText_Doc", 0, 0, 150, 5);
  // The picture travels inside the HTML as base64, so no file is needed. The percent sign in
  // width="100%" is followed by a quote and not by a digit, so arg() leaves it alone and replaces
  // just %1.
  rich->RichText = QStringLiteral(
                       "<p>Before</p><p><img src=\"data:image/png;base64,%1\" width=\"96\" height=\"48\" /></p>"
                       "<table border=\"1\" cellpadding=\"3\" width=\"100%\"><tr><th style=\"background-color:#dce9f2;\">A</th>"
                       "<th style=\"background-color:#dce9f2;\">B</th></tr><tr><td>one</td><td>two</td></tr></table>")
                       .arg(QString::fromLatin1(Png(Qt::green).toBase64()));
  rich->Stretch = true;
  ASSERT_TRUE(r.GeneratePages());
  const TppPage& page = *r.Pages()[0];
  QList<const TppDrawShape*> cells;
  const TppDrawImage* picture = nullptr;
  // The shapes are collected in the order of the page, which the checks below rely on: cells 0 and
  // 1 are the header, 2 and 3 the row under it.
  for (const auto& c : page.Commands) {
    if (auto s = dynamic_cast<const TppDrawShape*>(c.get())) cells << s;
    if (auto i = dynamic_cast<const TppDrawImage*>(c.get())) picture = i;
  }
  // The picture at its size (96 x 48 screen pixels) between the paragraph and the table.
  ASSERT_TRUE(picture);
  // 96 pixels at 96 dpi are one inch, 25400 micrometres, and 48 are half of it. The tolerance of
  // 300 allows for rounding in the layout.
  EXPECT_NEAR(picture->Rect.width(), 25400, 300);
  EXPECT_NEAR(picture->Rect.height(), 12700, 300);
  EXPECT_GT(picture->Rect.top(), FindText(page, QStringLiteral("Before"))->Rect.top());
  // One frame per cell, the header's filled, each around its text.
  ASSERT_EQ(cells.size(), 4);
  EXPECT_FALSE(cells[0]->BrushClear);
  EXPECT_EQ(cells[0]->BrushColor, QColor(0xdc, 0xe9, 0xf2));
  EXPECT_TRUE(cells[3]->BrushClear);
  const TppDrawText* two = FindText(page, QStringLiteral("two"));
  ASSERT_TRUE(two);
  // The point is taken 0.1 mm inside the text's corner, so that a text touching its frame does not
  // fail on the edge.
  EXPECT_TRUE(cells[3]->Rect.contains(two->Rect.topLeft() + QPoint(100, 100)));
  EXPECT_GT(cells[2]->Rect.top(), picture->Rect.bottom());
  // Neighbouring frames may overlap by the width of their borders, but by less than 1 mm.
  EXPECT_LT(cells[2]->Rect.right(), cells[3]->Rect.left() + 1000);
}

TEST(ReportComponents, PicturesFromBlobFieldsAndAutoSize) {
  TMemTable t;
  t.FieldDefs().Add("ID", ftInteger);
  t.FieldDefs().Add("PICTURE", ftBlob);
  t.CreateTable();
  for (int i = 1; i <= 2; ++i) {
    t.Append();
    t.FieldByName("ID")->SetAsInteger(i);
    // Just the first record gets a picture; the second keeps its blob empty.
    if (i == 1) t.FieldByName("PICTURE")->SetAsVariant(Png(Qt::green));
    t.Post();
  }
  TDataSource source;
  source.SetDataSet(&t);
  TppDBPipeline pipeline;
  pipeline.SetDataSource(&source);
  TppReport r;
  r.DataPipeline = &pipeline;
  r.DetailBand()->SetHeight(20);
  auto* image = Add<TppImage>(r.DetailBand(), "ppImage_Picture", 0, 0, 30, 15);
  // Written in lower case while the field is PICTURE: the field must be found whatever the case.
  image->DataField = QStringLiteral("picture");
  // The designed 30 x 15 mm give way to the picture's natural size: 8 pixels / 3780 per metre =
  // 2116 micrometres, and 4 pixels make 1058.
  image->AutoSize = true;
  ASSERT_TRUE(r.GeneratePages());
  const TppPage& page = *r.Pages()[0];
  ASSERT_EQ(page.Commands.size(), 1u) << "the empty blob prints nothing";
  // 8 x 4 pixels at the PNG's 3,780 dots a metre.
  EXPECT_EQ(page.Commands[0]->Rect.size(), QSize(2116, 1058));
  EXPECT_EQ(static_cast<const TppDrawImage&>(*page.Commands[0]).Name, QStringLiteral("ppImage_Picture"));
  TppImage bad;
  // Bytes that are no picture are reported by the return value.
  EXPECT_FALSE(bad.LoadPicture("not a picture"));
}

TEST(ReportComponents, RegionHidesAndMovesItsComponents) {
  for (bool visible : {true, false}) {
    // A new report for each pass, as printing with a hidden region moves and hides components.
    TppReport r;
    r.DetailBand()->SetHeight(30);
    r.DetailBand()->PrintHeight = TppPrintHeight::phDynamic;
    auto* region = Add<TppRegion>(r.DetailBand(), "ppRegion_Legend", 0, 0, 100, 10);
    region->PenWidth = 300;
    region->Stretch = true;
    auto* memo = Add<TppMemo>(r.DetailBand(), "ppMemo_Legend", 2, 2, 90, 5);
    // The memo stays in the band and keeps its band coordinates, but now belongs to the region: it
    // grows the region and vanishes with it.
    memo->SetRegion(region);
    memo->Stretch = true;
    memo->Lines = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    auto* after = AddLabel(r.DetailBand(), "ppLabel_After", "AFTER", 0, 12);
    after->SetShiftRelativeTo(region);
    // The handler touches the region alone; that the memo disappears too is what the test is
    // after.
    region->OnPrint = [visible](TppComponent* c) { c->SetVisible(visible); };
    ASSERT_TRUE(r.GeneratePages());
    const TppPage& page = *r.Pages()[0];
    EXPECT_EQ(FindText(page, QStringLiteral("one")) != nullptr, visible);
    const int lines = 3 * ppLineHeight(memo->Font);
    // Visible: the top margin, the memo's 2 mm offset, its three lines, the 3 mm the region has
    // below the memo (10 - 2 - 5), and the 2 mm between region and label (12 - 10). Hidden: the
    // region takes no height, so the label moves up to the margin plus that same gap of 2 mm.
    const int expectedTop = visible ? 12700 + 2000 + lines + 3000 + 2000 : 12700 + 2000;
    EXPECT_EQ(FindText(page, QStringLiteral("AFTER"))->Rect.top(), expectedTop) << visible;
  }
}

TEST(ReportComponents, KeptTogetherGroupStartsAFreshPageWhenItFits) {
  // 30 records in groups of 10 give G01 to G03.
  auto table = MakeRecords(30, 10);
  TDataSource source;
  source.SetDataSet(table.get());
  TppDBPipeline pipeline;
  pipeline.SetDataSource(&source);
  TppReport r;
  r.DataPipeline = &pipeline;
  // The title uses up most of the first page: 297 mm of paper less two margins of 12.7 mm leave
  // 271.6 mm, of which 200 go to the title.
  r.TitleBand()->SetHeight(200);
  AddLabel(r.TitleBand(), "ppLabel_Filler", "FILLER", 0, 0);
  TppGroup* g = r.AddGroup(QStringLiteral("GRP"));
  g->KeepTogether = true;
  g->HeaderBand()->SetHeight(8);
  AddDBText(g->HeaderBand(), "ppDBText_Group", "GRP", 0, 0);
  // A group is its header of 8 mm plus ten details of 6 mm, so 68 mm.
  r.DetailBand()->SetHeight(6);
  AddDBText(r.DetailBand(), "ppDBText_ID", "ID", 0, 0);
  ASSERT_TRUE(r.GeneratePages());
  // Each group takes 68 mm: 71.6 mm are left under the title for G01; G02 moves to page 2.
  const TppPageList& pages = r.Pages();
  // Two pages, not three: the groups G02 and G03 need 136 mm together and share the second page,
  // so keeping a group together does not give it a page of its own.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(FindText(*pages[0], QStringLiteral("G01")), nullptr);
  EXPECT_EQ(FindText(*pages[0], QStringLiteral("G02")), nullptr);
  EXPECT_NE(FindText(*pages[1], QStringLiteral("G02")), nullptr);
  EXPECT_NE(FindText(*pages[1], QStringLiteral("G03")), nullptr);
}

TEST(ReportComponents, DBPipelineFollowsFiltersAndMasterDetail) {
  auto master = MakeRecords(3, 1);  // groups G01..G03
  auto detail = MakeRecords(9, 3);
  // Record 5 belongs to G02, so that group must come out as 4 and 6: the filter and the link to
  // the master have to work at the same time.
  detail->SetFilter(QStringLiteral("ID <> 5"));
  detail->SetFiltered(true);
  TDataSource masterSource, detailSource;
  masterSource.SetDataSet(master.get());
  detailSource.SetDataSet(detail.get());
  // The detail table is ordered by the linking field, and both field lists are set before the
  // master source connects them. From then on the detail shows the records whose GRP equals that
  // of the master's current record.
  detail->SetIndexFieldNames(QStringLiteral("GRP"));
  detail->SetMasterFields(QStringLiteral("GRP"));
  detail->SetDetailFields(QStringLiteral("GRP"));
  detail->SetMasterSource(&masterSource);
  TppDBPipeline masterPipeline, detailPipeline;
  masterPipeline.SetDataSource(&masterSource);
  detailPipeline.SetDataSource(&detailSource);
  TppReport r;
  r.DataPipeline = &masterPipeline;
  r.DetailBand()->SetHeight(6);
  AddDBText(r.DetailBand(), "ppDBText_Master", "GRP", 0, 0);
  // The subreport starts at 6 mm, right under the master's text, and is 10 mm in from the left
  // margin.
  auto* sub = Add<TppSubReport>(r.DetailBand(), "ppSubReport_Detail", 10, 6, 100, 1);
  // The child report walks its own pipeline, once through for each master record; the link decides
  // which records it meets.
  sub->ChildReport()->DataPipeline = &detailPipeline;
  sub->ChildReport()->DetailBand()->SetHeight(5);
  AddDBText(sub->ChildReport()->DetailBand(), "ppDBText_Detail", "ID", 0, 0);
  ASSERT_TRUE(r.GeneratePages());
  // The order proves the nesting: each group's name is followed at once by its own details.
  EXPECT_EQ(Texts(*r.Pages()[0]), (QStringList{"G01", "1", "2", "3", "G02", "4", "6", "G03", "7", "8", "9"}));
  // The child's positions count from the subreport's left edge: the margin of 12.7 mm plus 10 mm.
  EXPECT_EQ(FindText(*r.Pages()[0], QStringLiteral("4"))->Rect.left(), 12700 + 10000);
}

// A painted picture: painted on the screen's raster and straight onto a PDF page (as vectors,
// no picture in the file), archived as its painting recorded, which reads back as an equal page
// and draws as vectors again: on a PDF page no picture, on the screen the same pixels.
TEST(ReportComponents, PaintedPictureOnScreenPdfAndArchive) {
  // Counts how often the source's painting function runs; the checks below follow it through each
  // kind of output.
  int painted = 0;
  auto picture = std::make_shared<TppPaintedPicture>(QSize(40, 20), [&painted](QPainter& p) {
    ++painted;
    p.fillRect(QRect(0, 0, 20, 20), Qt::black);  // the left half
    p.setPen(QPen(Qt::black, 0.5));
    p.drawLine(QPointF(30, 2), QPointF(30, 18));  // a hairline, sharp only when drawn as a line
  });
  TppReport r;
  r.DetailBand()->SetHeight(30);
  // The image of 40 x 20 mm has the shape of the picture of 40 x 20 pixels, so a picture pixel
  // measures 1 mm, about 3.8 pixels on a 96 dpi screen.
  auto* image = Add<TppImage>(r.DetailBand(), "ppImage_Painted", 0, 0, 40, 20);
  image->Stretch = true;
  image->SetPicture(picture);
  ASSERT_TRUE(r.GeneratePages());
  const TppPage& page = *r.Pages()[0];
  ASSERT_EQ(page.Commands.size(), 1u);
  EXPECT_EQ(painted, 0);  // nothing painted until drawn

  const QImage screen = ppRenderPage(page, 96);
  EXPECT_EQ(painted, 1);
  const QPointF origin = TppDrawContext{TppDeviceKind::dkScreen, 96, QPointF(), false}.Map(page.Commands[0]->Rect).topLeft();
  // 40 screen pixels from the left are about 10.6 mm, within the black half that ends at 20 mm.
  // 110 pixels are about 29.1 mm, in the white part and still short of the hairline at 30 mm.
  EXPECT_EQ(screen.pixelColor((origin + QPointF(40, 20)).toPoint()), QColor(Qt::black));
  EXPECT_EQ(screen.pixelColor((origin + QPointF(110, 20)).toPoint()), QColor(Qt::white));
  ppRenderPage(page, 96);
  EXPECT_EQ(painted, 1);  // its raster is made once

  QTemporaryDir dir;
  // A file that cannot be opened gives false too, so a missing PDF never passes for one without
  // pictures.
  const auto noPicture = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && !f.readAll().contains("/Subtype /Image");
  };
  TppPDFDevice pdf;
  pdf.FileName = dir.filePath(QStringLiteral("painted.pdf"));
  ASSERT_TRUE(pdf.Print(r.Pages()));
  // The PDF does not reuse the screen's raster: the function paints again, straight onto the page,
  // which keeps the lines as vectors.
  EXPECT_EQ(painted, 2);
  EXPECT_TRUE(noPicture(pdf.FileName));

  // Asked for as data, the picture is a raster of its own pixel size, not of the 40 mm it is
  // printed at. This and the archiving below add one painting between them.
  const QImage png = QImage::fromData(image->PictureData());
  EXPECT_EQ(png.size(), QSize(40, 20));
  // Archived, its painting is recorded once; read back, it keeps its natural size and draws the
  // same, painting nothing of the source again.
  const QByteArray archived = ppWritePageData(page);
  EXPECT_EQ(painted, 3);
  // The second writing gives the same bytes without painting, so the recording is kept after the
  // first.
  EXPECT_EQ(ppWritePageData(page), archived);
  EXPECT_EQ(painted, 3);
  std::unique_ptr<TppPage> back = ppReadPageData(archived);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(page));
  const auto* read = dynamic_cast<const TppDrawImage*>(back->Commands[0].get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Rect, page.Commands[0]->Rect);
  EXPECT_EQ(read->Format, ppRecordingFormat);
  const auto* original = dynamic_cast<const TppDrawImage*>(page.Commands[0].get());
  // A recording rounds its measures, so the natural sizes may differ by up to 10 micrometres.
  EXPECT_NEAR(read->NaturalSizeMicrons().width(), original->NaturalSizeMicrons().width(), 10);
  EXPECT_NEAR(read->NaturalSizeMicrons().height(), original->NaturalSizeMicrons().height(), 10);
  const QImage replayed = ppRenderPage(*back, 96);
  EXPECT_EQ(replayed.pixelColor((origin + QPointF(40, 20)).toPoint()), QColor(Qt::black));
  EXPECT_EQ(replayed.pixelColor((origin + QPointF(110, 20)).toPoint()), QColor(Qt::white));
  // Drawing the archived page replays the recording and does not reach the function of the source.
  EXPECT_EQ(painted, 3);
  // At a printer's resolution the thin line keeps its width, a quarter of a picture's pixel (a
  // picture of its pixels would spread it over a whole one, grey).
  const QImage fine = ppRenderPage(*back, 600);
  const QRectF box = TppDrawContext{TppDeviceKind::dkScreen, 600, QPointF(), false}.Map(page.Commands[0]->Rect);
  // 40 mm at 600 dpi are about 945 pixels, so a picture pixel is about 23.6 wide and the pen of
  // 0.5 about 11.8.
  const double pixel = box.width() / 40;
  // The middle of the height lies well within the line, which runs from 2 to 18 of the picture's
  // 20 pixels.
  const QPoint hair = QPointF(box.left() + 30 * pixel, box.center().y()).toPoint();
  int dark = 0;
  // Looks one picture pixel to either side of the line and counts what is darker than mid grey, so
  // about 12 dark pixels are expected.
  for (int x = hair.x() - int(pixel); x <= hair.x() + int(pixel); ++x) dark += qGray(fine.pixel(x, hair.y())) < 128;
  EXPECT_NEAR(dark, pixel / 2, 2) << "the line's width in pixels of 600 dpi";
  TppPDFDevice again;
  again.FileName = dir.filePath(QStringLiteral("replayed.pdf"));
  // The page is handed over here, so neither back nor read, which points into it, may be used
  // afterwards.
  ASSERT_TRUE(again.Print({std::shared_ptr<TppPage>(std::move(back))}));
  EXPECT_TRUE(noPicture(again.FileName));
  EXPECT_EQ(painted, 3);
}

// A left-aligned line drawn at its baseline must land exactly where the rectangle form of
// drawText puts it, at any fraction of a pixel, in any font; lines that need the rectangle form
// (other alignments, underlines, tabs, characters beyond Latin-1) are drawn by it anyway.
TEST(ReportComponents, TextLinesDrawWhereTheirRectangleLayoutPutsThem) {
  struct Case {
    const char* name;
    QString line;
    double size;
    bool bold;
    bool italic;
    TppTextAlignment alignment;
    bool underline;
  };
  const Case cases[] = {
      {"plain", QStringLiteral("The outdoor unit stands on the roof terrace."), 10, false, false,
       TppTextAlignment::taLeftJustify, false},
      {"leading spaces, Latin-1", QStringLiteral("  Größe: 12,5 m² · café"), 8, false, false,
       TppTextAlignment::taLeftJustify, false},
      {"bold italic", QStringLiteral("Heat pump 7.5 kW"), 14, true, true, TppTextAlignment::taLeftJustify, false},
      {"underlined", QStringLiteral("Underlined title"), 12, false, false, TppTextAlignment::taLeftJustify, true},
      {"right aligned", QStringLiteral("123.50"), 10, false, false, TppTextAlignment::taRightJustify, false},
      {"tab and Greek", QStringLiteral("Ω\tphase"), 10, false, false, TppTextAlignment::taLeftJustify, false},
  };
  for (const Case& tc : cases) {
    // At 96 dpi few positions fall on whole pixels, so rounding differences show most; 600 dpi
    // stands for a printer's resolution.
    for (const double dpi : {96.0, 600.0}) {
      for (const int top : {0, 1234, 9999}) {  // micrometres: whole and fractional pixels
        SCOPED_TRACE(testing::Message() << tc.name << " at " << dpi << " dpi, top " << top);
        TppDrawText text;
        text.Font.Size = tc.size;
        text.Font.Bold = tc.bold;
        text.Font.Italic = tc.italic;
        text.Font.Underline = tc.underline;
        text.Alignment = tc.alignment;
        // The line is given twice because the second one checks the step from line to line: 4321
        // micrometres are about 16.3 pixels at 96 dpi, so it starts at another fraction of a pixel
        // than the first.
        text.Lines = {tc.line, tc.line};
        text.LineHeight = 4321;
        text.Rect = QRect(3333, top, 90000, 2 * text.LineHeight);
        TppDrawContext c;
        c.Kind = TppDeviceKind::dkPDF;  // no narrowing of lines to their measure
        c.Dpi = dpi;
        // Rounded up so that the canvas holds everything: the text reaches at most 9999 + 8642 =
        // 18641 of its 20000 micrometres in height and 93333 of 100000 in width.
        const QSize size(qCeil(c.Px(100000)), qCeil(c.Px(20000)));
        auto canvas = [&] {
          QImage image(size, QImage::Format_RGB32);
          // Fonts are sized in points, and Qt turns these into pixels by the image's resolution.
          // Without it the letters would not match the positions, which the context computes from
          // the dpi: 96 dpi are 3780 dots a metre.
          const int dpm = qRound(dpi / 0.0254);
          image.setDotsPerMeterX(dpm);
          image.setDotsPerMeterY(dpm);
          image.fill(Qt::white);
          return image;
        };
        QImage drawn = canvas(), expected = canvas();
        {
          // The inner block ends the painter before the image is compared.
          QPainter p(&drawn);
          text.Draw(p, c);
        }
        {
          QPainter p(&expected);
          // From here on the reference is drawn by Qt alone, with the same font, colour and mapped
          // rectangle.
          p.setFont(text.Font.ToQFont());
          p.setPen(text.Font.Color);
          const QRectF r = c.Map(text.Rect);
          // Kept as a fraction: rounded to whole pixels, the second line would drift from where
          // Draw puts it.
          const double lh = c.Px(text.LineHeight);
          const Qt::Alignment h =
              tc.alignment == TppTextAlignment::taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
          for (int i = 0; i < text.Lines.size(); ++i)
            p.drawText(QRectF(r.x(), r.y() + i * lh, r.width(), lh),
                       int(h | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine), text.Lines[i]);
        }
        // Compares the pixels exactly, so a difference in antialiasing alone already fails.
        EXPECT_EQ(drawn, expected);
      }
    }
  }
}

// An SVG picture ends at its box, as a raster one does: what its drawing holds past its view box
// (the rest of a drawing cut into pieces) never shows around it, whatever room its rectangle has.
TEST(ReportComponents, AnSvgPictureShowsNothingPastItsViewBox) {
  // The black rectangle runs from -80 to 180 across and from -40 to 90 down, past the view box of
  // 100 x 50 on all four sides.
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">"
      "<rect x=\"-80\" y=\"-40\" width=\"260\" height=\"130\" fill=\"black\"/></svg>";
  TppPage page;
  page.PaperWidth = 100000;
  page.PaperHeight = 100000;
  auto image = std::make_unique<TppDrawImage>();
  image->Format = QStringLiteral("SVG");
  image->Data = svg;
  image->Stretch = image->MaintainAspectRatio = image->Center = true;
  image->Rect = QRect(10000, 10000, 80000, 80000);  // wider and higher than the picture's 2:1
  // Asked for before the image is moved into the page, since the pointer is empty after that. The
  // 2:1 picture, centred in a square of 80 mm, takes 80 x 40 mm and leaves 20 mm free above and
  // below, where spilled drawing would show.
  const QRectF target = image->TargetRect(image->NaturalSizeMicrons());
  page.Add(std::move(image));
  const QImage shown = ppRenderPage(page, 100);
  // Turns micrometres into pixels at 100 dpi, which must be the resolution given to ppRenderPage
  // above.
  const auto px = [](double microns) { return microns * 100 / 25400; };
  int inside = 0, outside = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const bool inked = qGray(shown.pixel(x, y)) < 128;
      // The box is widened by one pixel on each side, so that an edge falling within a pixel does
      // not count as ink outside. Pixels are judged by their centres, hence the 0.5.
      const bool within = QRectF(px(target.x()) - 1, px(target.y()) - 1, px(target.width()) + 2, px(target.height()) + 2)
                              .contains(QPointF(x + 0.5, y + 0.5));
      (within ? inside : outside) += inked;
    }
  // Without this check a picture that was not drawn at all would pass, as it leaves no ink outside
  // either.
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}
