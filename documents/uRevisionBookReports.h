#pragma once
// The revision book's own reports: the cover, the contents, a grouping's selection sheet and the
// title page of an appendix document. Each is made in code, owned by the given object, on A4.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QObject;
class TDataSet;
class TppReport;
struct TBookGrouping;
struct TContentsEntry;

// The texts of the cover, read from the user database.
struct TCoverTexts {
  QString Company, User, Address, City, Phone, Fax, EMail, Project, Revision, Version;
};
TCoverTexts ReadCoverTexts(int revisionId);

// The press-fitting system's logo shows when the revision has connection-piece recaps.
TppReport* NewCoverReport(QObject* owner, const TCoverTexts& texts, const QString& documentName, bool pressFitting);
// The rows are read when the report prints.
TppReport* NewContentsReport(QObject* owner, const QString& title, const QList<TContentsEntry>* entries);
// The grouping's outdoor unit (reference, dimensions, voltage, weight, corrected capacities,
// connection rates, available power), its design temperatures and correction factors, and its
// indoor-unit lines by room with their controls; the revision gives the central station.
TppReport* NewSelectionReport(QObject* owner, const QString& title, const TBookGrouping& grouping, int revisionId);
// What recalculating a calculated grouping (a GROUPS row) over its stored unit gives the sheet;
// Found is false when it is not calculated or the unit is not found again (figures 0 or null).
struct TSelectionFigures {
  bool Found = false;
  double MaxRate = 0, MinRate = 0;
  QVariant CoolingPipeFactor, HeatingPipeFactor, DefrostingFactor;
};
TSelectionFigures RecalculateSelection(TDataSet* group);
// Whether the grouping has a connection rate outside the bounds of its outdoor unit; a grouping
// not calculated has the bounds 0 and 0. maxRate, when given, takes the unit's maximum
// connection rate (0 when unknown).
bool SelectionRateWarning(TDataSet* group, double* maxRate = nullptr);
// One page: the lines in the middle and the page number at the foot.
TppReport* NewAppendixTitleReport(QObject* owner, const QStringList& lines, int pageNumber);
