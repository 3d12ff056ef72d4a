#pragma once
// The data of the revision book's run: its queries on the user database (the revision's
// groupings, whether its drawings have connection-piece recaps) and the contents list the run
// fills as it prints. No widgets: the book's run and its dialog read it.

#include <QList>
#include <QString>

// One grouping of the revision, as the producers need it.
struct TBookGrouping {
  int Id = 0;
  QString Name;
  QString OutdoorCode;
  int DrawingId = 0;         // its quantitative drawing; 0 when none
  bool PressFitted = false;  // that drawing uses the press-fitting system
  int LineCount = 0;
};

// One row of the contents: the title and the page on which its document starts.
struct TContentsEntry {
  QString Title;
  int Page = 0;
  int Group = 0;
  bool GroupTitle = false;
};

class TDataModule_Print_Revision {
 public:
  // The revision's groupings (those with a line in a room of its selection), by GR_ID; one
  // quantitative drawing each.
  static QList<TBookGrouping> LoadGroupings(int revisionId);
  // Whether a quantitative drawing of the revision has connection-piece recap rows.
  static bool HasConnectionRecaps(int revisionId);

  // A new run on the revision: its groupings read, the contents emptied.
  void Open(int revisionId);
  // The contents, one entry per document in the order printed.
  QList<TContentsEntry> Contents;
  QList<TBookGrouping> Groupings;
};
