/*
 * Paints the backgrounds of pages and pop-ups from named pictures. PaintBackground chooses frames,
 * bands, tabs and panels by frame kind, style and variant; Draw gives a nine-piece element its
 * area and paints it, and each element or picture drawn is added to a list of parts that goes back
 * to the caller. That list is also working state: TitleOn numbers the title bands by counting
 * those already in it. Drawing order matters, as later parts cover earlier ones. The elements
 * belong to one shared manager and keep only the area of their last drawing.
 */
#include "app/ui/uSkinManager.h"

#include <algorithm>

#include "app/ui/uForm_Resource.h"

#include <QBitmap>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

// A Paint callback takes over the whole drawing, and the stored picture is then ignored. Otherwise
// a stale picture is renewed through Redraw just before it is shown, in the same paint event.
void TImage::paintEvent(QPaintEvent*) {
  if (Paint) {
    QPainter painter(this);
    Paint(painter);
    return;
  }
  if (stale_ && Redraw) {
    // Cleared first, so that a paint event arising while Redraw runs does not call it again.
    stale_ = false;
    Redraw();
  }
  if (Picture.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, Picture);
}

namespace {
// A missing piece measures 0, so its neighbours reach to the edge of the area in its place.
int W(const QPixmap* p) { return p ? p->width() : 0; }
int H(const QPixmap* p) { return p ? p->height() : 0; }
// Right and bottom are exclusive: 10 to 50 is 40 pixels wide. An empty or reversed span draws
// nothing, which the callers rely on when pieces leave no room between them.
void Stretch(QPainter& painter, const QPixmap* p, int left, int top, int right, int bottom) {
  if (p && right > left && bottom > top) painter.drawPixmap(QRect(left, top, right - left, bottom - top), *p);
}
}  // namespace

// The picture is looked up when the piece is first used, not when it is named. Clearing the name
// makes the lookup happen once, even if it found nothing.
TSkinPiece::operator const QPixmap*() const {
  if (!name_.isEmpty()) {
    picture_ = FormResource()->Picture(name_);
    name_.clear();
  }
  return picture_;
}

int T9Image::TopRowHeight() const { return qMax(H(TopLeft), qMax(H(TopMiddle), H(TopRight))); }

// Corners keep their size, edges stretch along their side and the centre stretches both ways. All
// positions come from the area set beforehand with SetArea.
void T9Image::Paint(QPainter& painter, const TSkinContext& context) const {
  const int x = AreaLeft, y = AreaTop, w = AreaWidth, h = AreaHeight;
  // Without a bottom piece the element can still reserve height for one, and the sides and centre
  // end above that space.
  const int blH = BottomLeft ? H(BottomLeft) : BottomLeftHeight;
  const int bmH = BottomMiddle ? H(BottomMiddle) : BottomMiddleHeight;
  const int brH = BottomRight ? H(BottomRight) : BottomRightHeight;
  if (TopLeft) {
    // A top corner too tall for the room above the bottom corner is squeezed into it. In an area
    // 100 high with a bottom corner of 50, a top corner of 60 is drawn 50 high. The right corner
    // and the top middle follow the same rule.
    if (BottomLeft && H(TopLeft) >= h - blH) Stretch(painter, TopLeft, x, y, x + W(TopLeft), y + h - blH);
    else painter.drawPixmap(x, y, *TopLeft);
  }
  if (TopRight) {
    const int left = x + w - W(TopRight);
    if (BottomRight && H(TopRight) >= h - brH) Stretch(painter, TopRight, left, y, x + w, y + h - brH);
    else painter.drawPixmap(left, y, *TopRight);
  }
  if (TopMiddle) {
    const int bottom = BottomMiddle && H(TopMiddle) >= h - bmH ? y + h - bmH : y + H(TopMiddle);
    Stretch(painter, TopMiddle, x + W(TopLeft), y, x + w - W(TopRight), bottom);
  }
  if (MiddleLeft) {
    const int top = y + H(TopLeft), bottom = y + h - blH;
    if (TabMode && context.CurrentSectionButton) {
      // Leave the selected section's button out so the tab opens towards it.
      const QRect b = *context.CurrentSectionButton;
      // The side is drawn in two lengths, above and below the button: a side from 100 to 500 with
      // a button at 200, 30 high, gives 100 to 200 and 230 to 500. The limits keep both within the
      // side, so a button wholly above or below it leaves the side unbroken.
      Stretch(painter, MiddleLeft, x, top, x + W(MiddleLeft), qMin(bottom, b.top()));
      Stretch(painter, MiddleLeft, x, qMax(top, b.top() + b.height()), x + W(MiddleLeft), bottom);
    } else {
      Stretch(painter, MiddleLeft, x, top, x + W(MiddleLeft), bottom);
    }
  }
  if (MiddleRight) Stretch(painter, MiddleRight, x + w - W(MiddleRight), y + H(TopRight), x + w, y + h - brH);
  if (MiddleMiddle)
    Stretch(painter, MiddleMiddle, x + W(MiddleLeft), y + H(TopMiddle), x + w - W(MiddleRight), y + h - bmH);
  if (BottomLeft) painter.drawPixmap(x, y + h - H(BottomLeft), *BottomLeft);
  if (BottomRight) painter.drawPixmap(x + w - W(BottomRight), y + h - H(BottomRight), *BottomRight);
  if (BottomMiddle)
    Stretch(painter, BottomMiddle, x + W(BottomLeft), y + h - H(BottomMiddle), x + w - W(BottomRight), y + h);
}

namespace {
// Names the pieces as prefix plus position, such as "ImageTab" + "TopLeft". An empty list means
// all nine; a position left out stays without a picture. The two arrays must keep the same order,
// since they are paired by index.
void Pieces(T9Image& e, const QString& prefix, const QStringList& which) {
  const QString names[9] = {"TopLeft",    "TopMiddle", "TopRight",   "MiddleLeft", "MiddleMiddle",
                            "MiddleRight", "BottomLeft", "BottomMiddle", "BottomRight"};
  TSkinPiece* targets[9] = {&e.TopLeft,    &e.TopMiddle,  &e.TopRight,     &e.MiddleLeft, &e.MiddleMiddle,
                            &e.MiddleRight, &e.BottomLeft, &e.BottomMiddle, &e.BottomRight};
  for (int i = 0; i < 9; ++i)
    if (which.isEmpty() || which.contains(names[i])) targets[i]->SetName(prefix + names[i]);
}
// Fills a single row of the nine pieces, for bands that have no sides or centre. The bottom row is
// anchored to the lower edge of the area, the top row to the upper one.
void Row(T9Image& e, const QString& left, const QString& middle, const QString& right, bool bottom = false) {
  (bottom ? e.BottomLeft : e.TopLeft).SetName(left);
  (bottom ? e.BottomMiddle : e.TopMiddle).SetName(middle);
  (bottom ? e.BottomRight : e.TopRight).SetName(right);
}
}  // namespace

TSkinManager::TSkinManager() {
  Pieces(OuterFrame, "ImageFrameOuter",
         {"TopLeft", "TopMiddle", "TopRight", "MiddleLeft", "MiddleRight", "BottomLeft", "BottomMiddle", "BottomRight"});
  Pieces(InnerFrame, "ImageFrameInner", {"TopLeft", "TopMiddle", "TopRight", "MiddleLeft", "MiddleMiddle", "MiddleRight"});
  // This frame has no bottom pieces, so its sides and centre stop 126 pixels above the end of its
  // area. In a window 743 high the area runs from 20 to 723, and they end at 597.
  InnerFrame.BottomLeftHeight = InnerFrame.BottomMiddleHeight = InnerFrame.BottomRightHeight = 126;
  Row(TopBand, "ImageTopBandLeft", "ImageTopBandMiddle", "ImageTopBandRight");
  Row(TopTitle, "ImageTopTitleLeft", "ImageTopTitleMiddle", "ImageTopTitleRight");
  Pieces(TabFrame, "ImageTab",
         {"TopLeft", "TopMiddle", "TopRight", "MiddleLeft", "MiddleRight", "BottomLeft", "BottomMiddle", "BottomRight"});
  // Only in this mode does the left side leave a gap at the selected section's button.
  TabFrame.TabMode = true;
  Row(TitleBand, "ImageTitleLeft", "ImageTitleMiddle", "ImageTitleRight");
  Pieces(Panel, "ImagePanel", {});
  Pieces(TechnoFrame, "ImageFrameTechno", {});
  Row(BottomIconBar, "ImageBottomIconBar_TopLeft", "ImageBottomIconBar_TopMiddle", "ImageBottomIconBar_TopRight");
  Row(PopupTitleBand, "ImagePopupBandTitleLeft", "ImagePopupBandTitleMiddle", "ImagePopupBandTitleRight");
  Pieces(PopupFrame, "ImageFramePopup", {});
  Row(PopupBottomBand, "ImagePopupBandBottomLeft", "ImagePopupBandBottomMiddle", "ImagePopupBandBottomRight", true);
}

// Made at the first call and never deleted, so the pointer stays valid until the program has
// ended.
TSkinManager* SkinManager() {
  static TSkinManager* manager = new TSkinManager;
  return manager;
}

void TSkinManager::Draw(QPainter& p, T9Image& element, const QString& name, const QRect& area,
                        const TSkinContext& context, std::vector<TSkinPart>& parts) {
  // This changes the shared element, so its area must be set anew for each drawing; Panel, for
  // one, is drawn several times on one page.
  element.SetArea(area.left(), area.top(), area.width(), area.height());
  element.Paint(p, context);
  parts.push_back({name, area});
}

void TSkinManager::DrawPicture(QPainter& p, const QString& name, QPoint at, std::vector<TSkinPart>& parts) {
  const QPixmap* picture = FormResource()->Picture(name);
  // A missing picture is not added to the parts either, so the list names only pictures that were
  // drawn.
  if (!picture) return;
  p.drawPixmap(at, *picture);
  parts.push_back({name, QRect(at, picture->size())});
}

namespace {
// The band lies 12 pixels inside the panel on the left, top and right; dy moves it further down
// for a second or third title on the same panel.
QRect TitleBandOn(const QRect& panel, int dy, int height) {
  return QRect(panel.left() + 12, panel.top() + 12 + dy, panel.width() - 24, height);
}
// The step pages' tabs: narrow beside the logo, wide to the window's right edge.
QRect NarrowTab(int windowHeight) { return QRect(197, 60, 550, windowHeight - 209); }
QRect Inset(const QRect& tab) { return tab.adjusted(8, 8, -8, -8); }
}  // namespace

// Draws the next title band, or only records its place when its bit in HiddenTitleBands is set.
void TSkinManager::TitleOn(QPainter& p, const QRect& panel, int dy, const TSkinContext& context,
                           std::vector<TSkinPart>& parts) {
  const QRect band = TitleBandOn(panel, dy, TitleBand.TopRowHeight());
  // Hidden bands count too, so hiding one does not renumber those after it: with the mask 2 the
  // second band is hidden, and the third still has index 2.
  const auto index = std::count_if(parts.begin(), parts.end(), [](const TSkinPart& part) {
    return part.Name == u"TitleBand" || part.Name == u"HiddenTitleBand";
  });
  // The limit comes before the shift, because shifting a 32-bit value by 32 or more is undefined.
  // Bands past the 32nd are drawn whatever the mask says.
  if (index < 32 && (context.HiddenTitleBands & (1u << index))) {
    parts.push_back({QStringLiteral("HiddenTitleBand"), band});
    return;
  }
  Draw(p, TitleBand, "TitleBand", band, context, parts);
}

// Uses the same helpers as the painting, so the result matches the bands of variants 2 to 4 for
// the same dy. The tab at (197, 60), 550 wide, gives a panel at (205, 68), 534 wide, and for dy 0
// a band at (217, 80), 510 wide.
QRect NarrowTabTitleBand(int dy) {
  // The band's top and left do not depend on the window's height.
  return TitleBandOn(Inset(NarrowTab(743)), dy, SkinManager()->TitleBand.TopRowHeight());
}

// Only the weight and the text colour change; the label keeps its font family, size and other
// colours.
void StyleAsBandTitle(QLabel* label) {
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

std::vector<TSkinPart> TSkinManager::PaintBackground(TImage* image, int style, int variant, int frameKind,
                                                     const TSkinContext& context) {
  if (!image) return {};
  // At least one pixel each way, since a painter cannot be opened on an empty pixmap.
  const QSize size(qMax(image->width(), 1), qMax(image->height(), 1));
  // Drawn over the picture in place when it has the size already: a new one would be made
  // while the old is still held.
  if (image->Picture.size() != size) {
    image->Picture = QPixmap();
    image->Picture = QPixmap(size);
  }
  QPainter p(&image->Picture);
  std::vector<TSkinPart> parts = PaintBackground(p, image->size(), style, variant, frameKind, context);
  // The painter must let go of the pixmap before paintEvent draws from it.
  p.end();
  image->update();
  return parts;
}

// Paints in layers: black ground, frames, pictures chosen by style, then tabs and panels chosen by
// variant. A frame kind of 1 to 3 paints a pop-up instead and ignores style and variant.
std::vector<TSkinPart> TSkinManager::PaintBackground(QPainter& p, QSize size, int style, int variant, int frameKind,
                                                     const TSkinContext& context) {
  std::vector<TSkinPart> parts;
  const int w = size.width(), h = size.height();
  // The picture may be reused from an earlier painting, so this also wipes what it showed; frames
  // without a centre piece leave the black visible.
  p.fillRect(QRect(0, 0, qMax(w, 1), qMax(h, 1)), Qt::black);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const TForm_Resource* r = FormResource();
  auto pic = [r](const char* name) { return r->Picture(QString::fromLatin1(name)); };

  // All three kinds get the pop-up frame. Kind 1 adds the title and bottom bands, kind 3 the
  // logos, and kind 2 nothing more.
  if (frameKind >= 1 && frameKind <= 3) {
    Draw(p, PopupFrame, "PopupFrame", QRect(0, 0, w, h), context, parts);
    if (frameKind == 1) {
      Draw(p, PopupTitleBand, "PopupTitleBand", QRect(0, 0, w, PopupTitleBand.TopRowHeight()), context, parts);
      // This row was filled as a bottom row, so TopRowHeight would give 0 for it.
      const int bandHeight = qMax(H(PopupBottomBand.BottomLeft), H(PopupBottomBand.BottomMiddle));
      Draw(p, PopupBottomBand, "PopupBottomBand", QRect(4, h - 5 - bandHeight, w - 8, bandHeight), context, parts);
    } else if (frameKind == 3) {
      DrawPicture(p, "ImageLogo_Business", QPoint(20, 10), parts);
      if (const QPixmap* firm = pic("ImageLogo_Firm"))
        DrawPicture(p, "ImageLogo_Firm", QPoint(w - 10 - firm->width(), h - 18 - firm->height()), parts);
      if (const QPixmap* maker = pic("ImageLogo_Maker"))
        DrawPicture(p, "ImageLogo_Maker", QPoint(20, h - 20 - maker->height()), parts);
    }
    return parts;
  }

  Draw(p, OuterFrame, "OuterFrame", QRect(0, 0, w, h), context, parts);
  Draw(p, InnerFrame, "InnerFrame", QRect(21, 20, w - 42, h - 40), context, parts);
  // Read for every style, because variant 10 starts its panel below this height even under style
  // 2, which draws no top band.
  const int topBandHeight = H(TopBand.TopLeft);
  if (style >= 5 && style <= 7) {
    Draw(p, TopBand, "TopBand", QRect(21, 20, w - 42, topBandHeight), context, parts);
    // The width is that of the text alone, so the two end pieces are added to it. Without a width
    // no title is drawn.
    if (context.TopTitleTextWidth)
      Draw(p, TopTitle, "TopTitle",
           QRect(context.TopTitleLeft, 25, *context.TopTitleTextWidth + W(TopTitle.TopLeft) + W(TopTitle.TopRight), H(TopTitle.TopLeft)),
           context, parts);
  }
  const int outerRight = W(OuterFrame.MiddleRight), outerBottom = H(OuterFrame.BottomMiddle);
  const QPixmap* bandBR = pic("ImageBand_BR");
  const char* characters = style >= 2 && style <= 5 ? "ImageCharacters1" : style == 6 ? "ImageCharacters2" : nullptr;
  if (characters) {
    // The lower edge of the figure falls on bandLine, the top of the band drawn next, so the two
    // meet without a gap.
    if (const QPixmap* c = pic(characters))
      DrawPicture(p, characters, QPoint(w - c->width() - outerRight + 8, h - c->height() - H(bandBR) - outerBottom + 11),
                  parts);
  }
  // Worked out even when the band's picture is missing, as variants 10 and 11 place the icon bar
  // on this line.
  const int bandLine = h + 11 - H(bandBR) - outerBottom;
  if (bandBR) DrawPicture(p, "ImageBand_BR", QPoint(w - bandBR->width() - outerRight + 8, bandLine), parts);
  if (style == 3) DrawPicture(p, "ImageWelcome", QPoint(88, 83), parts);
  if (style == 1) DrawPicture(p, "ImageLogo_Business", QPoint(270, 245), parts);
  // The logo only where the page's controls leave its place free: whole, or not at all.
  if (style == 2 || style == 4 || style == 5 || style == 6)
    if (const QPixmap* logo = pic("ImageLogo_Short")) {
      const QRect place(QPoint(w - logo->width() - 50, 80), logo->size());
      if (std::none_of(context.TakenAreas.begin(), context.TakenAreas.end(), [&place](const QRect& r) { return r.intersects(place); }))
        DrawPicture(p, "ImageLogo_Short", place.topLeft(), parts);
    }
  if (style >= 1 && style <= 6) DrawPicture(p, "ImageWire", QPoint(120, 125), parts);
  if (style == 3 && context.WelcomePageExists) DrawPicture(p, "ImageLokringInside", QPoint(w - 720, h - 300), parts);

  // Styles 1, 3 and 4 have no tabs or panels, so their variant has no effect.
  if (style == 2 || style == 5 || style == 6 || style == 7) {
    // Both tabs end 149 pixels above the window's bottom: at a height of 743 they run from 60 to
    // 594. The wide one ends 24 pixels before the right edge.
    const QRect narrow = NarrowTab(h), wide(197, 60, w - 221, h - 209);
    const QRect& lb = context.LastSectionButton;
    // Hangs 7 pixels below the last section button, 16 pixels narrower than it.
    const QRect techno(lb.left(), lb.top() + lb.height() + 7, lb.width() - 16, 80);
    auto tab = [&](const QRect& t) { Draw(p, TabFrame, "TabFrame", t, context, parts); };
    auto panel = [&](const QRect& a) { Draw(p, Panel, "Panel", a, context, parts); };
    auto inset = Inset;
    // Panels A and B side by side at the tab's top left, C below them to the tab's bottom.
    auto threePanels = [&](const QRect& t, int aw, int ah, bool titles) {
      const QRect a(t.left() + 8, t.top() + 8, aw, ah);
      // Takes the width that A leaves. On the narrow tab with A 323 wide, A starts at 205 and B at
      // 528, with 197 + 550 - 8 - 528 = 211 pixels.
      const QRect b(a.left() + a.width(), a.top(), t.left() + t.width() - 8 - (a.left() + a.width()), ah);
      const int cTop = a.top() + ah + 8;
      const QRect c(t.left() + 8, cTop, t.width() - 16, t.top() + t.height() - 8 - cTop);
      panel(a), panel(b), panel(c);
      if (titles) TitleOn(p, a, 0, context, parts), TitleOn(p, b, 0, context, parts);
    };
    switch (variant) {
      case 1: {
        // This variant has no tab, and its panel keeps its place and size whatever the window's
        // size.
        const QRect a(102, 100, 550, 400);
        panel(a);
        TitleOn(p, a, 0, context, parts);
        TitleOn(p, a, 172, context, parts);
        break;
      }
      case 2: case 3: case 4: {
        tab(narrow);
        const QRect a = inset(narrow);
        panel(a);
        TitleOn(p, a, 0, context, parts);
        // The offsets count from the first band, not from the band before: on a panel starting at
        // 68 the bands start at 80, 244 and 378.
        if (variant == 3) TitleOn(p, a, 164, context, parts), TitleOn(p, a, 164 + 134, context, parts);
        if (variant == 4) TitleOn(p, a, 199, context, parts);
        break;
      }
      case 5:
        Draw(p, TechnoFrame, "TechnoFrame", techno, context, parts);
        tab(wide);
        panel(inset(wide));
        break;
      case 6:
        tab(wide);
        threePanels(wide, 313, 290, false);
        break;
      case 7:
        Draw(p, TechnoFrame, "TechnoFrame", techno, context, parts);
        tab(narrow);
        threePanels(narrow, 323, 266, true);
        break;
      case 8: {
        tab(wide);
        // Two rows of three panels with fixed sizes. The rows start at 92 and 478 and the columns
        // end at 997, so they do not follow the window's size as the tab does.
        const int widths[3] = {266, 266, 260};
        for (int row = 0; row < 2; ++row) {
          int left = wide.left() + 8;
          const int top = row == 0 ? wide.top() + 32 : wide.top() + 32 + 362 + 24;
          for (int col = 0; col < 3; ++col) {
            const QRect a(left, top, widths[col], row == 0 ? 362 : 110);
            panel(a);
            TitleOn(p, a, 0, context, parts);
            left += widths[col];
          }
        }
        break;
      }
      case 9: {
        Draw(p, TechnoFrame, "TechnoFrame", techno, context, parts);
        tab(wide);
        const int widths[3] = {370, 200, 217};
        int left = wide.left() + 8;
        for (int col = 0; col < 3; ++col) {
          const QRect a(left, wide.top() + 8, widths[col], 155);
          panel(a);
          TitleOn(p, a, 0, context, parts);
          left += widths[col];
        }
        // The fourth panel starts 8 pixels below the row of three, at 60 + 8 + 155 + 8 = 231, and
        // takes the rest of the tab's height.
        const int dTop = wide.top() + 8 + 155 + 8;
        panel(QRect(wide.left() + 8, dTop, wide.width() - 16, wide.top() + wide.height() - 8 - dTop));
        break;
      }
      case 10: {
        Draw(p, BottomIconBar, "BottomIconBar", QRect(21, bandLine, w - 42, BottomIconBar.TopRowHeight()), context, parts);
        const int top = 20 + topBandHeight;
        // Fills the space between the top band and the icon bar, across the width of the inner
        // frame.
        panel(QRect(21, top, w - 42, bandLine - top));
        break;
      }
      case 11:
        tab(wide);
        Draw(p, BottomIconBar, "BottomIconBar", QRect(21, bandLine, w - 42, BottomIconBar.TopRowHeight()), context, parts);
        break;
      default:
        break;
    }
  }
  return parts;
}

namespace {
// The mask clips both what is shown and where the mouse is felt. It is computed from the size at
// the time of the call and does not follow a later resize, so it has to be set again then.
void RoundMask(QWidget* form, QRectF rect, int diameter) {
  QPainterPath path;
  path.addRoundedRect(rect, diameter / 2.0, diameter / 2.0);
  form->setMask(QRegion(path.toFillPolygon().toPolygon()));
}
}  // namespace

void SetRoundRegion(QWidget* form, int diameter) {
  RoundMask(form, QRectF(0, 0, form->width() + 1, form->height()), diameter);
}

// Starting at (1, 1) also cuts off the form's first row and first column of pixels.
void SetRoundRegionInset(QWidget* form, int diameter) {
  RoundMask(form, QRectF(1, 1, form->width() + 1, form->height()), diameter);
}

// moc's code for the classes of uSkinManager.h, compiled in this unit rather than a unit of its own.
#include "moc_uSkinManager.cpp"
