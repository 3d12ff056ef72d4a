#pragma once
// The product description's report without a page: the given documents, each starting a page
// numbered from 1 under the firm's header, titled with its product lines. The product
// description page prints its documents through it; the revision book prints the documents it
// has generated itself.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <utility>

class QTextDocument;
class TppLabel;
class TppReport;
class TppRichText;

class TProductDescriptionReport : public QObject {
 public:
  using TDocumentList = QList<std::pair<const QTextDocument*, QString>>;
  explicit TProductDescriptionReport(QObject* parent = nullptr);

  TppReport* ppReport_Main = nullptr;
  TppRichText* ppRichText_Document = nullptr;
  TppLabel* ppLabel_Group = nullptr;
  QString LastError;

  // Sends the documents to the device (a "PDF" or "ArchiveFile" file, or "Printer" with its
  // dialogs). False when there is nothing or the report fails (its message in LastError).
  bool Print(const TDocumentList& documents, const QString& device, const QString& fileName);
  // The report's English label texts and their constants' keys.
  static QList<QPair<QString, QString>> LabelKeys();

 private:
  TDocumentList queue_;
};
