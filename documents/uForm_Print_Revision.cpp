/*
 * Lets the user choose the documents and the first page number of a revision book, then hands
 * those choices to Book and reports what came out. The constructor makes the controls, FormCreate
 * gives them the state that depends on the revision and the language, and layoutControls closes
 * the gaps left by hidden rows. PRINT goes through Options into PrintRevisionBook, where Book.Run
 * works while its callbacks move the progress window. The event loop can turn during that run, so
 * printing_ and closeAfterRun_ make a close wait until the run has left the form.
 */
#include "documents/uForm_Print_Revision.h"

#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>

#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uLog.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uProgressPanel.h"
#include "app/ui/uWaitCursor.h"
#include "drawings/ui/uForm_Technical_Data.h"

// A QPointer, so it turns null by itself when the form is deleted; test it before use.
QPointer<TForm_Print_Revision> Form_Print_Revision;

namespace {

constexpr int kWidth = 520;
constexpr int kBoxLeft = 40;
constexpr int kRowHeight = 24;

// A function rather than a constant: the text is looked up at each call, so it is not fixed when
// the program starts.
QString progressBase() { return TextOr("_Text_Generating_Report", "Generating report, please wait ..."); }

}  // namespace

// Places the controls from top to bottom with a running y. These positions are provisional:
// layoutControls moves the rows again once FormCreate has decided which ones are hidden.
TForm_Print_Revision::TForm_Print_Revision(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  setObjectName(QStringLiteral("Form_Print_Revision"));
  SetCaption(TextOr("_Caption_Print_Revision", "PRINT REVISION NUMBER"));
  resize(kWidth, 640);
  // An empty text is not registered with texts_; such a label, like Label_ExportDir, gets its own
  // entry in FormCreate instead.
  auto label = [this](const char* name, const QString& text, const QRect& place, bool bold) {
    QLabel* l = NewLabel(this, name, text, place, TTextLook().Bolded(bold));
    if (!text.isEmpty()) texts_.Caption(l, text);
    return l;
  };
  auto radio = [this](const char* name, const QString& text, int x, int y) {
    auto* r = new TAA_RadioButton(this);
    r->setObjectName(QString::fromLatin1(name));
    r->setGeometry(x, y, 200, kRowHeight);
    texts_.Caption(r, text);
    return r;
  };
  // Top of the next row. The steps below give 40 for the first heading, 64 for the models, 100 for
  // the second heading and 124 for the cover box, the row from which layoutControls later starts.
  int y = 40;
  Label2 = label("Label2", TextOr("_Lib_Select_Document_Model", "SELECT A DOCUMENT MODEL"), {20, y, 480, 20}, true);
  y += 24;
  AA_RadioButton_Project = radio("AA_RadioButton_Project", TextOr("_Lib_Model_Project", "PROJECT"), kBoxLeft, y);
  AA_RadioButton_Commission = radio("AA_RadioButton_Commission", TextOr("_Lib_Model_Commission", "COMMISSION"), kBoxLeft + 220, y);
  y += 36;
  Label1 = label("Label1", TextOr("_Lib_Choose_Elements_To_Print", "CHOOSE ELEMENTS TO PRINT"), {20, y, 480, 20}, true);
  y += 24;
  // Takes y by reference and moves it down one row per call, so the order of the calls is the
  // order on the dialog. The width stops 20 short of the right edge: 520 - 40 - 20 = 460, or 440
  // for a box indented by 20.
  auto box = [this, &y](const char* name, const QString& text, int indent = 0) {
    auto* b = new TAA_CheckBox(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(kBoxLeft + indent, y, kWidth - kBoxLeft - indent - 20, kRowHeight);
    if (!text.isEmpty()) texts_.Caption(b, text);
    y += kRowHeight;
    return b;
  };
  AA_CheckBox_Cover = box("AA_CheckBox_Cover", TextOr("_Text_Cover", "COVER"));
  AA_CheckBox_Contents = box("AA_CheckBox_Contents", TextOr("_Text_Contents", "CONTENTS"));
  AA_CheckBox_Selection = box("AA_CheckBox_Selection", TextOr("_Text_Selection", "SELECTION"));
  // Boxes made with an empty text get their caption in FormCreate, because some of those captions
  // depend on whether the revision has connection recaps.
  AA_CheckBox_Piping_Drawing = box("AA_CheckBox_Piping_Drawing", QString());
  AA_CheckBox_Regulation_Drawing = box("AA_CheckBox_Regulation_Drawing", QString());
  AA_CheckBox_Power_Supply = box("AA_CheckBox_Power_Supply", QString());
  AA_CheckBox_Switches = box("AA_CheckBox_Switches", QString());
  AA_CheckBox_Equipment_List = box("AA_CheckBox_Equipment_List", QString());
  AA_CheckBox_Product_Description = box("AA_CheckBox_Product_Description", QString());
  AA_CheckBox_Technical_Data = box("AA_CheckBox_Technical_Data", TextOr("_Lib_Lokring_Documentation", "VULKAN LOKRING DOCUMENTATION"));
  AA_CheckBox_Appendix = box("AA_CheckBox_Appendix", TextOr("_Text_Appendix", "APPENDIX"));
  AA_CheckBox_Check_List = box("AA_CheckBox_Check_List", TextOr("_Text_Check_List", "CHECK LIST"), 20);
  AA_CheckBox_Commissioning_Report =
      box("AA_CheckBox_Commissioning_Report", TextOr("_Text_Commissioning_Report", "COMMISSIONING REPORT"), 20);
  y += 6;
  AA_CheckBox_Export = box("AA_CheckBox_Export", QString());
  y += 6;

  Button_Select_All = new QPushButton(this);
  Button_Select_All->setObjectName(QStringLiteral("Button_Select_All"));
  Button_Select_All->setGeometry(kBoxLeft, y, 130, 26);
  texts_.Caption(Button_Select_All, QStringLiteral("Select all"));
  Button_Select_None = new QPushButton(this);
  Button_Select_None->setObjectName(QStringLiteral("Button_Select_None"));
  Button_Select_None->setGeometry(kBoxLeft + 140, y, 130, 26);
  texts_.Caption(Button_Select_None, QStringLiteral("Select none"));
  y += 34;

  Label_PageStart = label("Label_PageStart", TextOr("_Lib_Start_Page_Number", "Start page number :"), {kBoxLeft, y, 200, 22}, false);
  JvSpinEdit_PageStart = new QSpinBox(this);
  JvSpinEdit_PageStart->setObjectName(QStringLiteral("JvSpinEdit_PageStart"));
  // The spin box itself keeps the page number within 1 to 1000, so Options passes it on without a
  // check.
  JvSpinEdit_PageStart->setRange(1, 1000);
  JvSpinEdit_PageStart->setValue(1);
  JvSpinEdit_PageStart->setGeometry(kBoxLeft + 205, y, 80, 22);
  y += 30;
  Label_ExportDir = label("Label_ExportDir", QString(), {20, y, 480, 34}, false);
  Label_ExportDir->setWordWrap(true);
  y += 38;
  Label_Technical_Data = label("Label_Technical_Data", TextOr("_Lib_Technical_Data_Colon", "TECHNICAL DATA :"), {20, y, 175, 20}, true);
  PJHotLabel_TOVRANE = new QLabel(this);
  PJHotLabel_TOVRANE->setObjectName(QStringLiteral("PJHotLabel_TOVRANE"));
  PJHotLabel_TOVRANE->setGeometry(200, y, 300, 20);
  PJHotLabel_TOVRANE->setOpenExternalLinks(true);
  PJHotLabel_TOVRANE->setTextFormat(Qt::RichText);

  JvProgressDialog_Print = new QProgressDialog(this);
  JvProgressDialog_Print->setObjectName(QStringLiteral("JvProgressDialog_Print"));
  // Cancel stops the run at its next step, and a word processor that does not answer at once.
  auto* cancel = new QPushButton(JvProgressDialog_Print);
  cancel->setObjectName(QStringLiteral("Button_Cancel_Print"));
  // The setter ignores the text it is given and looks the caption up itself under the shared
  // Cancel key.
  texts_.Add(QStringLiteral("Button_Cancel_Print.Caption"), QString(),
             [cancel](const QString&) { cancel->setText(TextOr("SMsgDlgCancel", "Cancel")); });
  JvProgressDialog_Print->setCancelButton(cancel);
  // Cancelling only tells Book to stop; the window is hidden later, by PrintRevisionBook, when the
  // run has actually ended.
  connect(JvProgressDialog_Print, &QProgressDialog::canceled, this, [this] { Book.Cancel(); });
  JvProgressDialog_Print->setMinimumDuration(0);
  // With auto reset left on, the dialog would reset and hide itself as soon as the value reached
  // the maximum, which can happen before the run is over.
  JvProgressDialog_Print->setAutoReset(false);
  JvProgressDialog_Print->setAutoClose(false);
  JvProgressDialog_Print->setLabelText(progressBase());
  // The window shows only while a book is made: a progress dialog shows by itself a few seconds
  // after it is made, or after its first value, until it is reset.
  JvProgressDialog_Print->reset();
  JvProgressDialog_Print->hide();
}

TForm_Print_Revision::~TForm_Print_Revision() = default;

// The one list that both layoutControls and SetAllChecks go by. A new document box has to be added
// here, at its place from top to bottom, as well as in Options and in both models. The printer
// manager box stays out because it chooses how the book is made, not what goes in it.
QList<TAA_CheckBox*> TForm_Print_Revision::documentBoxes() const {
  return {AA_CheckBox_Cover,
          AA_CheckBox_Contents,
          AA_CheckBox_Selection,
          AA_CheckBox_Piping_Drawing,
          AA_CheckBox_Regulation_Drawing,
          AA_CheckBox_Power_Supply,
          AA_CheckBox_Switches,
          AA_CheckBox_Equipment_List,
          AA_CheckBox_Product_Description,
          AA_CheckBox_Technical_Data,
          AA_CheckBox_Appendix,
          AA_CheckBox_Check_List,
          AA_CheckBox_Commissioning_Report};
}

// The order matters: the recaps are read first because captions and visibility depend on them, the
// signals are connected before the first model is applied, and the layout comes last because it
// measures finished captions.
void TForm_Print_Revision::FormCreate() {
  TForm_Ancestor_Modal::FormCreate();
  // Without a project module the revision is 0, the same fallback PrintRevisionBook uses.
  const int revision = DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0;
  HasConnectionRecaps = TDataModule_Print_Revision::HasConnectionRecaps(revision);
  const QString withLokring = HasConnectionRecaps
                                  ? QStringLiteral(" (") + TextOr("_Text_With_Lokring", "with VULKAN LOKRING") + u')'
                                  : QString();
  // Registers a setter that looks the text up again each time it is called. The suffix is copied
  // in at registration, so it keeps the wording it had when the dialog was made.
  auto constant = [this](TAA_CheckBox* b, const char* key, const char* fallback, const QString& suffix = QString()) {
    texts_.Add(b->objectName() + QStringLiteral(".Caption"), QString::fromLatin1(fallback),
               [b, key, fallback, suffix](const QString&) { b->setText(TextOr(key, fallback) + suffix); });
  };
  constant(AA_CheckBox_Piping_Drawing, "_Piping_Type_Drawing_Title", "Piping drawing", withLokring);
  constant(AA_CheckBox_Regulation_Drawing, "_Regulation_Drawing_Type_Title", "Control-system drawing");
  constant(AA_CheckBox_Power_Supply, "_Power_Supply_Drawing_Type_Title", "Power supply");
  constant(AA_CheckBox_Switches, "_Switches_Title", "Switch settings");
  constant(AA_CheckBox_Equipment_List, "_Equipment_List_Title", "Equipment list", withLokring);
  constant(AA_CheckBox_Product_Description, "_Product_Description_Title", "Product description");
  constant(AA_CheckBox_Export, "_Text_Show_Printer_Manager", "Printer manager (default)");
  texts_.Add(QStringLiteral("AA_CheckBox_Export.Hint"), QString(), [this](const QString&) {
    AA_CheckBox_Export->setToolTip(
        TextOr("_Text_Hint_Printer_Manager",
               "Untick to make the whole book as one PDF file with the program's own PDF output."));
  });
  texts_.Add(QStringLiteral("Label_ExportDir.Caption"), QString(), [this](const QString&) {
    // A long folder breaks after any of its separators rather than running past the label.
    QString text = ProjectExportText();
    // Puts a zero-width space after each separator, a place where word wrap may break the line
    // without showing anything. This text is for display only: as a path it would no longer match
    // the folder.
    text.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    Label_ExportDir->setText(text);
  });
  AA_CheckBox_Export->setChecked(true);

  // Hidden boxes still count: the models and "Select all" tick them.
  for (QWidget* w : {static_cast<QWidget*>(AA_CheckBox_Appendix), static_cast<QWidget*>(AA_CheckBox_Check_List),
                     static_cast<QWidget*>(AA_CheckBox_Commissioning_Report),
                     static_cast<QWidget*>(JvSpinEdit_PageStart), static_cast<QWidget*>(Label_PageStart)}) {
    // Tag 2 marks a row as hidden for layoutControls, and hide() makes it so on screen. The two
    // have to be set together, or the layout would leave a gap or put a visible row under another.
    SetTag(w, 2);
    w->hide();
  }
  // The box appears only when the revision has connection recaps, and
  // AA_RadioButton_CommissionClick looks at this visibility before ticking it.
  SetTag(AA_CheckBox_Technical_Data, HasConnectionRecaps ? 0 : 2);
  AA_CheckBox_Technical_Data->setVisible(HasConnectionRecaps);
  // The technical data link is offered in French only; in another language, or without a Manager,
  // its label and link are both hidden.
  const bool french = Manager && Manager->LanguageCode == QLatin1String("FR");
  const QString address = TechnicalDataLinkAddress().toHtmlEscaped();
  PJHotLabel_TOVRANE->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address));
  for (QLabel* l : {Label_Technical_Data, PJHotLabel_TOVRANE}) {
    SetTag(l, french ? 0 : 2);
    l->setVisible(french);
  }

  // A model applies when it is chosen: a click on the model already chosen keeps the boxes as the
  // user left them.
  connect(AA_RadioButton_Project, &QRadioButton::toggled, this, [this](bool on) {
    if (on) AA_RadioButton_ProjectClick();
  });
  connect(AA_RadioButton_Commission, &QRadioButton::toggled, this, [this](bool on) {
    if (on) AA_RadioButton_CommissionClick();
  });
  // Connected to toggled rather than clicked, so the two dependent boxes also follow when a model
  // or SetAllChecks changes the appendix by code.
  connect(AA_CheckBox_Appendix, &QCheckBox::toggled, this, [this] { AA_CheckBox_AppendixClick(); });
  connect(Button_Select_All, &QPushButton::clicked, this, [this] { SetAllChecks(true); });
  connect(Button_Select_None, &QPushButton::clicked, this, [this] { SetAllChecks(false); });
  texts_.Caption(AA_Button_OK, QStringLiteral("PRINT"));
  texts_.Caption(AA_Button_Cancel, QStringLiteral("CLOSE"));
  // Checking the button runs the handler through toggled. The direct call after it covers a button
  // that was already checked, when toggled is not emitted; running it twice gives the same ticks.
  AA_RadioButton_Project->setChecked(true);
  AA_RadioButton_ProjectClick();
  layoutControls();
}

// Can be run again at any time: it starts from the cover box, which stays where it is, and works
// out the other rows from there.
void TForm_Print_Revision::layoutControls() {
  // The rows follow one another; a hidden one takes no room (it lies under the next).
  int y = AA_CheckBox_Cover->y();
  // Goes by the tag and not by isVisible(), which is false for each child until the dialog itself
  // is on screen and would collapse all the rows.
  auto row = [&y](QWidget* w, int height) {
    w->move(w->x(), y);
    if (ControlTag(w) != 2) y += height;
  };
  for (TAA_CheckBox* b : documentBoxes()) row(b, kRowHeight);
  y += 6;
  row(AA_CheckBox_Export, kRowHeight + 6);
  // Shares its line with the button after it, so it is moved without advancing y; row() then
  // advances once for both. The page number label and its spin box work the same way.
  Button_Select_All->move(Button_Select_All->x(), y);
  row(Button_Select_None, 34);
  Label_PageStart->move(Label_PageStart->x(), y);
  row(JvSpinEdit_PageStart, 30);
  // As high as its text wrapped takes: a long working folder may need a third line.
  const int exportHeight = Label_ExportDir->fontMetrics()
                               .boundingRect(QRect(0, 0, Label_ExportDir->width(), 100000), Qt::TextWordWrap,
                                             Label_ExportDir->text())
                               .height();
  // The height never drops below 34, and the next row starts 4 under it. A text that needs 51
  // gives a label of 51 and moves y down by 55.
  Label_ExportDir->resize(Label_ExportDir->width(), std::max(34, exportHeight));
  row(Label_ExportDir, Label_ExportDir->height() + 4);
  // The caption as wide as its text in the language in use, the link after it.
  Label_Technical_Data->setGeometry(Label_Technical_Data->x(), y,
                                    Label_Technical_Data->fontMetrics().horizontalAdvance(Label_Technical_Data->text()) + 4,
                                    Label_Technical_Data->height());
  // right() is the last pixel inside the label, so a caption at x 20 and 120 wide ends at 139 and
  // the link starts at 145. In a dialog 520 wide that leaves 520 - 145 - 20 = 355 for the link;
  // max() stops a very long caption from making it negative.
  const int link = Label_Technical_Data->geometry().right() + 6;
  PJHotLabel_TOVRANE->setGeometry(link, PJHotLabel_TOVRANE->y(), std::max(0, width() - link - 20), PJHotLabel_TOVRANE->height());
  row(PJHotLabel_TOVRANE, 24);
  resize(width(), y + 70);  // and the bar of PRINT and CLOSE
}

// Greys the two boxes without clearing them, so they keep their ticks and Options still reads them
// while the appendix is off.
void TForm_Print_Revision::AA_CheckBox_AppendixClick() {
  const bool on = AA_CheckBox_Appendix->isChecked();
  AA_CheckBox_Check_List->setEnabled(on);
  AA_CheckBox_Commissioning_Report->setEnabled(on);
}

// Sets each of the thirteen document boxes, eight on and five off, so the result does not depend
// on what was ticked before. The printer manager box and the page number are left alone.
void TForm_Print_Revision::AA_RadioButton_ProjectClick() {
  for (TAA_CheckBox* b : {AA_CheckBox_Cover, AA_CheckBox_Contents, AA_CheckBox_Selection, AA_CheckBox_Piping_Drawing,
                          AA_CheckBox_Regulation_Drawing, AA_CheckBox_Power_Supply, AA_CheckBox_Equipment_List,
                          AA_CheckBox_Product_Description})
    b->setChecked(true);
  for (TAA_CheckBox* b : {AA_CheckBox_Switches, AA_CheckBox_Appendix, AA_CheckBox_Technical_Data,
                          AA_CheckBox_Check_List, AA_CheckBox_Commissioning_Report})
    b->setChecked(false);
}

// Seven boxes go on and four off. The appendix and the technical data are ticked together only
// when the technical data box is shown; otherwise both keep the state they had.
void TForm_Print_Revision::AA_RadioButton_CommissionClick() {
  for (TAA_CheckBox* b : {AA_CheckBox_Cover, AA_CheckBox_Contents, AA_CheckBox_Selection, AA_CheckBox_Piping_Drawing,
                          AA_CheckBox_Regulation_Drawing, AA_CheckBox_Power_Supply, AA_CheckBox_Switches})
    b->setChecked(true);
  for (TAA_CheckBox* b : {AA_CheckBox_Equipment_List, AA_CheckBox_Product_Description, AA_CheckBox_Check_List,
                          AA_CheckBox_Commissioning_Report})
    b->setChecked(false);
  // isHidden() reports an explicit hide, so the test also holds while the dialog is not yet on
  // screen, as in FormCreate.
  if (!AA_CheckBox_Technical_Data->isHidden()) {
    AA_CheckBox_Appendix->setChecked(true);
    AA_CheckBox_Technical_Data->setChecked(true);
  }
}

void TForm_Print_Revision::SetAllChecks(bool checked) {
  for (TAA_CheckBox* b : documentBoxes()) b->setChecked(checked);
}

// Copies the state of the controls into a plain value, hidden and disabled boxes included. Book
// works from that copy, so later changes on the dialog do not reach a run.
TBookOptions TForm_Print_Revision::Options() const {
  TBookOptions o;
  o.Cover = AA_CheckBox_Cover->isChecked();
  o.Contents = AA_CheckBox_Contents->isChecked();
  o.Selection = AA_CheckBox_Selection->isChecked();
  o.PipingDrawing = AA_CheckBox_Piping_Drawing->isChecked();
  o.ControlDrawing = AA_CheckBox_Regulation_Drawing->isChecked();
  o.PowerSupply = AA_CheckBox_Power_Supply->isChecked();
  o.Switches = AA_CheckBox_Switches->isChecked();
  o.EquipmentList = AA_CheckBox_Equipment_List->isChecked();
  o.ProductDescription = AA_CheckBox_Product_Description->isChecked();
  o.Appendix = AA_CheckBox_Appendix->isChecked();
  o.TechnicalData = AA_CheckBox_Technical_Data->isChecked();
  o.CheckList = AA_CheckBox_Check_List->isChecked();
  o.CommissioningReport = AA_CheckBox_Commissioning_Report->isChecked();
  o.PrinterManager = AA_CheckBox_Export->isChecked();
  o.PageStart = JvSpinEdit_PageStart->value();
  return o;
}

void TForm_Print_Revision::AA_Button_OKClick(QObject*) { PrintRevisionBook(); }

// During a run this only notes the result, cancels the book and hides the form; the real close is
// posted by closeLater in PrintRevisionBook. A second close during the same run replaces the noted
// result.
void TForm_Print_Revision::done(int result) {
  if (printing_) {
    // Freed now, the dialog would be gone under the run that is using it.
    closeAfterRun_ = result;
    Book.Cancel();
    hide();
    return;
  }
  TForm_Ancestor_Modal::done(result);
}

// Returns false when a run is already going on, when the run is cancelled and when it throws.
// Documents left out of the book do not make it false: they are listed in a warning and the result
// is still true.
bool TForm_Print_Revision::PrintRevisionBook() {
  if (printing_) return false;
  printing_ = true;
  // -1 means no close was asked for. The dialog results Rejected (0) and Accepted (1) are both
  // valid here, hence the test for >= 0.
  closeAfterRun_ = -1;
  // The close asked for meanwhile, from the event loop once the run has left the dialog.
  auto closeLater = qScopeGuard([this] {
    printing_ = false;
    if (closeAfterRun_ >= 0)
      QTimer::singleShot(0, this, [this, result = closeAfterRun_] { TForm_Ancestor_Modal::done(result); });
  });
  // The system's request to end stops the run at its next step (a word processor at once) and
  // waits for it, so that nothing the close frees is in use.
  const TWorkBeforeEnd work([this] { Book.Cancel(); });
  // Disabled, PRINT cannot start a second run while this one lets the event loop turn; the
  // progress window, a window of its own, keeps its Cancel.
  setEnabled(false);
  // Comes after the form is disabled, so that the progress window ends up enabled whatever was
  // passed down to it from its parent.
  JvProgressDialog_Print->setEnabled(true);
  BeginWaitCursor();
  // Restores the window, the cursor and the form on each way out, including the early returns from
  // the catch blocks.
  auto done = qScopeGuard([this] {
    JvProgressDialog_Print->hide();
    JvProgressDialog_Print->setLabelText(progressBase());
    EndWaitCursor();
    setEnabled(true);
  });
  // Cleared before the run, so that a failed or cancelled run does not leave the previous file
  // name behind.
  LastBook.clear();
  Book.Options = Options();
  Book.RevisionId = DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0;
  // The titles are the captions as they stand, so they follow the dialog's language, and the
  // equipment list carries its Lokring suffix in the book too.
  Book.Titles = {{TBookDocument::Cover, AA_CheckBox_Cover->text()},
                 {TBookDocument::Contents, AA_CheckBox_Contents->text()},
                 {TBookDocument::Selection, AA_CheckBox_Selection->text()},
                 {TBookDocument::ControlDrawing, AA_CheckBox_Regulation_Drawing->text()},
                 {TBookDocument::PowerSupply, AA_CheckBox_Power_Supply->text()},
                 {TBookDocument::Switches, AA_CheckBox_Switches->text()},
                 {TBookDocument::EquipmentList, AA_CheckBox_Equipment_List->text()},
                 {TBookDocument::ProductDescription, AA_CheckBox_Product_Description->text()},
                 {TBookDocument::CheckList, AA_CheckBox_Check_List->text()},
                 {TBookDocument::CommissioningReport, AA_CheckBox_Commissioning_Report->text()}};
  const QString base = progressBase();
  Book.OnProgress = [this, base](const QString& text, int position) {
    // The maximum is set before the value and grows with it if the count was too low: with
    // ProgressMax 10 and position 12 the maximum becomes 12, so the value is not out of range.
    JvProgressDialog_Print->setMaximum(qMax(Book.ProgressMax, position));
    JvProgressDialog_Print->setValue(position);
    JvProgressDialog_Print->setLabelText(base + u'\n' + text);
  };
  // Ended before the print dialog opens, which the progress window would otherwise stand over.
  Book.OnFinishProgress = [this, base] {
    JvProgressDialog_Print->hide();
    JvProgressDialog_Print->setLabelText(base);
  };
  JvProgressDialog_Print->setValue(0);
  JvProgressDialog_Print->show();
  QString error;
  try {
    LastBook = Book.Run();
  } catch (const EBookCancelled& e) {
    JvProgressDialog_Print->hide();
    // The program ends: nobody would read it, and it would hold the end.
    if (SystemEnding() || closeAfterRun_ >= 0) WriteLogLine(QString::fromUtf8(e.what()));
    else ShowLoggedMessage(QString::fromUtf8(e.what()), mtInformation);
    return false;
  } catch (const std::exception& e) {  // a folder, merge or database error: what() holds its message
    error = QString::fromUtf8(e.what());
  }
  JvProgressDialog_Print->hide();
  // True when the system is ending or the form was closed during the run. Messages then go to the
  // log, since a message box would wait for an answer and hold up the close.
  const bool ending = SystemEnding() || closeAfterRun_ >= 0;
  if (!error.isEmpty()) {
    if (ending) WriteLogLine(error);
    else ShowLoggedMessage(error, mtError);
    return false;
  }
  // Where the book is, whether or not the desktop has a viewer that showed it; what was left out
  // follows in the same message. A book handed to the printer manager has no file.
  QString text;
  if (!LastBook.isEmpty())
    text = TextOr("_Msg_Book_Written", "The revision book is saved as:") + u'\n' + QDir::toNativeSeparators(LastBook);
  if (!Book.Failures.isEmpty())
    text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + TextOr("_MsgWarn_Book_Left_Out", "These documents were left out of the revision book:") +
            QStringLiteral("\n\n") + Book.Failures.join(u'\n');
  // Empty when the book went to the printer manager and nothing was left out; then no message
  // appears. With a file and two failures, the path comes first, then a blank line, the warning
  // and one line per failure.
  if (!text.isEmpty()) {
    if (ending) WriteLogLine(text);
    else ShowLoggedMessage(text, Book.Failures.isEmpty() ? mtInformation : mtWarning);
  }
  return true;
}

// moc's code for the classes of uForm_Print_Revision.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Print_Revision.cpp"
