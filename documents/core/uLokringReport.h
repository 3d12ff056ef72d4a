#pragma once
// The connection-piece equipment list's report without a page: the press-fitted pieces of the
// revision's quantitative drawings in ten sections, under the firm's header and the press-fitting
// system's logo. The connection-piece list page shows it in its viewer; the revision book prints
// it after the equipment list.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class TLokringList;
class TppJITPipeline;
class TppMemo;
class TppReport;

class TLokringReport : public QObject {
 public:
  explicit TLokringReport(QObject* parent = nullptr);

  TppReport* ppReport_Main = nullptr;
  TppMemo* ppMemoInsert = nullptr;
  TLokringList* List = nullptr;
  QList<TppJITPipeline*> Pipelines;  // one per section, in section order

  // The report's English label texts and their constants' keys (the insert note apart).
  static QList<QPair<QString, QString>> LabelKeys();
  // The insert note's constant.
  static QString InsertNoteKey() { return QStringLiteral("_Report_Insert_Note"); }

 private:
  void build();
};
