#pragma once
// Mail merge of the commissioning documents: a data set written to a mail-merge data file, and a
// word-processor template (OpenDocument text) whose merge fields are filled from it.

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class TDataSet;

class ECannot_Open_File : public std::runtime_error {
 public:
  explicit ECannot_Open_File(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TMailing {
 public:
  // The data file of an output document: the private temporary folder, the output's file name,
  // "_mailing.txt".
  static QString DataFileName(const QString& outputFile);
  // Writes the data file (header of the visible columns, then the rows from the current one, each
  // value and line ended by ";" and CR LF; a ";" or a CR LF pair inside a value becomes a blank,
  // floating-point columns show "#0.00"). With a template, the template's merge fields are filled
  // with the data set's current row (its body repeated for each further row) and the result
  // written to the output file, then shown to the user. An empty data set does nothing. Raises
  // ECannot_Open_File when the data file cannot be made; a template that cannot be merged is
  // logged and reported, and leaves no output file.
  void Merge(const QString& templateFile, const QString& outputFile, TDataSet* data);
  // Whether the last merge produced its output file.
  bool Produced = false;
};

// The column names and row values of a merge, as the data file holds them.
struct TMergeData {
  QStringList Columns;
  QList<QStringList> Rows;
};
// Fills an OpenDocument text's merge fields (database fields naming a column, or user fields of
// that name) from the rows: the body once per row. A character XML 1.0 does not allow is left
// out of the values (a control character becomes a blank). False with the reason when the
// template cannot be read, the merged text is not well-formed or the output cannot be written;
// the output is then absent.
bool MergeOpenDocument(const QString& templateFile, const QString& outputFile, const TMergeData& data,
                       QString* error = nullptr);
