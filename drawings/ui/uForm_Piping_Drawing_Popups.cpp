#include "drawings/ui/uForm_Piping_Drawing_Popups.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/uTextOr.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uUiServices.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uPipingDrawingRules.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "platform/ibx/IBQuery.h"
#include "app/uQ.h"

#include <QApplication>

QPointer<TForm_Piping_Drawing_Legend> Form_Piping_Drawing_Legend;
QPointer<TForm_Piping_Drawing_Properties> Form_Piping_Drawing_Properties;
QPointer<TForm_Piping_Recommendation> Form_Piping_Recommendation;

TForm_Piping_Drawing_Popup::TForm_Piping_Drawing_Popup(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  Timer_Close = new QTimer(this);
  Timer_Close->setObjectName("Timer_Close");
  Timer_Close->setSingleShot(true);
  Timer_Close->setInterval(5000);
  connect(Timer_Close, &QTimer::timeout, this, [this] { close(); });
}

// ---- legend ----
TForm_Piping_Drawing_Legend::TForm_Piping_Drawing_Legend(QWidget* owner) : TForm_Piping_Drawing_Popup(owner) {
  setObjectName("Form_Piping_Drawing_Legend");
  SetCaption(TextOr("_Caption_Piping_Legend", "Piping drawing legend"));
  resize(520, 232);
  int y = 30;
  const auto coloured = [](const char* colour, const QString& text) {
    return QStringLiteral("<span style='color:%1'>%2</span>").arg(QLatin1String(colour), text.toHtmlEscaped());
  };
  const QStringList texts = {
      TextOr("_Legend_Length_Height",
             "L (m) : Real total length (horizontal length + height) between two points.\n"
             "           (Multikit / Multikit , Multikit / IU , ...)\n\n"
             "H (m) : Real height between two points. (Multikit / Multikit , Multikit / IU , ...)"),
      TextOr("_Legend_Height_Sign",
             "Positive value = OU higher than Multikit / Multikit higher than IU ...\n"
             "Negative value = OU lower than Multikit / Multikit lower than IU ..."),
      coloured("#0000ff", TextOr("_Legend_LP_Gas_Sizes", "LP Gas pipe sizes are displayed in blue.")),
      coloured("#00a000", TextOr("_Legend_Liquid_Sizes", "Liquid pipe sizes are displayed in green.")),
      coloured("#d00000", TextOr("_Legend_HP_Gas_Sizes", "HP Gas pipe sizes are displayed in red."))};
  for (int i = 0; i < texts.size(); ++i) {
    QLabel* l = NewWrappedLabel(this, QString("Label_Legend%1").arg(i + 1), texts[i], 12, y, 496);
    y = l->geometry().bottom() + 3;
  }
  Label_Main_Branch =
      NewWrappedLabel(this, "Label_Main_Branch", TextOr("_Legend_Main_Branch", "Red Multikit = Main branch"), 12, 209, 496);
}

int TForm_Piping_Drawing_Legend::InitPopup(QObject* owner) {
  auto* doc = dynamic_cast<TDrawingObject*>(owner);
  const bool kvrt = doc && IsKvrtCode(doc->Document().TechnologyCategory);
  resize(width(), LegendClientHeight(kvrt));
  Label_Main_Branch->setVisible(kvrt);
  return 0;
}

// ---- properties ----
namespace {
struct TRuleRow {
  const char* Column;
  const char* Caption;
};
const TRuleRow kRules[22] = {
    {"DR_LEN_OU_IU", "Max length between OU and furthest IU"},
    {"DR_LEN_TOTAL", "Max total length from OU to all IU"},
    {"DR_LEN_TOTAL_FIRST_MKIT_IU", "Max total length from first multikit to all IU"},
    {"DR_HEIGHT_OU_IU", nullptr},
    {"DR_HEIGHT_BTW_IU", "Max height between IU"},
    {"DR_LEN_FIRST_MKIT_IU", "Max length between the first multikit and each IU"},
    {"DR_LOWEST_IU", "Max height between OU to IU (OU higher)"},
    {"DR_HIGHTEST_IU", "Max height between OU to IU (OU lower)"},
    {"DR_LEN_BTW_MKIT_AND_IU", "Max length from each multikit to IU"},
    {"DR_HEIGHT_BTW_CHBOX", "Max height between CH Box"},
    {"DR_HEIGHT_BTW_IU_SAME_CHBOX", "Max height between IU to same CH Box"},
    {"DR_LEN_TOTAL_AFTER_CHBOX", "Max total length after a CH Box (XB6/XB10)"},
    {"DR_HEIGHT_BTW_MK_AND_IU", "Max height between mulikit and IU"},
    {"DR_LEN_OU_MK", "Max length between OU and furthest multikit"},
    {"DR_OIL_TO_PROVIDE", nullptr},
    {"DR_LENGTH_BTW_IU_TWIN", "Max length difference between IU (Twin)"},
    {"DR_LENGTH_BTW_IU_TRIPLE", "Max length difference between IU (Triple)"},
    {"DR_LENGTH_BTW_IU_QUAD", "Max length difference between IU (Quad)"},
    {"DR_LEN_TOTAL_2", "(L2+L3) or (L5+L6)"},
    {"DR_LEN_BTW_MKIT_AND_IU_2HP", "Max length from each multikit to IU <= 2HP"},
    {"DR_BAL_RULE_RATIO", "Balancing rule : Ratio"},
    {"DR_BAL_RULE_LEN_F_L_IU", "Balancing rule : Max Length between first and last IU"},
};
bool isHeightRow(int n) { return n == 4 || n == 5 || n == 7 || n == 8 || n == 10 || n == 11 || n == 13; }

QString fieldText(TDataSet* ds, const QString& name) {
  TField* f = ds ? ds->FindField(name) : nullptr;
  return f && !f->IsNull() ? f->AsString() : QString();
}
}  // namespace

const char* TForm_Piping_Drawing_Properties::Column(int n) { return kRules[n - 1].Column; }

TForm_Piping_Drawing_Properties::TForm_Piping_Drawing_Properties(QWidget* owner) : TForm_Piping_Drawing_Popup(owner) {
  setObjectName("Form_Piping_Drawing_Properties");
  SetCaption(TextOr("_Caption_Piping_Properties", "Properties"));
  resize(470, 457);
  const auto bold = [](const QString& text) { return QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()); };
  NewWrappedLabel(this, "Label_Length_Rules", bold(TextOr("_Lib_Length_Piping_Rules", "Length piping rules")), 12, 34, 300);
  NewWrappedLabel(this, "Label_Height_Rules", bold(TextOr("_Lib_Height_Piping_Rules", "Height piping rules")), 12, 254, 300);
  for (int head : {34, 254}) {
    NewWrappedLabel(this, QString("Label_Current_%1").arg(head), TextOr("_Lib_Rule_Current", "Current"), 340, head, 60);
    NewWrappedLabel(this, QString("Label_Max_%1").arg(head), TextOr("_Lib_Rule_Max", "Max"), 405, head, 55);
  }
  int yLength = 52, yHeight = 272;
  for (int n = 1; n <= 22; ++n) {
    if (n == 15) continue;
    int& y = isHeightRow(n) ? yHeight : yLength;
    const QByteArray key = QByteArray("_Rule_") + kRules[n - 1].Column;
    auto* caption = NewWrappedLabel(this, QString("lbl_Control%1Max").arg(n),
                                    kRules[n - 1].Caption ? TextOr(key.constData(), kRules[n - 1].Caption) : QString(), 12, y, 320);
    caption->setWordWrap(false);
    auto* cur = NewWrappedLabel(this, QString("lblControl%1Cur").arg(n), "", 340, y, 60);
    auto* max = NewWrappedLabel(this, QString("lblControl%1Max").arg(n), "", 405, y, 55);
    if (n == 4) {
      cur->hide();
      max->hide();
      caption->hide();
      continue;  // no row of its own
    }
    y += 14;
  }
  NewWrappedLabel(this, "Label_Values_Used", bold(TextOr("_Lib_Values_Used_In_Selection", "Values used in selection")), 12,
                  380, 300);
  NewWrappedLabel(this, "Label_MaxL", TextOr("_Lib_Length_Colon", "Length :"), 12, 396, 80);
  lblMaxL = NewWrappedLabel(this, "lblMaxL", "", 95, 396, 60);
  lblMaxL->setToolTip(TextOr("_Hint_Max_Piping_Length_Used", "Maximum piping length used in the selection"));
  NewWrappedLabel(this, "Label_MaxH", TextOr("_Lib_Height_Colon", "Height :"), 200, 396, 80);
  lblMaxH = NewWrappedLabel(this, "lblMaxH", "", 283, 396, 60);
  lblMaxH->setToolTip(TextOr("_Hint_Max_Piping_Height_Used", "Maximum piping height used in the selection"));
  lbl_OilTrap = NewWrappedLabel(this, "lbl_OilTrap", TextOr("_Lib_Oil_Trap_Height", "Oil trap height (OU Higher)"), 12, 414, 320);
  lblOilTrap = NewWrappedLabel(this, "lblOilTrap", "", 340, 414, 60);
  Label_Oil_Provided = NewWrappedLabel(
      this, "Label_Oil_Provided",
      TextOr("_Lib_Oil_To_Add", "If the total length is > 80 m, it is necessary to add oil. 0.4l of FVC68D type."), 12, 436, 446);
  Label_Oil_Provided->hide();
}

QLabel* TForm_Piping_Drawing_Properties::Current(int n) const { return findChild<QLabel*>(QString("lblControl%1Cur").arg(n)); }
QLabel* TForm_Piping_Drawing_Properties::Max(int n) const { return findChild<QLabel*>(QString("lblControl%1Max").arg(n)); }
QLabel* TForm_Piping_Drawing_Properties::Caption(int n) const { return findChild<QLabel*>(QString("lbl_Control%1Max").arg(n)); }

int TForm_Piping_Drawing_Properties::InitPopup(QObject* owner) {
  auto* doc = dynamic_cast<TDrawingObject*>(owner);
  if (!doc) return -1;
  // The drawing row with its rule values: the document's rule query, whose "_MAX", "_CT" and
  // "_MSG" companions the last run filled; else the row as stored, without them.
  TQ_User row;
  TDataSet* controls = nullptr;
  TDataSet* rules = doc->Document().IBQ_Drawing_Controls;
  if (rules && rules->Active() && !rules->IsEmpty() && rules->FieldByName("DR_ID")->AsInteger() == doc->Document().DrawingId) {
    controls = rules;
  } else {
    try {
      row.SQL().SetText("SELECT * FROM DRAWING WHERE DR_ID = :ID");
      row.ParamByName("ID").SetValue(doc->Document().DrawingId);
      row.Open();
      if (!row.IsEmpty()) controls = &row;
    } catch (...) {
      controls = nullptr;
    }
  }
  const bool oil = fieldText(controls, "DR_OIL_TO_PROVIDE").toDouble() > 0;
  const bool noteWasHidden = Label_Oil_Provided->isHidden();
  resize(width(), PropertiesClientHeight(oil));
  Label_Oil_Provided->setVisible(oil);
  // Grown for the note: placed again, so that it keeps its foot above the page's buttons.
  if (oil && noteWasHidden && isVisible()) PlacePopup();
  lbl_OilTrap->setVisible(doc->Document().OilTrapHeight != 0);
  lblOilTrap->setVisible(doc->Document().OilTrapHeight != 0);
  lblOilTrap->setText(QString::number(qRound(doc->Document().OilTrapHeight)));
  lblMaxL->setText(QString::number(qRound(doc->Document().PipingMaxLength)) + " m");
  lblMaxH->setText(QString::number(qRound(doc->Document().PipingMaxHeight)) + " m");
  int units = 0;
  if (TMemTable* items = doc->Document().Items()) {
    for (items->First(); !items->Eof(); items->Next()) {
      const int kind = items->FieldByName("DI_TYPE")->AsInteger();
      if (kind == 6 || kind == 10) ++units;
    }
  }
  const QColor font = palette().color(QPalette::WindowText);
  for (int n = 1; n <= 22; ++n) {
    QLabel *cur = Current(n), *max = Max(n), *caption = Caption(n);
    if (!cur || !max) continue;
    const QString column = kRules[n - 1].Column;
    cur->setText(RuleValueText(controls, column));
    max->setText(RuleValueText(controls, column + "_MAX"));
    TRuleRowInput in;
    in.Row = n;
    in.Current = cur->text();
    in.Max = max->text();
    in.Bit2 = doc->Document().Bit2;
    in.Wmb = doc->Document().TechnologyCategory == "WMB";
    in.UsesChBox = doc->Document().UsesChBox;
    in.IndoorUnitItems = units;
    const bool visible = RuleRowVisible(in, !cur->isHidden());
    cur->setVisible(visible);
    max->setVisible(visible);
    if (caption) caption->setVisible(visible);
    if (!visible) continue;
    const QString message = fieldText(controls, column + "_MSG");
    if (caption) {
      caption->setToolTip(message);
      caption->setStyleSheet(message.isEmpty() ? QString() : "color:#bd272e");
    }
    cur->setToolTip(message);
    cur->setStyleSheet(fieldText(controls, column + "_CT") == "1" ? QString() : "color:#bd272e");
  }
  Q_UNUSED(font);
  return 0;
}

bool FirstMultikitLimitRaised(TDrawingDocument* doc) {
  if (!doc || doc->DrawingId <= 0 || doc->OutdoorUnitCode.isEmpty()) return false;
  try {
    TQ_User d;
    d.SQL().SetText("SELECT DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT FROM DRAWING WHERE DR_ID = :ID");
    d.ParamByName("ID").SetValue(doc->DrawingId);
    d.Open();
    TQ_Reference o;
    o.SQL().SetText("SELECT OU_BAL_RULE_FIRST_MK_IU_LEN FROM OUTDOOR_UNIT WHERE OU_CODE = :CODE");
    o.ParamByName("CODE").SetValue(doc->OutdoorUnitCode);
    o.Open();
    if (d.IsEmpty() || o.IsEmpty() || d.Fields()[0]->IsNull() || o.Fields()[0]->IsNull()) return false;
    return d.Fields()[0]->AsFloat() > o.Fields()[0]->AsFloat();
  } catch (...) {
    return false;
  }
}

// ---- recommendations ----
TForm_Piping_Recommendation::TForm_Piping_Recommendation(QWidget* owner) : TForm_Piping_Drawing_Popup(owner) {
  setObjectName("Form_Piping_Recommendation");
  SetCaption(TextOr("_Caption_Recommendations", "Recommendations"));
  resize(420, 420);
  const auto bold = [](const QString& text) { return QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()); };
  NewWrappedLabel(this, "Label_Information", bold(TextOr("_Title_Information", "INFORMATION")), 12, 32, 396);
  NewWrappedLabel(this, "Label_Warning", bold(TextOr("_Title_Warning", "WARNING")), 12, 214, 396);
  const auto& keys = RecommendationLabelKeys();
  auto* info = new QScrollArea(this);
  info->setObjectName("ScrollBox_Information");
  info->setGeometry(12, 50, 396, 160);
  auto* warn = new QScrollArea(this);
  warn->setObjectName("ScrollBox_Warning");
  warn->setGeometry(12, 232, 396, 176);
  for (QScrollArea* area : {info, warn}) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    area->setWidget(body);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
  }
  for (int i = 0; i < keys.size(); ++i) {
    auto* area = i < 7 ? info : warn;
    auto* l = new QLabel(i == 0 ? TextOr("_Lib_No_Piping_Recommendation", "No piping recommendation available") : QString(),
                         area->widget());
    l->setObjectName(keys[i].first);
    l->setWordWrap(true);
    area->widget()->layout()->addWidget(l);
  }
  static_cast<QVBoxLayout*>(info->widget()->layout())->addStretch();
  static_cast<QVBoxLayout*>(warn->widget()->layout())->addStretch();
}

TRecommendationInput RecommendationInputOf(TDrawingObject& doc) {
  const TDrawing_Calculation& c = doc.Document().Calculation;
  TRecommendationInput in;
  in.Kvrt = IsKvrtCode(doc.Document().TechnologyCategory);
  in.FirstMultikitRaised = FirstMultikitLimitRaised(&doc.Document());
  for (int i = 0; i < 4; ++i) in.PipeNotAvailable[i] = c.PipeNotAvailable[i];
  in.MultikitsBeforeBranch = c.WarnMultikitsBeforeBranch;
  in.BranchCount = c.WarnBranchCount;
  in.Restriction1 = c.BranchRestriction1;
  in.Restriction2 = c.BranchRestriction2;
  in.LengthsNotFilled = c.LengthsNotFilled;
  in.UnitsNotOnDrawing = c.UnitsNotOnDrawing;
  in.ChargeAboveMaximum = c.ChargeAboveMaximum;
  return in;
}

int TForm_Piping_Recommendation::InitPopup(QObject* owner) {
  auto* doc = dynamic_cast<TDrawingObject*>(owner);
  if (!doc) return -1;
  const QStringList shown = VisibleRecommendationLabels(RecommendationInputOf(*doc));
  for (const auto& [name, key] : RecommendationLabelKeys()) {
    auto* l = findChild<QLabel*>(name);
    if (!key.isEmpty()) l->setText("- " + UiGetText(key));
    l->setVisible(shown.contains(name));
  }
  return 0;
}

void TForm_Piping_Recommendation::PlacePopup() {
  QWidget* main = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "Form_Draw" && w->isVisible()) main = w;
  if (!main) {
    TForm_Ancestor_Popup::PlacePopup();
    return;
  }
  move(main->x() + main->width() - width(), main->y());
}
