#pragma once
// The power-supply report of a drawing without a page: every powered unit with its picture,
// voltage, current, connection, protection and line size. The power-supply page shows it in its
// viewer; the revision book prints one for every grouping.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class TDataSource;
class TMemTable;
class TppDBPipeline;
class TppDBText;
class TppImage;
class TppLabel;
class TppReport;

class TPowerSupplyReport : public QObject {
 public:
  explicit TPowerSupplyReport(QObject* parent = nullptr);

  TMemTable* kbmMemTable_Power_Supply = nullptr;
  TDataSource* DataSource_Power_Supply = nullptr;
  TppDBPipeline* DBPipeline_Power_Supply = nullptr;
  TppReport* ppReport_Main = nullptr;
  TppImage* ppImage_Picture = nullptr;
  TppImage* ppImage_Earth = nullptr;
  TppLabel* ppLabel_X = nullptr;
  TppDBText* ppDBText_Number = nullptr;
  TppLabel* ppLabel_Max_Current = nullptr;
  TppLabel* ppLabel_Group = nullptr;
  // True while the report goes to a printer or into the revision book (the earth symbol for paper).
  bool Printing = false;
  QString GroupName;

  // Fills the table for the drawing and binds the data source; nothing for an id of 0 or less.
  void Load(int drawingId, const QString& groupName);
  // The report's English label texts and their constants' keys.
  static QList<QPair<QString, QString>> LabelKeys();

 private:
  void build();
  // The captions of the values and the values, side by side: the values start after the widest
  // caption in the language of the print.
  void placeValues();
  QList<TppLabel*> captions_;
  QList<TppDBText*> values_;
};
