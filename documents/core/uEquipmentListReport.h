#pragma once
// The equipment list's report without a page: every article of the revision in three sections
// (equipment, field providings, electrical materials), for the whole revision or one list per
// grouping. The equipment list page shows it in its viewer; the revision book prints it.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class TEquipmentList;
class TppBand;
class TppDBPipeline;
class TppJITPipeline;
class TppLabel;
class TppReport;

class TEquipmentListReport : public QObject {
 public:
  explicit TEquipmentListReport(QObject* parent = nullptr);

  TppReport* ppReport_Main = nullptr;
  TppLabel* ppLabel_Group = nullptr;
  TppDBPipeline* ppDBPipeline_Group = nullptr;
  TEquipmentList* List = nullptr;
  QList<TppJITPipeline*> ArticlePipelines;

  // Builds the list, one per grouping or one for the revision; true when it has outdoor units.
  bool Build(bool byGroup);
  // The report's English label texts and their constants' keys.
  static QList<QPair<QString, QString>> LabelKeys();

 private:
  void build();
  void buildArticleSections(TppBand* band);
};
