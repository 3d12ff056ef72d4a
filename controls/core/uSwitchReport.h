#pragma once
// The switches report of a drawing without a page: every switch bank of the drawing's outdoor
// and indoor units with its setting, one column per unit, and a "Modify" mark beside each
// adjustable bank unless printing. The switches page shows it in its viewer; the revision book
// prints one for every drawing.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

#include "controls/core/uDataModule_Switch.h"

class TDataSource;
class TppDBPipeline;
class TppImage;
class TppLabel;
class TppReport;
class TppShape;

class TSwitchReport : public QObject {
 public:
  explicit TSwitchReport(QObject* parent = nullptr);

  TDataSource* DataSource_Switch = nullptr;
  TppDBPipeline* ppDBPipeline_Switch = nullptr;
  TppReport* ppReport_Main = nullptr;
  TppLabel* ppLabel_Warning = nullptr;
  TppImage* ppImage_Entity = nullptr;
  TppLabel* Label_Modify = nullptr;
  TppShape* Shape_Modify = nullptr;
  QString GroupName;
  // The report goes to a printer or into the revision book: no "Modify" marks.
  bool Printing = false;
  // A click on a line's "Modify" mark (the line's DW_ID).
  std::function<void(int lineId)> OnModify;

  // Builds the drawing's switch list (the switch data module's table) for the report; the
  // drawing's values the choose dialog needs.
  TSwitchDrawingValues Prepare(int drawingId, const QString& groupName);
  // The report's English label texts and their constants' keys.
  static QList<QPair<QString, QString>> LabelKeys();

 private:
  void build();
  bool markShown() const;
};
