#pragma once
// Lays a report out into pages in one pass: bands become blocks of commands that flow down
// the page (and its columns), move to the next page when they do not fit and split when
// taller than a page; page-number texts are filled in once the pages are counted.

#include <functional>

#include "platform/report/ppReport.h"

struct ppPlacedSubReport {
  TppSubReport* SubReport;
  int Top;
};

struct ppLayoutResult {
  int Bottom = -1;        // lowest edge of the visible components (band coordinates), -1: none
  int DesignBottom = -1;  // lowest designed edge of all components
};

// Lays out components on one level (a band or a region): OnPrint decides visibility, hidden
// components take no room, and components shifted relative to another move by its growth.
// Sub-reports are collected with their place instead of drawn.
ppLayoutResult ppLayoutObjects(TppGenerateContext& context, const QList<TppComponent*>& objects, int offset,
                               TppDrawCommandList& out, std::vector<ppPlacedSubReport>* subReports);

struct TppBlock {
  int Height = 0;
  TppDrawCommandList Commands;  // x from the band origin, y from the block top
  int XOffset = 0;
  bool NewPage = false;
  bool ResetPageNo = false;
  bool NewColumn = false;
  int KeepTotal = -1;  // a marker: the following blocks of this height stay together when they fit
};
using TppBlockSink = std::function<void(TppBlock&&)>;

class TppEngine {
 public:
  explicit TppEngine(TppCustomReport& report);
  TppPageList Run();

 private:
  void GenerateBody(TppCustomReport& r, int xOffset, const TppBlockSink& sink, bool isMain);
  bool BandBlock(TppBand* band, int xOffset, const TppBlockSink& sink, TppBlock flags = {});
  void SubReport(TppSubReport* sub, int xOffset, const TppBlockSink& sink);
  void Place(TppBlock&& block);
  void Put(TppBlock& block, int y);
  void EnsurePage();
  void StartPage();
  void FinishPage();
  void NewPage();
  void NextColumnOrPage();
  int ColumnX() const;
  bool ColumnHasBody() const { return m_y > m_columnTop; }

  TppCustomReport& m_report;
  TppGenerateContext m_context;
  TppPageList m_pages;
  std::vector<bool> m_setStart;
  TppPage* m_page = nullptr;
  int m_y = 0, m_columnTop = 0, m_bodyBottom = 0, m_column = 0;
  bool m_stopped = false;
  bool m_bandsSuppressed = false;
  bool m_pendingReset = false;
};
