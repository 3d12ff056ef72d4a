/*
 * Turns a report and its data into finished pages. GenerateBody walks the records and passes
 * blocks to a sink: for the main report that is Place, while kept-together groups and sub-reports
 * put a gathering list in between. BandBlock builds a block with ppLayoutObjects, and Place alone
 * picks its page and column from m_y, m_columnTop and m_bodyBottom. Page headers and footers skip
 * Place and go straight to Put. Once the page limit sets m_stopped, no further body is placed. Run
 * numbers the pages last, when the size of every set is known.
 */
#include "platform/report/ppEngine.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "platform/report/ppText.h"

// Tracks in growth how far each printed bottom lies from its designed one. With offset 0, a
// component designed at 1000 with height 500, whose anchor grew by 200, starts at 1200; if it
// generates 800 it ends at 2000 instead of 1500, so it passes a growth of 500 on to those anchored
// to it.
ppLayoutResult ppLayoutObjects(TppGenerateContext& context, const QList<TppComponent*>& objects, int offset,
                               TppDrawCommandList& out, std::vector<ppPlacedSubReport>* subReports) {
  ppLayoutResult result;
  QList<TppComponent*> order;
  for (TppComponent* c : objects)
    if (!c->Region() || !objects.contains(c->Region())) order.append(c);  // a region lays out its own
  std::stable_sort(order.begin(), order.end(),
                   [](TppComponent* a, TppComponent* b) { return a->Bounds().top() < b->Bounds().top(); });
  QHash<TppComponent*, int> growth;  // new bottom minus designed bottom
  QSet<TppComponent*> busy;
  // Recursion puts an anchor first even when it is designed lower down. busy ends a circle of
  // anchors: the component met again returns without a growth, and the one asking takes a shift of
  // 0.
  std::function<void(TppComponent*)> place = [&](TppComponent* c) {
    if (growth.contains(c) || busy.contains(c)) return;
    busy.insert(c);
    TppComponent* anchor = c->ShiftRelativeTo();
    if (anchor && order.contains(anchor)) place(anchor);
    const int shift = anchor && growth.contains(anchor) ? growth.value(anchor) : 0;
    // Called before Bounds and Visible are read, so a handler can still change both; the sorting
    // order is already fixed.
    if (c->OnPrint) c->OnPrint(c);
    const QRect design = c->Bounds().translated(0, offset);
    result.DesignBottom = std::max(result.DesignBottom, design.top() + design.height());
    const int top = design.top() + shift;
    if (!c->Visible()) {
      // The whole designed height is given back, so components anchored to a hidden one move up by
      // it.
      growth.insert(c, shift - design.height());
      return;
    }
    if (auto sub = dynamic_cast<TppSubReport*>(c)) {
      if (subReports) subReports->push_back({sub, top});
      growth.insert(c, shift - design.height());
      return;
    }
    const int height = c->Generate(context, top, out);
    growth.insert(c, top + height - (design.top() + design.height()));
    result.Bottom = std::max(result.Bottom, top + height);
  };
  for (TppComponent* c : order) place(c);
  return result;
}

TppEngine::TppEngine(TppCustomReport& report) : m_report(report) {
  m_context.Report = &report;
  m_context.PrintDateTime = report.PrintDateTime.isValid() ? report.PrintDateTime : QDateTime::currentDateTime();
}

// The result can be empty: without data and without a matching NoDataBehaviors flag no page is
// started. The pages are moved out at the end, so an engine serves one run.
TppPageList TppEngine::Run() {
  if (m_report.BeforePrint) m_report.BeforePrint(&m_report);
  for (TppComponent* c : m_report.AllComponents()) c->ReportStart();
  if (m_report.OnStartFirstPass) m_report.OnStartFirstPass(&m_report);
  GenerateBody(m_report, 0, [this](TppBlock&& b) { Place(std::move(b)); }, true);
  if (m_page) FinishPage();

  // Page numbers within their sets, then the page-number texts.
  const int n = int(m_pages.size());
  // i is the first page of a set, j the first page after it. Five pages with set starts at 0 and 3
  // become 1 to 3 of 3, then 1 to 2 of 2, while AbsolutePageNo runs from 1 to 5.
  for (int i = 0; i < n;) {
    int j = i + 1;
    while (j < n && !m_setStart[j]) ++j;
    for (int k = i; k < j; ++k) {
      TppPage& page = *m_pages[k];
      page.AbsolutePageNo = k + 1;
      page.PageNo = k - i + 1;
      page.PageCount = j - i;
      for (auto& cmd : page.Commands)
        if (auto t = dynamic_cast<TppDrawText*>(cmd.get()); t && t->Kind != TppPageNumberKind::pkNone)
          t->Lines = QStringList{ppPageNumberText(t->Kind, page.PageNo, page.PageCount, m_report.PageNumberTexts)};
    }
    i = j;
  }
  return std::move(m_pages);
}

// Runs a main or child report. m_context is restored on every way out, because a child runs in the
// middle of its parent's body.
void TppEngine::GenerateBody(TppCustomReport& r, int xOffset, const TppBlockSink& sink, bool isMain) {
  TppGenerateContext saved = m_context;
  m_context.Report = &r;
  TppDataPipeline* pipeline = r.DataPipeline;
  if (pipeline) {
    pipeline->Open();
    pipeline->First();
  }
  const bool noData = pipeline && pipeline->Eof();
  if (noData && isMain) {
    if (!(r.NoDataBehaviors & (ndBlankPage | ndMessageOnPage | ndBlankReport))) {
      if (pipeline) pipeline->Close();
      m_context = saved;
      return;
    }
    // ndBlankReport keeps the page header and footer; the other two flags alone give a page
    // without them. EnsurePage makes the page even if no block follows.
    m_bandsSuppressed = !(r.NoDataBehaviors & ndBlankReport);
    EnsurePage();
  }
  if (!noData || (r.NoDataBehaviors & ndBlankReport)) BandBlock(r.TitleBand(), xOffset, sink);
  if (noData && (r.NoDataBehaviors & ndMessageOnPage)) {
    TppBlock message;
    auto text = std::make_unique<TppDrawText>();
    text->Font.Size = 12;
    text->Alignment = TppTextAlignment::taCenter;
    text->Lines = {r.NoDataMessage.isEmpty() ? ppText(r.Language, "NoData") : r.NoDataMessage};
    text->LineHeight = ppLineHeight(text->Font);
    const int width = r.PrinterSetup.PaperSize().width() - r.PrinterSetup.MarginLeft - r.PrinterSetup.MarginRight;
    text->Rect = QRect(0, 0, width, text->LineHeight);
    message.Height = text->LineHeight * 2;
    message.Commands.push_back(std::move(text));
    message.XOffset = xOffset;
    sink(std::move(message));
  }

  if (!noData) {
    QList<TppDBCalc*> calcs;
    for (TppBand* b : r.Bands())
      for (TppComponent* c : b->Objects())
        if (auto calc = dynamic_cast<TppDBCalc*>(c)) calcs.append(calc);
    auto calcPipeline = [&](TppDBCalc* c) { return c->DataPipeline ? c->DataPipeline : r.DataPipeline; };
    const auto& groups = r.Groups();
    const int n = int(groups.size());
    auto breakValue = [&](int g) {
      TppDataPipeline* p = groups[g]->DataPipeline ? groups[g]->DataPipeline : pipeline;
      return p ? p->GetFieldValue(groups[g]->BreakName) : QVariant();
    };
    // A kept-together group is gathered from its header to its footer, then placed behind a
    // marker that moves it to a fresh page (or column) when it fits there but not here.
    std::vector<TppBlock> kept;
    // Index of the group being gathered, -1 for none. The outermost KeepTogether group wins, and
    // groups inside it are gathered along with it.
    int keptLevel = -1;
    const TppBlockSink bodySink = [&](TppBlock&& b) {
      if (keptLevel >= 0) kept.push_back(std::move(b));
      else sink(std::move(b));
    };
    auto flushKept = [&] {
      TppBlock marker;
      marker.KeepTotal = 0;
      for (const TppBlock& b : kept) marker.KeepTotal += b.Height;
      if (!kept.empty()) {
        // The first block's breaks move to the marker, so Place carries them out before it tests
        // the room left.
        std::swap(marker.NewPage, kept.front().NewPage);
        std::swap(marker.ResetPageNo, kept.front().ResetPageNo);
        std::swap(marker.NewColumn, kept.front().NewColumn);
      }
      marker.XOffset = xOffset;
      keptLevel = -1;
      sink(std::move(marker));
      for (TppBlock& b : kept) sink(std::move(b));
      kept.clear();
    };
    std::vector<QVariant> last(n);
    int from = 0;
    bool first = true;
    while (!m_stopped) {
      // With three groups counted from 0 and a change in group 1, the footers of 2 and 1 have just
      // closed the old values, and this loop prints the headers of 1 and 2.
      for (int g = from; g < n; ++g) {
        last[g] = breakValue(g);
        if (keptLevel < 0 && groups[g]->KeepTogether) keptLevel = g;
        TppBlock flags;
        flags.NewPage = groups[g]->NewPage && !first;
        flags.ResetPageNo = groups[g]->ResetPageNo;
        flags.NewColumn = groups[g]->NewColumn && !first;
        if (!BandBlock(groups[g]->HeaderBand(), xOffset, bodySink, std::move(flags))) {
          // A header that does not print still owes its breaks, so an empty block carries them.
          // They are worked out again because flags was moved away.
          TppBlock marker;
          marker.NewPage = groups[g]->NewPage && !first;
          marker.ResetPageNo = groups[g]->ResetPageNo;
          marker.NewColumn = groups[g]->NewColumn && !first;
          marker.XOffset = xOffset;
          bodySink(std::move(marker));
        }
      }
      for (TppDBCalc* c : calcs)
        if (calcPipeline(c) == pipeline) c->Accumulate();
      BandBlock(r.DetailBand(), xOffset, bodySink);
      if (!pipeline) break;
      pipeline->Next();
      const bool eof = pipeline->Eof();
      // The outermost group that ended: 0 at the end of the data, which closes them all, and n
      // when none did.
      int changed = eof ? 0 : n;
      for (int g = 0; !eof && g < n; ++g)
        if (breakValue(g) != last[g]) {
          changed = g;
          break;
        }
      if (changed < n) {
        pipeline->Prior();  // footers read the group's last record
        for (int g = n - 1; g >= changed; --g) {
          BandBlock(groups[g]->FooterBand(), xOffset, bodySink);
          // Reset comes after the group's footer, which still needs the total.
          for (TppDBCalc* c : calcs)
            if (c->ResetGroup == groups[g].get()) c->Reset();
          if (g == keptLevel) flushKept();
        }
        pipeline->Next();
      }
      if (eof) break;
      from = changed;
      first = false;
    }
    if (!kept.empty()) flushKept();
  }
  if (!m_stopped && (!noData || (r.NoDataBehaviors & ndBlankReport))) BandBlock(r.SummaryBand(), xOffset, sink);
  if (pipeline) pipeline->Close();
  m_context = saved;
}

// Returns true when a block carrying the flags went to the sink. On false nothing was sent, and a
// caller with flags must deliver them itself.
bool TppEngine::BandBlock(TppBand* band, int xOffset, const TppBlockSink& sink, TppBlock flags) {
  if (m_stopped) return false;
  if (band->Objects().isEmpty() && band->HeightMicrons == 0 && !band->BeforePrint) return false;
  if (band->BeforePrint) band->BeforePrint(band);
  if (!band->Visible) return false;
  TppBlock block = std::move(flags);
  block.XOffset = xOffset;
  std::vector<ppPlacedSubReport> subs;
  const ppLayoutResult r = ppLayoutObjects(m_context, band->Objects(), 0, block.Commands, &subs);
  if (band->PrintHeight == TppPrintHeight::phStatic || r.DesignBottom < 0) {
    block.Height = band->HeightMicrons;
  } else {
    // The designed space below the lowest component is kept. A band of 10000 with a designed
    // bottom at 8000 has a gap of 2000: printed down to 11000 it becomes 13000 high, and with all
    // components hidden 2000.
    const int gap = std::max(0, band->HeightMicrons - r.DesignBottom);
    block.Height = std::max(0, r.Bottom) + gap;
  }
  // Paint in the band's z-order, whatever order the layout took.
  QHash<const TppComponent*, int> z;
  for (int i = 0; i < band->Objects().size(); ++i) z.insert(band->Objects()[i], i);
  std::stable_sort(block.Commands.begin(), block.Commands.end(), [&](const auto& a, const auto& b) {
    return z.value(a->Component.data(), -1) < z.value(b->Component.data(), -1);
  });
  // The band's own block goes first, so sub-reports follow below the whole band; their Top only
  // settles the order among them.
  sink(std::move(block));
  std::stable_sort(subs.begin(), subs.end(), [](const auto& a, const auto& b) { return a.Top < b.Top; });
  for (const ppPlacedSubReport& s : subs) SubReport(s.SubReport, xOffset + s.SubReport->Bounds().left(), sink);
  if (band->AfterPrint) band->AfterPrint(band);
  return true;
}

void TppEngine::SubReport(TppSubReport* sub, int xOffset, const TppBlockSink& sink) {
  TppChildReport* child = sub->ChildReport();
  for (TppComponent* c : child->AllComponents()) c->ReportStart();
  if (child->OnStartFirstPass) child->OnStartFirstPass(child);
  if (!sub->KeepTogether) {
    GenerateBody(*child, xOffset, sink, false);
    return;
  }
  // Gathered first, because the marker ahead of the blocks needs their total height.
  std::vector<TppBlock> blocks;
  GenerateBody(*child, xOffset, [&](TppBlock&& b) { blocks.push_back(std::move(b)); }, false);
  TppBlock marker;
  marker.KeepTotal = 0;
  for (const TppBlock& b : blocks) marker.KeepTotal += b.Height;
  sink(std::move(marker));
  for (TppBlock& b : blocks) sink(std::move(b));
}

// Explicit positions count from the paper's edge, computed ones from the left margin. On paper
// 210000 wide with margins of 10000, three columns are 63333 wide and the last starts at 136666.
int TppEngine::ColumnX() const {
  const TppPrinterSetup& ps = m_report.PrinterSetup;
  if (m_report.Columns <= 1) return ps.MarginLeft;
  if (m_column < m_report.ColumnPositions.size()) return m_report.ColumnPositions[m_column];
  const int width = m_report.ColumnWidth > 0 ? m_report.ColumnWidth
                                             : (ps.PaperSize().width() - ps.MarginLeft - ps.MarginRight) / m_report.Columns;
  return ps.MarginLeft + m_column * width;
}

void TppEngine::EnsurePage() {
  if (!m_page && !m_stopped) StartPage();
}

// The page counters and m_bodyBottom are set before OnStartPage and the header band run. The
// header uses Put, as Place could ask for another page from inside this one; m_columnTop is taken
// below it.
void TppEngine::StartPage() {
  const TppPrinterSetup& ps = m_report.PrinterSetup;
  auto page = std::make_shared<TppPage>();
  const QSize paper = ps.PaperSize();
  page->PaperWidth = paper.width();
  page->PaperHeight = paper.height();
  page->Landscape = ps.Orientation == QPageLayout::Landscape;
  page->PaperName = ps.PaperName;
  m_pages.push_back(page);
  m_setStart.push_back(m_pages.size() == 1 || m_pendingReset);
  m_pendingReset = false;
  m_page = page.get();
  m_report.m_absolutePageNo = int(m_pages.size());
  m_report.m_pageNo = m_setStart.back() ? 1 : m_report.m_pageNo + 1;
  m_column = 0;
  m_y = ps.MarginTop;
  const TppBand* footer = m_report.FooterBand();
  m_bodyBottom = paper.height() - ps.MarginBottom - (m_bandsSuppressed ? 0 : footer->HeightMicrons);
  if (m_report.OnStartPage) m_report.OnStartPage(&m_report);
  if (!m_bandsSuppressed)
    BandBlock(m_report.HeaderBand(), 0, [this](TppBlock&& b) {
      Put(b, m_y);
      m_y += b.Height;
    });
  m_columnTop = m_y;
}

void TppEngine::FinishPage() {
  if (!m_bandsSuppressed) {
    const TppPrinterSetup& ps = m_report.PrinterSetup;
    const int bottom = m_page->PaperHeight - ps.MarginBottom;
    const bool stopped = m_stopped;
    // BandBlock prints nothing while m_stopped is set, and Put adds the current column's x, so
    // both are set aside for the footer.
    m_stopped = false;
    const int savedColumn = m_column;
    m_column = 0;
    BandBlock(m_report.FooterBand(), 0, [&](TppBlock&& b) { Put(b, bottom - b.Height); });
    m_column = savedColumn;
    m_stopped = stopped;
  }
  if (m_report.OnEndPage) m_report.OnEndPage(&m_report);
  m_page = nullptr;
}

// With PageLimit 3 the third page still gets its footer and no fourth is started. m_page is then
// null, so callers must test m_stopped before placing anything.
void TppEngine::NewPage() {
  FinishPage();
  if (m_report.PageLimit > 0 && int(m_pages.size()) >= m_report.PageLimit) {
    m_stopped = true;
    return;
  }
  StartPage();
}

void TppEngine::NextColumnOrPage() {
  if (m_column + 1 < std::max(1, m_report.Columns)) {
    ++m_column;
    m_y = m_columnTop;
  } else {
    NewPage();
  }
}

// Leaves the block without commands but with its Height, which Place still adds to m_y.
void TppEngine::Put(TppBlock& block, int y) {
  const int x = ColumnX() + block.XOffset;
  for (auto& cmd : block.Commands) {
    cmd->Rect.translate(x, y);
    m_page->Add(std::move(cmd));
  }
  block.Commands.clear();
}

void TppEngine::Place(TppBlock&& block) {
  if (m_stopped) return;
  EnsurePage();
  if (m_stopped) return;
  const bool pageHasBody = m_y > m_columnTop || m_column > 0;
  if (block.NewPage && pageHasBody) {
    // Must be set before NewPage, because StartPage uses it up.
    if (block.ResetPageNo) m_pendingReset = true;
    NewPage();
    if (m_stopped) return;
  } else if (block.ResetPageNo && !pageHasBody) {
    m_setStart.back() = true;
  } else if (block.ResetPageNo) {
    m_pendingReset = true;
  }
  if (block.NewColumn && ColumnHasBody()) {
    NextColumnOrPage();
    if (m_stopped) return;
  }
  if (block.KeepTotal >= 0) {
    // Moves only when that helps. In a column from 20000 to 280000 with m_y at 200000, a total of
    // 100000 moves on, while one of 300000 fits no column and starts here.
    if (block.KeepTotal > m_bodyBottom - m_y && block.KeepTotal <= m_bodyBottom - m_columnTop && ColumnHasBody())
      NextColumnOrPage();
    return;
  }
  while (!m_stopped) {
    const int avail = m_bodyBottom - m_y;
    if (block.Height <= avail) {
      Put(block, m_y);
      m_y += block.Height;
      return;
    }
    if (ColumnHasBody()) {
      NextColumnOrPage();
      continue;
    }
    // Taller than an empty column: split at a line boundary of the texts crossing the edge.
    int cut = avail;
    // A cut raised for one text can run through another, so passes repeat until none moves it.
    // With the cut at 2500, a text at 1000 with lines of 400 has room for three, giving 2200; a
    // text with one line pulls the cut up to its top.
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& cmd : block.Commands) {
        auto t = dynamic_cast<TppDrawText*>(cmd.get());
        const QRect& r = cmd->Rect;
        if (!t || r.top() >= cut || r.top() + r.height() <= cut) continue;
        const int lh = t->LineHeight;
        const int lines = lh > 0 ? (cut - r.top()) / lh : 0;
        const int boundary = lines >= 1 && t->Lines.size() > 1 ? r.top() + lines * lh : r.top();
        if (boundary < cut && boundary > 0) {
          cut = boundary;
          moved = true;
        }
      }
    }
    // At least one unit is taken, so the remainder shrinks on every turn.
    if (cut <= 0) cut = std::max(avail, 1);
    // The remainder gets no break flags, so the breaks are not carried out twice.
    TppBlock rest;
    rest.XOffset = block.XOffset;
    rest.Height = block.Height - cut;
    TppDrawCommandList here;
    for (auto& cmd : block.Commands) {
      const QRect r = cmd->Rect;
      auto t = dynamic_cast<TppDrawText*>(cmd.get());
      if (r.top() >= cut) {
        cmd->Rect.translate(0, -cut);
        rest.Commands.push_back(std::move(cmd));
      } else if (t && r.top() + r.height() > cut && t->LineHeight > 0 && (cut - r.top()) % t->LineHeight == 0) {
        // A memo's lines continue on the next page.
        const int keep = (cut - r.top()) / t->LineHeight;
        auto tail = std::make_unique<TppDrawText>(*t);
        tail->Lines = t->Lines.mid(keep);
        tail->Rect = QRect(r.left(), 0, r.width(), r.top() + r.height() - cut);
        t->Lines = t->Lines.mid(0, keep);
        t->Rect.setHeight(cut - r.top());
        rest.Commands.push_back(std::move(tail));
        here.push_back(std::move(cmd));
      } else if (r.top() + r.height() > cut && !dynamic_cast<TppDrawText*>(cmd.get())) {
        // Frames and pictures crossing the edge continue on the next page.
        auto tail = cmd->Clone();
        tail->Rect = QRect(r.left(), 0, r.width(), r.top() + r.height() - cut);
        cmd->Rect.setHeight(cut - r.top());
        rest.Commands.push_back(std::move(tail));
        here.push_back(std::move(cmd));
      } else {
        // What ends above the cut stays whole, and so does a text that the cut does not meet at a
        // line boundary.
        here.push_back(std::move(cmd));
      }
    }
    block.Commands = std::move(here);
    Put(block, m_y);
    m_y += cut;
    block = std::move(rest);
    NextColumnOrPage();
  }
}
