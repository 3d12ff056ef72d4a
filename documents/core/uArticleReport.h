#pragma once
// The pieces the equipment-list reports are made of: one section per article kind (a title,
// column captions, one line per article and a "TOTAL" of its quantities), fed by a pipeline that
// answers from the current lines of an in-memory table, and the reports' header and footer.

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

#include "app/uReportLayout.h"

class TDataSet;
class TppBand;
class TppCustomReport;
class TppDataPipeline;
class TppJITPipeline;
class TppLabel;
class TppSubReport;
class QObject;

struct TArticleColumn {
  QString Caption;
  QString Field;
  double Width;  // millimetres
  bool WordWrap = false;
};

// A section of the report below the previous one in the band: its title, the column captions,
// one line per record of the pipeline, and a "TOTAL" of totalField when one is named. A section
// without lines prints nothing unless printWithoutData.
TppSubReport* AddArticleSection(TppBand* band, const QString& name, const QString& title, TppDataPipeline* pipeline,
                                const QList<TArticleColumn>& columns, const QString& totalField,
                                bool printWithoutData = false);

// The firm's report header with the title and footer (app/uReportLayout.h). Returns the
// grouping label, which shows groupText when it is not empty.
TppLabel* AddListHeaderAndFooter(TppCustomReport* report, const QString& title,
                                 std::function<QString()> groupText = {});

// A caller-fed pipeline over the current lines of a table: the record count when it opens, one
// line per record index; answer gives a field's value from the table standing on that line.
TppJITPipeline* NewTablePipeline(QObject* owner, const QString& name, std::function<TDataSet*()> table,
                                 std::function<QVariant(TDataSet*, const QString& field)> answer,
                                 std::function<void(TDataSet*)> prepare = {});

class QIODevice;

// The text export of a list (or another document: kind): the save dialog (its title given) opens in the revision's folder,
// in a subfolder named after the equipment list's title (made when missing; EFolderError when it
// cannot be), on the revision's folder name and that title; after OK (and, for a kind that asks
// its own question, a Yes to replacing an existing file) the file is written whole
// (sys::TWholeFile) and handed to open. False when cancelled or when the file cannot be written
// whole: the user is told what was not written and why, and an earlier file of that name stays.
// The file's kind: the name after the revision's folder name (blanks become "_"; empty: the
// equipment list's title), the dialog's filter name and the extension.
struct TExportFile {
  QString Name;
  QString FilterName = QStringLiteral("txt");
  QString Extension = QStringLiteral("txt");
  // The program asks its own translated question ("sOverWrite") before replacing a file, in
  // place of the dialog's.
  bool AskBeforeReplacing = false;
};
bool ExportListToFile(const QString& dialogTitle, const std::function<void(QIODevice*)>& write,
                      const std::function<void(const QString& file)>& open, const TExportFile& kind = {});
