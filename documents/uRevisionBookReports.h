#pragma once
// The revision book's own reports: the cover, the contents, a grouping's selection sheet and the
// title page of an appendix document. Each is made in code, owned by the given object, on A4.

#include <QList>
#include <QString>
#include <QStringList>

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
// The grouping's outdoor unit and its indoor-unit lines by room.
TppReport* NewSelectionReport(QObject* owner, const QString& title, const TBookGrouping& grouping);
// Whether the calculated grouping (a GROUPS row) has a connection rate outside the bounds of
// its outdoor unit, found by recalculating it over its stored unit; false when not calculated.
// maxRate, when given, takes the unit's maximum connection rate (0 when unknown).
bool SelectionRateWarning(TDataSet* group, double* maxRate = nullptr);
// One page: the lines in the middle and the page number at the foot.
TppReport* NewAppendixTitleReport(QObject* owner, const QStringList& lines, int pageNumber);
