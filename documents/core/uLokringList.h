#pragma once
// The equipment list of press-fitted connection pieces: the recap rows of a revision's
// quantitative drawings counted into ten sections (tube pieces, joints, flare connectors at the
// units, stoppers, stabilisation inserts and the assembly-preparation bottles). No widgets: the
// connection-piece page shows, prints and exports the tables; the equipment list page asks
// whether there is anything to list.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QIODevice;
class TMemTable;

class TLokringList : public QObject {
 public:
  enum TSection { LoktubeYT, LoktubeYP, Loktube, Straight, Reducer, Flare, Without_Lokring, Stopper, Insert, Lokprep };
  static constexpr int SectionCount = 10;

  // The tables' lookup columns read the reference tables of DataModule_Reference as it is now.
  explicit TLokringList(QObject* owner = nullptr);

  // True when the revision has at least one recap row in a quantitative drawing. With fill the
  // ten tables are filled (sorted by size), without it only emptied. Database errors reach the
  // caller. The no-revision form takes the project module's current revision.
  bool BuildLokringList(bool fill);
  bool BuildLokringList(int revisionId, bool fill);

  // Counts one piece into a section when the code holds the keyword (and not the excluded
  // text), with its inserts and preparation volume; whether it applied.
  bool AddFitting(TSection section, const QString& keyword, const QString& code, const QString& excluded = QString());
  // Takes count inserts of the piece's diameter (column of its tube or connector row) off.
  void ReduceInserts(const QString& keyword, const QString& code, const QString& diameterColumn, int count);
  // The connector pieces of one unit connection of the given diameter (mm).
  void MatchConnector(double diameter);

  // The preparation bottles (ml) for a volume: 50 ml while at least 50 ml are left, then 15 ml
  // until nothing is.
  static QList<int> LokprepBottles(double volume);

  // The text export: every section in order, one line per row, the section's export columns
  // each followed by ";", lines ending in CR LF.
  void WriteExport(QIODevice* stream) const;

  static QString SectionTitle(TSection section);
  TMemTable* Table(TSection section) const { return m_tables[section]; }
  // The quantity counted so far for a code of a section (0 when absent); for tests and the book.
  int Quantity(TSection section, const QString& code) const;

  int RevisionId = 0;
  double LokprepVolume = 0;  // millilitres, summed during one build
  // A German user matches reducers to the German pipe sizes instead of adding flare connectors;
  // set by each build from the language and the company.
  bool GermanUser = false;

  TMemTable* kbmMemTable_LoktubeYT;
  TMemTable* kbmMemTable_LoktubeYP;
  TMemTable* kbmMemTable_Loktube;
  TMemTable* kbmMemTable_Straight;
  TMemTable* kbmMemTable_Reducer;
  TMemTable* kbmMemTable_Flare;
  TMemTable* kbmMemTable_Without_Lokring;
  TMemTable* kbmMemTable_Stopper;
  TMemTable* kbmMemTable_Insert;
  TMemTable* kbmMemTable_Lokprep;

 private:
  struct TCounted {
    QString Code;
    int Quantity = 0;
  };
  void defineTables();
  void clear();
  void fillTables();
  void addInsert(double diameter, int count);
  double sizeOf(TSection section, const QString& code, bool outlet) const;
  void addUnitConnections();
  TMemTable* m_tables[SectionCount];
  QList<TCounted> m_counts[SectionCount];
};
