/*
 * Popup that chooses the paper size, cut line and print quality for a drawing, keeps the first two
 * in the drawing's row, and starts the print. InitPopup must run first: it ties the popup to a
 * document, picks the row's columns by drawing type and sets the controls from stored values.
 * Clicks go through SaveSettings, which updates the cut line on screen, the row and the document;
 * closing calls it once more. Optional services can replace the row, the cut line and the print
 * routine.
 */
#include "drawings/electrical/uForm_PrintSetup.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QSlider>

#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uReportLayout.h"
#include "app/uTextOr.h"
#include "app/ui/uControlFactory.h"
#include "app/uCoreServices.h"
#include "drawings/electrical/uDrawingReport.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "canvas/AA_DrawingManager.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TDataSet.h"
#include "platform/report/ppReport.h"
#include "platform/ibx/IBQuery.h"

QPointer<TForm_PrintSetup> Form_PrintSetup;


namespace {
template <class W>
W* make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}
}  // namespace

TForm_PrintSetup::TForm_PrintSetup(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setObjectName(QStringLiteral("Form_PrintSetup"));
  SetCaption(TextOr("_Caption_Print_Setup", "Print Setup"));
  resize(220, 200);
  Label_PaperSize = make<QLabel>(this, "Label_PaperSize", 16, 40, 140, 18);
  Label_PaperSize->setText(TextOr("_Lib_Paper_Size", "Paper size"));
  AA_RadioButton_A4 = make<TAA_RadioButton>(this, "AA_RadioButton_A4", 24, 60, 60, 20);
  AA_RadioButton_A4->setText(QStringLiteral("A4"));
  AA_RadioButton_A3 = make<TAA_RadioButton>(this, "AA_RadioButton_A3", 90, 60, 60, 20);
  AA_RadioButton_A3->setText(QStringLiteral("A3"));
  AA_ButtonEx_Print = NewIconButton(this, "AA_ButtonEx_Print", TextOr("_Hint_Print", "Print"), 10);
  AA_ButtonEx_Print->move(160, 52);
  Label_Drawing = make<QLabel>(this, "Label_Drawing", 16, 90, 196, 18);
  Label_Drawing->setText(TextOr("_Lib_Print_Drawing", "Drawing"));
  AA_CheckBox_Display_Cut_Drawing = make<TAA_CheckBox>(this, "AA_CheckBox_Display_Cut_Drawing", 24, 110, 188, 20);
  AA_CheckBox_Display_Cut_Drawing->setText(TextOr("_Lib_Cut_Drawing", "Cut drawing"));
  Label_PrintQuality = make<QLabel>(this, "Label_PrintQuality", 16, 136, 196, 18);
  Label_PrintQuality->setText(TextOr("_Lib_Print_Quality", "Print quality"));
  XiTrackBar_PrintQuality = make<QSlider>(this, "XiTrackBar_PrintQuality", 24, 156, 150, 24);
  XiTrackBar_PrintQuality->setOrientation(Qt::Horizontal);
  XiTrackBar_PrintQuality->setRange(1, 3);
  XiTrackBar_PrintQuality->setValue(2);
  XiTrackBar_PrintQuality->setToolTip(TextOr(
      "_Hint_Print_Quality",
      "1 : normal quality, 2 : good quality, 3 : best quality\r\nIn best quality mode, 1200 dpi setting may be needed."));

  // A click chooses and stores; the radio buttons' double click prints.
  connect(AA_RadioButton_A4, &QRadioButton::clicked, this, [this] {
    paper_ = QStringLiteral("A4");
    SaveSettings(false);
  });
  connect(AA_RadioButton_A3, &QRadioButton::clicked, this, [this] {
    paper_ = QStringLiteral("A3");
    SaveSettings(false);
  });
  connect(AA_CheckBox_Display_Cut_Drawing, &QCheckBox::clicked, this, [this] { SaveSettings(false); });
  AA_ButtonEx_Print->OnClick = [this](QObject*) { PrintDrawing(); };
  // QRadioButton has no double-click signal, so eventFilter picks the event out.
  AA_RadioButton_A4->installEventFilter(this);
  AA_RadioButton_A3->installEventFilter(this);
}

// The save is wrapped because an exception leaving a destructor would end the program.
TForm_PrintSetup::~TForm_PrintSetup() {
  if (Form_PrintSetup == this) Form_PrintSetup = nullptr;
  try {
    SaveSettings(true);
  } catch (...) {
    // A failed store on closing leaves the row as it was; the popup goes in any case.
  }
}

bool TForm_PrintSetup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && (watched == AA_RadioButton_A4 || watched == AA_RadioButton_A3)) {
    PrintDrawing();
    return true;
  }
  return TForm_Ancestor_Popup::eventFilter(watched, event);
}

// The service's row wins over the drawing list. The result can be null, so callers test it.
TDataSet* TForm_PrintSetup::row() const {
  if (const auto& drawingRow = DrawingPrintServices().DrawingRow) return drawingRow();
  return Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
}

// Each of the three settings has two columns. Type 3 uses DR_PAPER_SIZE_2 and its fellows, every
// other type the ones ending in 1.
void TForm_PrintSetup::chooseColumns(int drawingType) {
  const QString n = drawingType == 3 ? QStringLiteral("2") : QStringLiteral("1");
  paperColumn_ = QStringLiteral("DR_PAPER_SIZE_") + n;
  cutPositionColumn_ = QStringLiteral("DR_SPLIT_X_") + n;
  cutDisplayColumn_ = QStringLiteral("DR_DISPLAY_CUT_DRAWING_") + n;
}

int TForm_PrintSetup::InitPopup(QObject* owner) {
  // The click() calls below run SaveSettings through their handlers. This flag lets them update
  // the cut line but stops them from writing the values just read back into the row.
  initialising_ = true;
  auto done = qScopeGuard([this] { initialising_ = false; });
  document_ = dynamic_cast<TDrawingObject*>(owner);
  chooseColumns(document_ ? document_->Document().DrawingType : 1);
  const int result = TForm_Ancestor_Popup::InitPopup(owner);
  TDataSet* r = row();
  const auto& cutLineOf = DrawingPrintServices().CutLineOf;
  // Without a document or a service there is no cut line; its controls are hidden and the popup
  // shrinks.
  cutLine_ = (document_ && cutLineOf) ? cutLineOf(document_) : std::nullopt;
  const bool hasCut = cutLine_.has_value();
  for (QWidget* w : {static_cast<QWidget*>(Label_Drawing), static_cast<QWidget*>(AA_CheckBox_Display_Cut_Drawing),
                     static_cast<QWidget*>(Label_PrintQuality), static_cast<QWidget*>(XiTrackBar_PrintQuality)})
    w->setVisible(hasCut);
  if (hasCut) {
    // A control's foot is its top plus its height.
    resize(width(), AA_CheckBox_Display_Cut_Drawing->y() + AA_CheckBox_Display_Cut_Drawing->height() +
                        XiTrackBar_PrintQuality->height() + 30);
    TField* position = r ? r->FindField(cutPositionColumn_) : nullptr;
    double cut = 0;
    // A stored position comes first, then the default for drawings of type 1, and otherwise 0.
    if (position && !position->IsNull()) cut = position->AsFloat();
    else if (document_ && document_->Document().DrawingType == 1 && cutLine_->DefaultPosition) cut = cutLine_->DefaultPosition();
    if (cutLine_->SetCutPosition) cutLine_->SetCutPosition(cut);
    TField* display = r ? r->FindField(cutDisplayColumn_) : nullptr;
    // click() is used because setChecked() would not emit clicked, so SaveSettings would not run
    // and the cut line would not appear.
    if (display && !display->IsNull() && display->AsInteger() == 1) AA_CheckBox_Display_Cut_Drawing->click();
  } else {
    resize(width(), AA_RadioButton_A4->y() + AA_RadioButton_A4->height() + 30);
  }
  TField* paper = r ? r->FindField(paperColumn_) : nullptr;
  const QString stored = paper ? paper->AsString().trimmed() : QString();
  // Anything but A3, including an empty value or a missing column, becomes A4. The click that
  // follows also runs SaveSettings, so the cut line's visibility is set even when the box stays
  // unchecked.
  paper_ = stored == QLatin1String("A3") ? QStringLiteral("A3") : QStringLiteral("A4");
  (paper_ == QLatin1String("A3") ? AA_RadioButton_A3 : AA_RadioButton_A4)->click();
  return result;
}

// Works in two parts. The cut line's visibility is set even during initialisation, and closing
// hides it whatever the box says. The row is written only after initialisation, and closing stores
// the paper size but leaves the cut settings alone.
void TForm_PrintSetup::SaveSettings(bool closing) {
  if (!document_) return;
  if (cutLine_ && cutLine_->SetCutVisible)
    cutLine_->SetCutVisible(closing ? false : AA_CheckBox_Display_Cut_Drawing->isChecked());
  if (initialising_) return;
  TDataSet* r = row();
  if (!r || !r->Active() || r->IsEmpty()) return;
  // Edit() is called only from browse state; a row already being edited or inserted goes on as it
  // is and is posted below.
  if (r->State() == dsBrowse) r->Edit();
  if (TField* paper = r->FindField(paperColumn_)) paper->SetAsString(paper_);
  document_->Document().PaperSize = paper_;
  if (cutLine_ && !closing) {
    const bool cut = AA_CheckBox_Display_Cut_Drawing->isChecked();
    if (TField* display = r->FindField(cutDisplayColumn_)) display->SetAsInteger(cut ? 1 : 0);
    document_->Document().PrintCut = cut;
    if (cutLine_->CutPosition) document_->Document().CutPosition = cutLine_->CutPosition();
  }
  r->Post();
}

// The popup is disabled so that a second print cannot be started from it while events are
// processed. The guards undo things in reverse order: the panel is shown, then the popup is
// enabled, then the wait scope ends.
void TForm_PrintSetup::PrintDrawing() {
  setEnabled(false);
  TWaitScope wait;
  auto restore = qScopeGuard([this] { setEnabled(true); });
  if (!document_) return;
  if (TDrawingReport* report = DrawingReportOf(document_)) report->ppReport_Drawing->ClosePreview();
  // Lets the closing of the preview take effect before the print begins.
  QApplication::processEvents();
  const int quality = XiTrackBar_PrintQuality->value();
  const TDrawingPrintServices& services = DrawingPrintServices();
  // Held in a QPointer because the panel may be deleted while printing runs; it is shown again
  // only if it was visible before.
  QPointer<QWidget> panel = services.PanelHiddenWhilePrinting ? services.PanelHiddenWhilePrinting(document_) : nullptr;
  const bool panelShown = panel && panel->isVisible();
  if (panel) panel->hide();
  // Shown again even when printing fails.
  auto showPanel = qScopeGuard([panel, panelShown] {
    if (panel && panelShown) panel->show();
  });
  // A print handler replaces the built-in report completely, and only the built-in path reports a
  // failure here.
  if (services.PrintHandler) services.PrintHandler(document_, quality);
  else if (!PrintDrawingReport(document_, quality)) SayPrintFailure(*DrawingReportOf(document_)->ppReport_Drawing);
}

// moc's code for the classes of uForm_PrintSetup.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_PrintSetup.cpp"
