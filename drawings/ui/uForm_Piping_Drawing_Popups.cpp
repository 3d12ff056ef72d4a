/*
 * Builds and fills three popups that explain a piping drawing: a legend of its figures and
 * colours, its rule values beside their limits, and the notes and warnings that apply to it. The
 * constructors lay out the controls once, leaving room for longer translations. InitPopup then
 * takes the drawing as its owner argument and sets texts, visibility and, where it varies, height
 * from it, so it has to run again when the drawing changes. Rule and recommendation labels are
 * looked up again by object name, so the names given at construction and those searched for later
 * must agree.
 */
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"

#include <QFrame>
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

#include <algorithm>

// The popups delete themselves on closing, so these are guarded pointers: they turn null when
// their popup is destroyed. Test them before use.
QPointer<TForm_Piping_Drawing_Legend> Form_Piping_Drawing_Legend;
QPointer<TForm_Piping_Drawing_Properties> Form_Piping_Drawing_Properties;
QPointer<TForm_Piping_Recommendation> Form_Piping_Recommendation;

// Closing the popup destroys it, so no plain pointer to it may be kept past close(). The
// constructor prepares the five-second closing timer but does not start it.
TForm_Piping_Drawing_Popup::TForm_Piping_Drawing_Popup(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  Timer_Close = new QTimer(this);
  Timer_Close->setObjectName("Timer_Close");
  Timer_Close->setSingleShot(true);
  Timer_Close->setInterval(5000);
  // With the popup as the context object, the connection ends with it, so a late timeout cannot
  // reach a destroyed popup.
  connect(Timer_Close, &QTimer::timeout, this, [this] { close(); });
}

// ---- legend ----
namespace {
// The legend's texts stand in its frame, below the title band; the main-branch line lies in the
// part of the frame that the shorter frame leaves out.
constexpr int kLegendFrameLeft = 8, kLegendFrameTop = 28, kLegendMargin = 4, kLegendGap = 3;
// The first width is where the widening starts, the second where it gives up: 496 plus 63 steps of
// 8 is exactly 1000.
constexpr int kLegendTextWidth = 496, kLegendWidestText = 1000;
}  // namespace

// The labels are created at provisional positions, measured to find a common width, and only then
// placed. The height set here is the tall one with the main-branch line; ShowMainBranch later
// changes heights but keeps the width found here.
TForm_Piping_Drawing_Legend::TForm_Piping_Drawing_Legend(QWidget* owner) : TForm_Piping_Drawing_Popup(owner) {
  setObjectName("Form_Piping_Drawing_Legend");
  SetCaption(TextOr("_Caption_Piping_Legend", "Piping drawing legend"));
  SetIcon(QStringLiteral("ImageIdle_Legend"));
  Frame_Legend = new QFrame(this);
  Frame_Legend->setObjectName("Frame_Legend");
  Frame_Legend->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // A press on the frame or its texts drags the popup, as one on the popup does.
  Frame_Legend->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The text is escaped because it goes into markup: a "<" or "&" in a translation must show as
  // itself. Colour and text go in through one arg call, so a "%1" inside the text is not taken for
  // a placeholder.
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
  QList<QLabel*> labels;
  for (int i = 0; i < texts.size(); ++i)
    labels << NewWrappedLabel(Frame_Legend, QString("Label_Legend%1").arg(i + 1), texts[i], kLegendMargin, 0,
                              kLegendTextWidth);
  // Kept out of the list of labels, so its height does not count when the others are fitted into
  // the shorter frame.
  Label_Main_Branch = NewWrappedLabel(Frame_Legend, "Label_Main_Branch",
                                      TextOr("_Legend_Main_Branch", "Red Multikit = Main branch"), kLegendMargin, 0,
                                      kLegendTextWidth);
  // The texts fill the shorter frame whole: a language whose texts need more lines widens the
  // popup until they fit.
  const int room = LegendFrameHeight(false) - kLegendMargin;
  int width = kLegendTextWidth;
  // Each pass lays the labels out anew at the current width, since a wider label may wrap into
  // fewer lines. The last pass leaves them in their final place.
  for (;; width += 8) {
    int y = kLegendMargin;
    for (QLabel* label : labels) {
      label->setGeometry(kLegendMargin, y, width, label->heightForWidth(width));
      // QRect's bottom() is top + height - 1, hence the 1. A label at 4 that is 30 high has its
      // bottom at 33, and the next one starts at 37.
      y = label->geometry().bottom() + 1 + kLegendGap;
    }
    // y already includes the gap after the last label, which needs no room, so it is taken off
    // before comparing. At the widest width the loop ends even if the texts still do not fit.
    if (y - kLegendGap <= room || width >= kLegendWidestText) break;
  }
  // Starts below the foot of the shorter frame, so showing or hiding this line moves none of the
  // other texts.
  Label_Main_Branch->setGeometry(kLegendMargin, LegendFrameHeight(false) + kLegendGap, width,
                                 Label_Main_Branch->heightForWidth(width));
  Frame_Legend->setGeometry(kLegendFrameLeft, kLegendFrameTop, width + 2 * kLegendMargin, LegendFrameHeight(true));
  resize(Frame_Legend->width() + 2 * kLegendFrameLeft, LegendClientHeight(true));
}

// An owner that is not a drawing counts as one without a main branch: the popup takes its short
// form and the call still returns 0.
int TForm_Piping_Drawing_Legend::InitPopup(QObject* owner) {
  auto* doc = dynamic_cast<TDrawingObject*>(owner);
  ShowMainBranch(doc && IsKvrtCode(doc->Document().TechnologyCategory));
  return 0;
}

// Popup, frame and label change together: the frame has to be tall enough for the line before it
// can be seen, and the popup tall enough for the frame.
void TForm_Piping_Drawing_Legend::ShowMainBranch(bool shown) {
  resize(width(), LegendClientHeight(shown));
  Frame_Legend->resize(Frame_Legend->width(), LegendFrameHeight(shown));
  Label_Main_Branch->setVisible(shown);
}

// ---- properties ----
namespace {
// Column names a field of the drawing row and is also the stem of its "_MAX", "_CT" and "_MSG"
// companions and of the caption's text key. A null Caption marks a rule without a line of its own.
struct TRuleRow {
  const char* Column;
  const char* Caption;
};
// The position is the rule's number less one. That number is used in isHeightRow, in the label
// names, in the tests for 4 and 15 and in the input of RuleRowVisible, so inserting or moving an
// entry means changing those too.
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
// Picks the block a rule is listed in: these numbers go under the height heading, the others under
// the length heading.
bool isHeightRow(int n) { return n == 4 || n == 5 || n == 7 || n == 8 || n == 10 || n == 11 || n == 13; }

// A missing dataset, a missing field and a null value all give an empty text. That lets callers
// ask for the companion fields even when the row is the stored one, which lacks them.
QString fieldText(TDataSet* ds, const QString& name) {
  TField* f = ds ? ds->FindField(name) : nullptr;
  return f && !f->IsNull() ? f->AsString() : QString();
}
}  // namespace

// n counts from 1 to 22; the caller keeps to that range, as the array is read without a check.
const char* TForm_Piping_Drawing_Properties::Column(int n) { return kRules[n - 1].Column; }

// Works in two passes: the captions are created first and measured, then the values are placed to
// the right of the widest one. If a caption needs 350 instead of 320, gained is 30: the values
// stand at 370 and 435 and the popup is 500 wide.
TForm_Piping_Drawing_Properties::TForm_Piping_Drawing_Properties(QWidget* owner) : TForm_Piping_Drawing_Popup(owner) {
  setObjectName("Form_Piping_Drawing_Properties");
  SetCaption(TextOr("_Caption_Piping_Properties", "Properties"));
  SetIcon(QStringLiteral("ImageIdle_Tech"));
  // The rules' captions take one line each: a language whose captions are longer than the
  // designed column widens it, and the values, the notes and the popup move or grow with it.
  constexpr int kCaptionWidth = 320, kCurrentLeft = 340, kMaxLeft = 405;
  QList<QPair<int, QLabel*>> captions;  // by rule
  // One running position for each block, starting 18 below its heading. The 14 length lines run
  // from 52 to 234, clear of the height heading at 254; the six height lines run from 272 to 342,
  // clear of the values from 380 on.
  int yLength = 52, yHeight = 272;
  for (int n = 1; n <= 22; ++n) {
    // Rule 15, the oil to provide, gets no labels; InitPopup reads its value directly to decide on
    // the oil note.
    if (n == 15) continue;
    // A reference, so that the step at the end of the loop body advances the block this rule
    // belongs to.
    int& y = isHeightRow(n) ? yHeight : yLength;
    const QByteArray key = QByteArray("_Rule_") + kRules[n - 1].Column;
    auto* caption = NewWrappedLabel(this, QString("lbl_Control%1Max").arg(n),
                                    kRules[n - 1].Caption ? TextOr(key.constData(), kRules[n - 1].Caption) : QString(), 12, y,
                                    kCaptionWidth);
    // Without wrapping, sizeHint gives the width of the whole caption on one line, which the
    // widening below is measured by.
    caption->setWordWrap(false);
    captions.append({n, caption});
    if (n != 4) y += 14;  // row 4 has no row of its own
  }
  int captionWidth = kCaptionWidth;
  for (const auto& [n, caption] : captions) captionWidth = std::max(captionWidth, caption->sizeHint().width());
  const int gained = captionWidth - kCaptionWidth;
  for (const auto& [n, caption] : captions) caption->setGeometry(12, caption->y(), captionWidth, caption->sizeHint().height());
  resize(470 + gained, 457);
  const auto bold = [](const QString& text) { return QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()); };
  NewWrappedLabel(this, "Label_Length_Rules", bold(TextOr("_Lib_Length_Piping_Rules", "Length piping rules")), 12, 34, 300);
  NewWrappedLabel(this, "Label_Height_Rules", bold(TextOr("_Lib_Height_Piping_Rules", "Height piping rules")), 12, 254, 300);
  for (int head : {34, 254}) {
    NewWrappedLabel(this, QString("Label_Current_%1").arg(head), TextOr("_Lib_Rule_Current", "Current"), kCurrentLeft + gained,
                    head, 60);
    NewWrappedLabel(this, QString("Label_Max_%1").arg(head), TextOr("_Lib_Rule_Max", "Max"), kMaxLeft + gained, head, 55);
  }
  for (const auto& [n, caption] : captions) {
    auto* cur = NewWrappedLabel(this, QString("lblControl%1Cur").arg(n), "", kCurrentLeft + gained, caption->y(), 60);
    auto* max = NewWrappedLabel(this, QString("lblControl%1Max").arg(n), "", kMaxLeft + gained, caption->y(), 55);
    // Rules 4 and 5 share the position 272, because 4 did not advance it. Its labels exist but are
    // hidden, or they would lie over those of rule 5.
    if (n == 4) {
      cur->hide();
      max->hide();
      caption->hide();
    }
  }
  NewWrappedLabel(this, "Label_Values_Used", bold(TextOr("_Lib_Values_Used_In_Selection", "Values used in selection")), 12,
                  380, 300);
  NewWrappedLabel(this, "Label_MaxL", TextOr("_Lib_Length_Colon", "Length :"), 12, 396, 80);
  lblMaxL = NewWrappedLabel(this, "lblMaxL", "", 95, 396, 60);
  lblMaxL->setToolTip(TextOr("_Hint_Max_Piping_Length_Used", "Maximum piping length used in the selection"));
  NewWrappedLabel(this, "Label_MaxH", TextOr("_Lib_Height_Colon", "Height :"), 200, 396, 80);
  lblMaxH = NewWrappedLabel(this, "lblMaxH", "", 283, 396, 60);
  lblMaxH->setToolTip(TextOr("_Hint_Max_Piping_Height_Used", "Maximum piping height used in the selection"));
  lbl_OilTrap = NewWrappedLabel(this, "lbl_OilTrap", TextOr("_Lib_Oil_Trap_Height", "Oil trap height (OU Higher)"), 12, 414,
                                captionWidth);
  lblOilTrap = NewWrappedLabel(this, "lblOilTrap", "", kCurrentLeft + gained, 414, 60);
  Label_Oil_Provided = NewWrappedLabel(
      this, "Label_Oil_Provided",
      TextOr("_Lib_Oil_To_Add", "If the total length is > 80 m, it is necessary to add oil. 0.4l of FVC68D type."), 12, 436,
      446 + gained);
  // Hidden explicitly, so that InitPopup can tell from isHidden() whether the note is new and the
  // popup has grown.
  Label_Oil_Provided->hide();
}

// Current and Max find the value labels, Caption the text before them. The names of the last two
// differ by one underscore: "lblControl5Max" is the limit, "lbl_Control5Max" the caption. For rule
// 15 they return null.
QLabel* TForm_Piping_Drawing_Properties::Current(int n) const { return findChild<QLabel*>(QString("lblControl%1Cur").arg(n)); }
QLabel* TForm_Piping_Drawing_Properties::Max(int n) const { return findChild<QLabel*>(QString("lblControl%1Max").arg(n)); }
QLabel* TForm_Piping_Drawing_Properties::Caption(int n) const { return findChild<QLabel*>(QString("lbl_Control%1Max").arg(n)); }

// Chooses the row to read from, then sets the oil note and height, the values used in the
// selection, and last the rule lines. Without a drawing as owner the labels stay as they were and
// the base result is returned. Hidden lines leave their space empty, as nothing is moved up.
int TForm_Piping_Drawing_Properties::InitPopup(QObject* owner) {
  const int result = TForm_Ancestor_Popup::InitPopup(owner);
  auto* doc = dynamic_cast<TDrawingObject*>(owner);
  if (!doc) return result;
  // The drawing row with its rule values: the document's rule query, whose "_MAX", "_CT" and
  // "_MSG" companions the last run filled; else the row as stored, without them.
  TQ_User row;
  // May come to point at the local query above, which is therefore declared outside the try block
  // and lives until the method returns.
  TDataSet* controls = nullptr;
  TDataSet* rules = doc->Document().IBQ_Drawing_Controls;
  // The rule query may be closed, empty or still on another drawing, so its key is compared before
  // its values are taken for this one.
  if (rules && rules->Active() && !rules->IsEmpty() && rules->FieldByName("DR_ID")->AsInteger() == doc->Document().DrawingId) {
    controls = rules;
  } else {
    try {
      row.SQL().SetText("SELECT * FROM DRAWING WHERE DR_ID = :ID");
      row.ParamByName("ID").SetValue(doc->Document().DrawingId);
      row.Open();
      if (!row.IsEmpty()) controls = &row;
    } catch (...) {
      // Without the drawing's row the popup shows the defaults.
      controls = nullptr;
    }
  }
  // An empty text converts to 0, so without a row or a value the oil note stays away.
  const bool oil = fieldText(controls, "DR_OIL_TO_PROVIDE").toDouble() > 0;
  // Read before the visibility changes below. isHidden() is the label's own setting, whereas
  // isVisible() would also be false while the popup itself is not yet shown.
  const bool noteWasHidden = Label_Oil_Provided->isHidden();
  resize(width(), PropertiesClientHeight(oil));
  Label_Oil_Provided->setVisible(oil);
  // Grown for the note: placed again, so that it keeps its foot above the page's buttons.
  if (oil && noteWasHidden && isVisible()) PlacePopup();
  // A height of zero means there is no oil trap to report, so caption and value disappear
  // together.
  lbl_OilTrap->setVisible(doc->Document().OilTrapHeight != 0);
  lblOilTrap->setVisible(doc->Document().OilTrapHeight != 0);
  lblOilTrap->setText(QString::number(qRound(doc->Document().OilTrapHeight)));
  lblMaxL->setText(QString::number(qRound(doc->Document().PipingMaxLength)) + " m");
  lblMaxH->setText(QString::number(qRound(doc->Document().PipingMaxHeight)) + " m");
  // Counts the items of types 6 and 10 once, before the rule loop, because RuleRowVisible is given
  // the number for every row.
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
    // Skips rule 15, which has no value labels.
    if (!cur || !max) continue;
    const QString column = kRules[n - 1].Column;
    cur->setText(RuleValueText(controls, column));
    max->setText(RuleValueText(controls, column + "_MAX"));
    // The texts just set are part of the input, so both labels have to be filled before the row's
    // visibility is asked for.
    TRuleRowInput in;
    in.Row = n;
    in.Current = cur->text();
    in.Max = max->text();
    in.Bit2 = doc->Document().Bit2;
    in.Wmb = doc->Document().TechnologyCategory == "WMB";
    in.UsesChBox = doc->Document().UsesChBox;
    in.IndoorUnitItems = units;
    // A rule without a caption has no line of its own: its values would lie over the next rule's.
    const bool visible = kRules[n - 1].Caption && RuleRowVisible(in, !cur->isHidden());
    // What is set here is passed to RuleRowVisible on the next fill as the row's former state, so
    // the outcome of one fill is an input to the next.
    cur->setVisible(visible);
    max->setVisible(visible);
    if (caption) caption->setVisible(visible);
    // A hidden row keeps its old tooltips and colours; they are set anew when it is shown again.
    if (!visible) continue;
    const QString message = fieldText(controls, column + "_MSG");
    // An empty message also has to be applied: it clears the tooltip and the red left by an
    // earlier fill.
    if (caption) {
      caption->setToolTip(message);
      caption->setStyleSheet(message.isEmpty() ? QString() : "color:#bd272e");
    }
    cur->setToolTip(message);
    cur->setStyleSheet(fieldText(controls, column + "_CT") == "1" ? QString() : "color:#bd272e");
  }
  Q_UNUSED(font);
  return result;
}

// Compares the drawing's own limit for the total length after the first multikit with the value of
// its outdoor unit. Only a larger one counts as raised: 50 against 40 gives true, 40 against 40
// false. No document, no saved drawing, no unit code, a missing row or a null on either side gives
// false.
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
    // The rows are tested before their fields, so no value is read from an empty result.
    if (d.IsEmpty() || o.IsEmpty() || d.Fields()[0]->IsNull() || o.Fields()[0]->IsNull()) return false;
    return d.Fields()[0]->AsFloat() > o.Fields()[0]->AsFloat();
  } catch (...) {
    // Without both lengths the rule is not broken.
    return false;
  }
}

// ---- recommendations ----
TForm_Piping_Recommendation::TForm_Piping_Recommendation(QWidget* owner) : TForm_Piping_Drawing_Popup(owner) {
  setObjectName("Form_Piping_Recommendation");
  SetCaption(TextOr("_Caption_Recommendations", "Recommendations"));
  SetIcon(QStringLiteral("ImageIdle_Exclam"));
  resize(420, 420);
  const auto bold = [](const QString& text) { return QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()); };
  NewWrappedLabel(this, "Label_Information", bold(TextOr("_Title_Information", "INFORMATION")), 12, 32, 396);
  NewWrappedLabel(this, "Label_Warning", bold(TextOr("_Title_Warning", "WARNING")), 12, 214, 396);
  // This list gives each label's object name and text key. InitPopup walks the same list, so both
  // must go on using it.
  const auto& keys = RecommendationLabelKeys();
  auto* info = new QScrollArea(this);
  info->setObjectName("ScrollBox_Information");
  info->setGeometry(12, 50, 396, 160);
  auto* warn = new QScrollArea(this);
  warn->setObjectName("ScrollBox_Warning");
  warn->setGeometry(12, 232, 396, 176);
  // The body and its layout have to exist before the labels are created, since those take
  // area->widget() as parent. A resizable body follows the width of its scroll area, which the
  // wrapped labels need to break their lines.
  for (QScrollArea* area : {info, warn}) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    area->setWidget(body);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
  }
  for (int i = 0; i < keys.size(); ++i) {
    // The place in the list decides the box: the first seven go under information, the rest under
    // warning. A new information entry inserted among them means raising the 7.
    auto* area = i < 7 ? info : warn;
    // Only the first label is given a text here. InitPopup sets the text of those with a key and
    // leaves the others as they are.
    auto* l = new QLabel(i == 0 ? TextOr("_Lib_No_Piping_Recommendation", "No piping recommendation available") : QString(),
                         area->widget());
    l->setObjectName(keys[i].first);
    l->setWordWrap(true);
    area->widget()->layout()->addWidget(l);
  }
  // Added after the labels, so the stretch takes the free space below them and the few that are
  // visible stay at the top.
  static_cast<QVBoxLayout*>(info->widget()->layout())->addStretch();
  static_cast<QVBoxLayout*>(warn->widget()->layout())->addStretch();
}

// Copies the flags and counts as the last calculation left them and starts none itself, so the
// calculation has to be up to date before the call. The raised limit is the exception: it is read
// from the database on each call.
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

// Decides once which labels apply, then goes through the whole list so that notes from an earlier
// fill are hidden again. An owner that is not a drawing gives -1 and leaves the labels untouched.
int TForm_Piping_Recommendation::InitPopup(QObject* owner) {
  auto* doc = dynamic_cast<TDrawingObject*>(owner);
  if (!doc) return -1;
  const QStringList shown = VisibleRecommendationLabels(RecommendationInputOf(*doc));
  for (const auto& [name, key] : RecommendationLabelKeys()) {
    // Used without a null check because the constructor made a label for each name in this list.
    auto* l = findChild<QLabel*>(name);
    if (!key.isEmpty()) l->setText("- " + UiGetText(key));
    l->setVisible(shown.contains(name));
  }
  return 0;
}

// Aligns the popup's right edge with that of the drawing window, at its top: a window at x 100
// that is 1200 wide puts this popup, 420 wide, at 880. Without such a window the base class places
// it.
void TForm_Piping_Recommendation::PlacePopup() {
  QWidget* main = nullptr;
  // The window is found by its object name, so renaming it would silently bring back the base
  // placement. Hidden windows are passed over, and if several match the last one is used.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "Form_Draw" && w->isVisible()) main = w;
  if (!main) {
    TForm_Ancestor_Popup::PlacePopup();
    return;
  }
  move(main->x() + main->width() - width(), main->y());
}
