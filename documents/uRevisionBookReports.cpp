#include "documents/uRevisionBookReports.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QLocale>
#include <QVariantMap>

#include <cmath>
#include <memory>
#include <tuple>

#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uTextOr.h"
#include "app/ui/uReportHeader.h"
#include "documents/uArticleReport.h"
#include "documents/uRevisionBook.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppReport.h"
#include "selection/uGroup_Recalculation.h"
#include "selection/uSelection_Calculation.h"

namespace {

constexpr double kWidth = 184.6;  // printable width of A4 in millimetres

TppReport* newA4Report(QObject* owner, const QString& name, const QString& documentName) {
  auto* r = new TppReport(owner);
  r->setObjectName(name);
  r->PrinterSetup.PaperName = QStringLiteral("A4");
  r->PrinterSetup.DocumentName = documentName;
  return r;
}

QString number(const QVariant& v) { return v.isNull() ? QString() : ppFormatValue(v, QStringLiteral("#0.00")); }
// Two values "a / b", or a value and its unit; empty when nothing is known.
QString pair(const QVariant& a, const QVariant& b) {
  return a.isNull() && b.isNull() ? QString() : number(a) + QStringLiteral(" / ") + number(b);
}
QString withUnit(const QVariant& v, const char* unit) {
  return v.isNull() ? QString() : number(v) + u' ' + QLatin1String(unit);
}

bool nonZero(const QVariant& v) { return std::abs(v.toDouble()) > 1e-4; }

// A picture of the reference data by its code; empty when the row is missing.
QByteArray referencePicture(const char* table, const char* codeField, const char* pictureField, const QString& code) {
  if (code.isEmpty()) return {};
  TQ_Reference q;
  q.SQL().SetText(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :CODE")
                      .arg(QLatin1String(pictureField), QLatin1String(table), QLatin1String(codeField)));
  q.ParamByName(QStringLiteral("CODE")).SetValue(code);
  q.Open();
  return q.IsEmpty() ? QByteArray() : q.FieldByName(QLatin1String(pictureField))->AsBytes();
}

TppImage* addImage(TppBand* band, const char* name, double left, double top, double width, double height) {
  auto* image = new TppImage(band);
  image->SetBand(band);
  image->SetName(QString::fromLatin1(name));
  image->Stretch = true;
  image->MaintainAspectRatio = true;
  image->SetBoundsInUnits(left, top, width, height);
  return image;
}

}  // namespace

bool SelectionRateWarning(TDataSet* group, double* maxRate) {
  if (maxRate) *maxRate = 0;
  if (!group || group->FieldByName(QStringLiteral("GR_CALCULATED"))->AsInteger() != 1) return false;
  // The unit count reads each line's selected horse power, which the bounds do not use: 0 stands in.
  TQ_User lines;
  lines.SQL().SetText(QStringLiteral(
      "SELECT IUS.*, CAST(0 AS DOUBLE PRECISION) AS IU_SELECTED_HORSE_POWER FROM INDOOR_UNIT_SELECTION IUS "
      "WHERE IUS.GR_ID = :GR_ID ORDER BY IUS.IS_ID"));
  lines.ParamByName(QStringLiteral("GR_ID")).SetValue(group->FieldByName(QStringLiteral("GR_ID"))->AsInteger());
  lines.Open();
  TSelection_Calculation* calc = nullptr;
  std::unique_ptr<TSelection_Calculation> owned;
  bool ok = false;
  try {
    ok = RecalculateGroup(calc, rmGivenUnits, false, &lines, group, &lines);
  } catch (const std::exception& e) {
    qWarning().noquote() << "The connection rate of the grouping could not be checked:" << e.what();
  }
  owned.reset(calc);
  if (!ok || !calc) return false;
  TDataSet* chosen = calc->ChosenFromHeatingTable ? calc->HeatingCandidates : calc->CoolingCandidates;
  if (!chosen->Active() || chosen->IsEmpty()) return false;
  chosen->First();
  const double rate = group->FieldByName(QStringLiteral("GR_OU_CONNEXION_RATE"))->AsFloat();
  const double max = chosen->FieldByName(QStringLiteral("MAX_CONNECTION_RATE_HP"))->AsFloat();
  const double min = chosen->FieldByName(QStringLiteral("MIN_CONNECTION_RATE_HP"))->AsFloat();
  if (maxRate) *maxRate = max;
  return rate > max + 1e-4 || rate < min - 1e-4;
}

TCoverTexts ReadCoverTexts(int revisionId) {
  TCoverTexts t;
  if (Manager) t.Version = QCoreApplication::applicationName() + QStringLiteral(" v") + Manager->DisplayVersion;
  TQ_User company;
  company.SQL().SetText(QStringLiteral("SELECT FIRST 1 * FROM COMPANY"));
  company.Open();
  if (!company.IsEmpty()) {
    t.Company = company.FieldByName(QStringLiteral("CO_LONG_NAME"))->AsString().trimmed().toUpper();
    t.Address = company.FieldByName(QStringLiteral("CO_ADDRESS_LINE_1"))->AsString().trimmed();
    t.City = (company.FieldByName(QStringLiteral("CO_POSTAL_CODE"))->AsString().trimmed() + u' ' +
              company.FieldByName(QStringLiteral("CO_CITY"))->AsString().trimmed())
                 .trimmed();
  }
  TQ_User q;
  q.SQL().SetText(QStringLiteral(
      "SELECT P.PR_LONG_LABEL, R.RE_SHORT_LABEL, U.US_FIRST_NAME, U.US_NAME, U.US_PHONE, U.US_FAX, U.US_EMAIL "
      "FROM REVISION R JOIN PROJECT P ON P.PR_ID = R.PR_ID LEFT JOIN USERS U ON U.US_ID = P.US_ID "
      "WHERE R.RE_ID = :RE_ID"));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  q.Open();
  if (!q.IsEmpty()) {
    t.Project = q.FieldByName(QStringLiteral("PR_LONG_LABEL"))->AsString().trimmed().toUpper();
    t.Revision = q.FieldByName(QStringLiteral("RE_SHORT_LABEL"))->AsString().trimmed();
    t.User = (q.FieldByName(QStringLiteral("US_FIRST_NAME"))->AsString().trimmed() + u' ' +
              q.FieldByName(QStringLiteral("US_NAME"))->AsString().trimmed().toUpper())
                 .trimmed();
    const QString phone = q.FieldByName(QStringLiteral("US_PHONE"))->AsString().trimmed();
    const QString fax = q.FieldByName(QStringLiteral("US_FAX"))->AsString().trimmed();
    if (!phone.isEmpty()) t.Phone = TextOr("_Text_Tel", "Tel") + QStringLiteral(" : ") + phone;
    if (!fax.isEmpty()) t.Fax = TextOr("_Text_Fax", "Fax") + QStringLiteral(" : ") + fax;
    t.EMail = q.FieldByName(QStringLiteral("US_EMAIL"))->AsString().trimmed();
  }
  return t;
}

TppReport* NewCoverReport(QObject* owner, const TCoverTexts& texts, const QString& documentName, bool pressFitting) {
  TppReport* r = newA4Report(owner, QStringLiteral("ppReport_Cover"), documentName);
  TppBand* title = r->TitleBand();
  title->SetHeight(260);
  TppImage* cover = addImage(title, "ppImage_Page_Cover", kWidth / 2 - 40, 60, 80, 30);
  if (Manager && Manager->ShowHeaderPrint)
    SetReportImageFromResource(cover, QStringLiteral("ImagePrintHeader_Middle"));
  else
    SetCompanyLogo(cover);
  TppImage* lokring = addImage(title, "ppImage_Lokring", kWidth / 2 - 25, 160, 50, 30);
  if (pressFitting)
    SetReportImageFromResource(lokring, QStringLiteral("ImageLokringInside"));
  else
    lokring->SetVisible(false);
  double top = 20;
  auto line = [&](const QString& text, double size, bool bold, const char* name) {
    TppLabel* l = AddReportLabel(title, text, 0, top, kWidth, size, bold);
    l->SetName(QString::fromLatin1(name));
    l->Alignment = TppTextAlignment::taCenter;
    top += size * 0.5 + 4;
  };
  line(texts.Company, 20, true, "ppLabel_Company");
  line(texts.Address, 11, false, "ppLabel_Address");
  line(texts.City, 11, false, "ppLabel_City");
  top = 100;
  line(texts.Project, 26, true, "ppLabel_Project");
  line(texts.Revision, 18, true, "ppLabel_Revision");
  line(QLocale().toString(QDate::currentDate(), QLocale::LongFormat), 11, false, "ppLabel_Date");
  top = 200;
  line(texts.User, 12, true, "ppLabel_User");
  line(texts.Phone, 10, false, "ppLabel_Phone");
  line(texts.Fax, 10, false, "ppLabel_Fax");
  line(texts.EMail, 10, false, "ppLabel_EMail");
  line(texts.Version, 8, false, "ppLabel_Version");
  return r;
}

TppReport* NewContentsReport(QObject* owner, const QString& title, const QList<TContentsEntry>* entries) {
  TppReport* r = newA4Report(owner, QStringLiteral("ppReport_Contents"), title);
  AddListHeaderAndFooter(r, title);
  // The numbered pages start after the contents.
  r->FooterBand()->Visible = false;
  auto* pipeline = new TppJITPipeline(r);
  pipeline->SetName(QStringLiteral("ppDBPipeline_Contents"));
  pipeline->SetFieldNames({QStringLiteral("FI_CONTENT"), QStringLiteral("FI_PAGE"), QStringLiteral("FI_GROUP_TITLE")});
  pipeline->OnOpenDataSet = [entries](TppJITPipeline* p) { p->SetRecordCount(int(entries->size())); };
  pipeline->OnGetFieldValue = [entries](TppJITPipeline* p, const QString& name) -> QVariant {
    const TContentsEntry& e = entries->at(p->RecordIndex());
    if (name.compare(QLatin1String("FI_CONTENT"), Qt::CaseInsensitive) == 0) return e.Title;
    if (name.compare(QLatin1String("FI_PAGE"), Qt::CaseInsensitive) == 0) return e.Page;
    return e.GroupTitle;
  };
  r->DataPipeline = pipeline;
  TppBand* detail = r->DetailBand();
  detail->SetHeight(7);
  auto* text = new TppDBText(detail);
  text->SetBand(detail);
  text->SetName(QStringLiteral("ppDBText_Content"));
  text->DataPipeline = pipeline;
  text->DataField = QStringLiteral("FI_CONTENT");
  auto* page = new TppDBText(detail);
  page->SetBand(detail);
  page->SetName(QStringLiteral("ppDBText_Page"));
  page->DataPipeline = pipeline;
  page->DataField = QStringLiteral("FI_PAGE");
  page->Alignment = TppTextAlignment::taRightJustify;
  page->SetBoundsInUnits(kWidth - 25, 1, 25, 5);
  // A group's title stands out; its documents are indented under it.
  detail->BeforePrint = [pipeline, text, page, detail](TppBand*) {
    const bool groupTitle = pipeline->GetFieldValue(QStringLiteral("FI_GROUP_TITLE")).toBool();
    text->Font.Bold = page->Font.Bold = groupTitle;
    text->Font.Size = page->Font.Size = groupTitle ? 11 : 10;
    text->SetBoundsInUnits(groupTitle ? 0 : 8, groupTitle ? 2 : 1, kWidth - 30 - (groupTitle ? 0 : 8), 5);
    detail->SetHeight(groupTitle ? 9 : 7);
  };
  return r;
}

TppReport* NewSelectionReport(QObject* owner, const QString& title, const TBookGrouping& grouping) {
  TppReport* r = newA4Report(owner, QStringLiteral("ppReport_Selection"), title);
  AddListHeaderAndFooter(r, title, [name = grouping.Name] { return name; });

  // The grouping's outdoor unit and conditions, read now: the report prints at once.
  TQ_User g;
  g.SQL().SetText(QStringLiteral("SELECT * FROM GROUPS WHERE GR_ID = :GR_ID"));
  g.ParamByName(QStringLiteral("GR_ID")).SetValue(grouping.Id);
  g.Open();
  TppBand* band = r->TitleBand();
  band->SetHeight(g.IsEmpty() ? 2 : 82);
  if (!g.IsEmpty()) {
    auto value = [&](const char* name) { return g.FieldByName(QString::fromLatin1(name))->AsVariant(); };
    double maxRate = 0;
    const bool warn = SelectionRateWarning(&g, &maxRate);
    TppImage* outdoor = addImage(band, "ppImage_OU", kWidth - 40, 2, 40, 40);
    if (!outdoor->LoadPicture(referencePicture("OUTDOOR_UNIT", "OU_CODE", "OU_PICTURE", grouping.OutdoorCode)))
      outdoor->ClearPicture();
    double top = 2;
    auto row = [&](const QString& caption, const QString& text) {
      AddReportLabel(band, caption, 0, top, 70, 9, true);
      AddReportLabel(band, text, 72, top, kWidth - 72, 9);
      top += 6;
    };
    row(TextOr("_Text_Outdoor_Unit", "Outdoor unit"),
        grouping.OutdoorCode.isEmpty() ? QStringLiteral("-") : grouping.OutdoorCode);
    row(TextOr("_Text_Corrected_Cooling_Capacity", "Corrected cooling capacity"),
        number(value("GR_OU_CORR_COOLING_CAPACITY")));
    row(TextOr("_Text_Corrected_Heating_Capacity", "Corrected heating capacity"),
        number(value("GR_OU_CORR_HEATING_CAPACITY")));
    if (nonZero(maxRate)) row(TextOr("_Text_Max_Connection_Rate", "Maximum connection rate"), withUnit(maxRate, "%"));
    if (nonZero(value("GR_OU_CONNEXION_RATE")))
      row(TextOr("_Text_Connection_Rate", "Connection rate"), withUnit(value("GR_OU_CONNEXION_RATE"), "%"));
    if (nonZero(value("GR_OU_AVAILABLE_HP")))
      row(TextOr("_Text_Available_Power", "Available power"), withUnit(value("GR_OU_AVAILABLE_HP"), "HP"));
    row(TextOr("_Text_Design_Temperatures", "Outdoor temperatures (cooling / heating)"),
        pair(value("GR_OUTDOOR_COOLING_TEMP"), value("GR_OUTDOOR_HEATING_TEMP")));
    row(TextOr("_Text_Indoor_Temperatures", "Indoor temperatures (cooling / heating)"),
        pair(value("GR_INDOOR_COOLING_TEMP"), value("GR_INDOOR_HEATING_TEMP")));
    static const char* const speeds[][2] = {
        {"_Text_Fan_Speed_High", "High"}, {"_Text_Fan_Speed_Medium", "Medium"}, {"_Text_Fan_Speed_Low", "Low"}};
    const QString speed = value("GR_FAN_SPEED").toString();
    const int s = speed.toInt();
    row(TextOr("_Text_Fan_Speed", "Fan speed"), s >= 1 && s <= 3 ? TextOr(speeds[s - 1][0], speeds[s - 1][1]) : speed);
    auto* memo = new TppMemo(band);
    memo->SetBand(band);
    memo->SetName(QStringLiteral("ppMemo_Warning"));
    memo->Font.Size = 9;
    memo->Font.Bold = true;
    memo->SetBoundsInUnits(0, top + 2, kWidth, 16);
    if (warn)
      memo->Lines = {
          TextOr("_MsgWarn_HPRate_Dlg", "WARNING ! YOUR SELECTION DOES NOT RESPECT MANUFACTURER'S RECOMMENDATION")};
    memo->SetVisible(warn);
  }

  // The lines by room.
  auto lines = std::make_shared<QList<QVariantMap>>();
  const QList<TArticleColumn> columns = {
      {TextOr("_Text_Indoor_Unit", "Indoor unit"), QStringLiteral("IS_IU_CODE"), 34},
      {TextOr("_Text_Cooling", "Cooling kW"), QStringLiteral("IS_IU_CORR_COOLING_CAPACITY"), 17},
      {TextOr("_Text_Heating", "Heating kW"), QStringLiteral("IS_IU_CORR_HEATING_CAPACITY"), 17},
      {TextOr("_Text_Remote_Controller", "Remote controller"), QStringLiteral("IS_RC_CODE"), 27},
      {TextOr("_Text_Group", "Group"), QStringLiteral("IS_RCS_GROUP"), 12},
      {TextOr("_Text_Timer", "Timer"), QStringLiteral("IS_TI_CODE"), 22},
      {TextOr("_Text_Kit", "Kit"), QStringLiteral("IS_DK_CODE"), 22},
      {TextOr("_Text_Remote_Sensor", "Remote sensor"), QStringLiteral("IS_RS_CODE"), 18}};
  TQ_User q;
  q.SQL().SetText(QStringLiteral(
      "SELECT RO.RO_SHORT_NAME, IUS.* FROM INDOOR_UNIT_SELECTION IUS "
      "JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID WHERE IUS.GR_ID = :GR_ID ORDER BY RO.RO_SHORT_NAME, IUS.IS_ID"));
  q.ParamByName(QStringLiteral("GR_ID")).SetValue(grouping.Id);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    QVariantMap line{{QStringLiteral("RO_SHORT_NAME"), q.FieldByName(QStringLiteral("RO_SHORT_NAME"))->AsString()}};
    for (const TArticleColumn& c : columns) {
      const QVariant v = q.FieldByName(c.Field)->AsVariant();
      line.insert(c.Field, c.Field.contains(QLatin1String("CAPACITY")) ? number(v) : v.toString().trimmed());
    }
    const QString type = q.FieldByName(QStringLiteral("IS_IU_TYPE"))->AsString();
    const QString controller = q.FieldByName(QStringLiteral("IS_RC_CODE"))->AsString();
    line.insert(QStringLiteral("IT_PICTURE"), referencePicture("INDOOR_UNIT_TYPE", "IT_CODE", "IT_PICTURE", type));
    line.insert(QStringLiteral("RC_PICTURE"),
                referencePicture("REMOTE_CONTROL_SWITCH", "RC_CODE", "RC_PICTURE", controller));
    lines->append(line);
  }
  auto* pipeline = new TppJITPipeline(r);
  pipeline->SetName(QStringLiteral("ppDBPipeline_Room_IU_Selection"));
  pipeline->OnOpenDataSet = [lines](TppJITPipeline* p) { p->SetRecordCount(int(lines->size())); };
  pipeline->OnGetFieldValue = [lines](TppJITPipeline* p, const QString& name) -> QVariant {
    return lines->at(p->RecordIndex()).value(name.toUpper());
  };
  r->DataPipeline = pipeline;
  r->NoDataBehaviors = ndBlankReport;
  TppGroup* room = r->AddGroup(QStringLiteral("RO_SHORT_NAME"));
  room->HeaderBand()->SetHeight(8);
  auto* roomName = new TppDBText(room->HeaderBand());
  roomName->SetBand(room->HeaderBand());
  roomName->DataPipeline = pipeline;
  roomName->DataField = QStringLiteral("RO_SHORT_NAME");
  roomName->Font.Bold = true;
  roomName->SetBoundsInUnits(0, 2, 100, 5);
  // The column captions under each room's name.
  room->HeaderBand()->SetHeight(14);
  double captionLeft = 8;
  for (const TArticleColumn& c : columns) {
    AddReportLabel(room->HeaderBand(), c.Caption, captionLeft, 8, c.Width - 1, 7, true);
    captionLeft += c.Width;
  }
  TppBand* detail = r->DetailBand();
  detail->SetHeight(6);
  // A line whose type or controller has no reference row shows no picture.
  for (const auto& [name, field, left] : {std::tuple{"ppImage_IU_Type", "IT_PICTURE", 0.0},
                                          std::tuple{"ppImage_RCS_Picture", "RC_PICTURE", kWidth - 7}}) {
    TppImage* image = addImage(detail, name, left, 0.25, 7, 5.5);
    image->DataPipeline = pipeline;
    image->DataField = QLatin1String(field);
  }
  double left = 8;
  for (const TArticleColumn& c : columns) {
    auto* t = new TppDBText(detail);
    t->SetBand(detail);
    t->DataPipeline = pipeline;
    t->DataField = c.Field;
    t->Font.Size = 8;
    t->SetBoundsInUnits(left, 0.5, c.Width - 1, 5);
    left += c.Width;
  }
  return r;
}

TppReport* NewAppendixTitleReport(QObject* owner, const QStringList& lines, int pageNumber) {
  TppReport* r = newA4Report(owner, QStringLiteral("ppReport_Appendix"), TextOr("_Text_Appendix", "APPENDIX"));
  TppBand* title = r->TitleBand();
  title->SetHeight(250);
  auto* memo = new TppMemo(title);
  memo->SetBand(title);
  memo->SetName(QStringLiteral("ppLabel_Title_Appendix_Center"));
  memo->Lines = lines;
  memo->Font.Size = 20;
  memo->Font.Bold = true;
  memo->Alignment = TppTextAlignment::taCenter;
  memo->SetBoundsInUnits(0, 110, kWidth, 40);
  TppLabel* page = AddReportLabel(title, QString::number(pageNumber), 0, 240, kWidth, 8);
  page->SetName(QStringLiteral("ppLabel_Appendix_Page"));
  page->Alignment = TppTextAlignment::taRightJustify;
  return r;
}
