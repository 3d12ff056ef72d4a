/*
 * Builds the frameless main window that hosts the program's pages and routes the core's messages,
 * questions and progress to dialogs over it. A page change goes through SwitchToPage: the page
 * shown is asked to leave, the new one is entered, controls are swapped, then the title, buttons
 * and skin are arranged for it. CurrentPage, CurrentSection and Busy tie the methods together;
 * while Busy is set, navigation, modal dialogs and closing are refused. Control tags decide what a
 * switch shows, and the skin reads the layout afresh at each painting. An application-wide event
 * filter handles dragging, resizing and stray second clicks.
 */
#include "app/ui/uForm_Draw.h"

#include "app/ui/uFormTexts.h"

#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/CaptionButton.h"
#include "app/uCoreServices.h"
#include "app/uManager.h"
#include "app/ui/uAbort.h"
#include "app/ui/uApplication.h"
#include "app/ui/uForm_About.h"
#include "app/ui/uFileDialogs.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uProgressPanel.h"
#include "app/ui/uResize.h"
#include "app/ui/uUiServices.h"
#include "app/ui/uWaitCursor.h"

#include <QApplication>
#include <QProgressDialog>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <limits>

// Set by the constructor and cleared by the destructor, so code that can run before or after the
// window's life tests it for null.
TForm_Draw* Form_Draw = nullptr;

TFramePageServices& FramePageServices() {
  static TFramePageServices services;
  return services;
}

// Stores the tag first, then applies it to visibility in the plain cases: 0 shows, 2 hides. Other
// tags, such as the 4 given to PREVIOUS and NEXT during a switch, change the number alone. While
// Busy the tag is also just stored, because ShowFormControls applies the tags when the switch
// swaps the controls.
void SetControlTag(QWidget* control, int tag, bool leaveVisibility) {
  if (!control) return;
  SetTag(control, tag);
  if (leaveVisibility || (Form_Draw && Form_Draw->Busy) || (tag != 0 && tag != 2)) return;
  // A control of a page other than the one shown keeps out of sight: showing its page applies the tag.
  const auto* owner = qobject_cast<const TForm_Main*>(control->property(OwnerFormProperty).value<QObject*>());
  // Holds back showing alone: hiding a control of a page out of sight goes through. Before the
  // first page is set there is nothing to compare with, and the control is shown.
  if (tag == 0 && owner && Form_Draw && Form_Draw->CurrentPage && Form_Draw->CurrentPage != owner) return;
  control->setVisible(tag == 0);
}

// Pages and the main window both list their controls through IFormControls, hence the cast to the
// interface rather than to a class. A form without it still gets its own repaint.
void RefreshControls(QWidget* form) {
  if (!form) return;
  if (auto* list = dynamic_cast<IFormControls*>(form))
    for (QWidget* control : list->FormControls()) control->update();
  form->update();
}

namespace {

// The core's messages go to the message dialog and the message window of this frame.
class TUserServices : public TCoreServices {
 public:
  void ShowInformation(const QString& text) override { ShowMessageDialog(text, mtInformation, mbOK); }
  void ShowError(const QString& text) override { ShowLoggedMessage(text, mtError); }
  // The 2 stands where ShowPassingWarning passes its number of showings, and the last 0 where it
  // passes closeAfterMs. An answer other than mrYes counts as a no.
  bool ConfirmTwice(const QString& text) override {
    return ShowMessageDialog(text, mtConfirmation, mbYesNo, 0, 2, mrYes, 0) == mrYes;
  }
  void ChooseOutdoorUnit(TDataSet* heating, TDataSet* cooling) override {
    // The hook is a function filled in from outside the frame; while it is empty the request
    // passes without effect.
    if (const auto& choose = FramePageServices().ChooseOutdoorUnit) choose(heating, cooling);
  }
  void BeginWait() override { BeginWaitCursor(); }
  void EndWait() override { EndWaitCursor(); }
  void ShowWarning(const QString& text) override { ShowMessageDialog(text, mtWarning, mbOK); }
  // The engine's reason, with its figures, is all the user learns of a failed calculation.
  void CalculationFailed(const QString& message) override { ShowLoggedMessage(message, mtError); }
  void ShowPassingWarning(const QString& text, int closeAfterMs, int showings) override {
    ShowMessageDialog(text, mtWarning, mbOK, 0, showings, mrOk, closeAfterMs);
  }
  void BeginProgress(const QString& text, int maximum) override {
    // The progress window is owned by the main window once that is on the screen. Work reported
    // earlier, before the window is shown, gets a progress window without an owner.
    WindowProgress().Begin(Form_Draw && Form_Draw->isVisible() ? Form_Draw : nullptr, text, maximum);
  }
  bool Progress(int position) override { return WindowProgress().Progress(position); }
  void EndProgress() override { WindowProgress().End(); }
  void ClearMessages() override { MessageManager()->ShowMessage(QString()); }
  void ResetReachableSteps() override {
    // The 0 has no influence: with reset set, UpdateReachableSteps doesn't look at the last used
    // step.
    if (Form_Draw) Form_Draw->UpdateReachableSteps(true, 0);
  }
  void ShowMessage(const QString& text, TMessageKind kind) override {
    // The kind is converted by its number, so the values of TMessageKind have to stay in step with
    // those of TMsgDlgType. Confirm relies on the same match.
    ShowMessageDialog(text, TMsgDlgType(kind), mbOK);
  }
  bool Confirm(const QString& text, TMessageKind kind, int showings) override {
    return ShowMessageDialog(text, TMsgDlgType(kind), mbYesNo, 0, showings, mrYes) == mrYes;
  }
  // A step page that names itself nowhere has its step's title for caption, which follows the
  // language; a page's own caption its form texts have translated already. The caption is then
  // the one the page remembers, and the shown page's header follows at once.
  void RefreshPageCaption(QObject* page) override {
    auto* form = qobject_cast<TForm_Ancestor*>(page);
    if (!form) return;
    if (auto* step = qobject_cast<TForm_Main*>(form); step && step->CaptionIsStepTitle() && !step->ReadTitle().isEmpty())
      step->SetCaption(step->ReadTitle());
    // OriginalCaption is what SwitchToPage and RunModal copy into DisplayCaption on entering, so a
    // page out of sight shows the new caption when it is next opened. The page on the screen is
    // not entered again and has its header set here.
    form->OriginalCaption = form->Caption();
    if (Form_Draw && Form_Draw->CurrentPage == form) {
      form->DisplayCaption = form->OriginalCaption;
      Form_Draw->setWindowTitle(form->DisplayCaption);
      Form_Draw->Label_Header_Title->setText(form->DisplayCaption);
      Form_Draw->Label_Header_Title->adjustSize();
      Form_Draw->UpdateStepLabel();
    }
  }
  bool ChooseFile(TFileChoice& choice) override { return ShowFileDialog(choice, Form_Draw); }
};

}  // namespace

void InstallUserServices() {
  // SetCoreServices receives the address, so the object has to outlive this call. Being static, it
  // stays until the program ends, and a second call installs the same object again.
  static TUserServices services;
  SetCoreServices(&services);
}

namespace {

// The captions of the bottom bar's and the section buttons.
const TTextLook kButtonLook = TTextLook().Bolded().Sized(14).InFamily(QStringLiteral("Liberation Sans Narrow"));

}  // namespace

// Lays the frame out for 1024 by 743, then works on the finished controls in a fixed order: list
// them in controls_, link the section buttons to their sections, skin them, register their
// captions for translation, and at last hide those tagged 2. A new control of the frame has to be
// created before controls_ is filled, or FormControls won't return it.
TForm_Draw::TForm_Draw(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("Form_Draw");
  Form_Draw = this;
  SetUiMainWindow(this);
  // A message stands over the dialog that says it (a dialog's "saved in"): owned by the main
  // window, it would lift the main window over that dialog. A progress window, which goes by
  // itself, owns none.
  UiServices().MessageDialogOwner = [] {
    // Runs for each message and reads Form_Draw at that moment, so a message shown after the
    // window is gone gets a null owner instead of a stale pointer.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && !qobject_cast<QProgressDialog*>(modal)) return modal;
    return static_cast<QWidget*>(Form_Draw);
  };
  QFont windowFont("Liberation Sans Narrow");
  windowFont.setPixelSize(13);
  setFont(windowFont);
  setWindowTitle(ApplicationTitle());

  Image_Background = new TImage(this);
  Image_Background->setObjectName("Image_Background");
  Image_Background->setGeometry(0, 0, 1024, 743);
  // Paints nothing until a page is current. SkinContext is collected anew inside the handler, so
  // whoever changes the layout has just to invalidate the image.
  Image_Background->Paint = [this](QPainter& p) {
    if (CurrentPage)
      PaintedSkinParts = SkinManager()->PaintBackground(p, Image_Background->size(), CurrentPage->SkinStyle,
                                                        CurrentPage->SkinVariant, 0, SkinContext());
  };
  Label_Top_Left =
      NewLabel(this, "Label_Top_Left", QString(), QRect(30, 24, 160, 20), TTextLook().Sized(13).Coloured(Qt::white));
  // Tag 2 means hidden: the loop at the end of the constructor hides the control, and
  // ShowFormControls keeps it so until the tag changes. SetProjectCaption does that for this label
  // and Label_Project.
  SetTag(Label_Top_Left, 2);
  AA_Button_Close = NewPictureButton(this, "AA_Button_Close", -1, QRect(51, 639, 130, 34), "CLOSE", kButtonLook);
  AA_Button_Previous =
      NewPictureButton(this, "AA_Button_Previous", -1, QRect(364, 639, 130, 34), "PREVIOUS", kButtonLook);
  AA_Button_Next = NewPictureButton(this, "AA_Button_Next", -1, QRect(494, 639, 130, 34), "NEXT", kButtonLook);
  SetTag(AA_Button_Previous, 2);
  SetTag(AA_Button_Next, 2);
  Label_Project = NewLabel(this, "Label_Project", "PROJECT :", QRect(40, 30, 380, 20),
                           TTextLook().Bolded().Sized(13).Coloured(QColor(150, 150, 150)));
  SetTag(Label_Project, 2);
  Label_TitleStep = NewLabel(this, "Label_TitleStep", "STEP", QRect(462, 30, 100, 20),
                             TTextLook().Bolded().Sized(16).Coloured(QColor(237, 238, 240)));
  SetTag(Label_TitleStep, 2);
  Label_Header_Title = NewLabel(this, "Label_Header_Title", QString(), QRect(567, 30, 420, 20),
                                TTextLook().Bolded().Sized(16).Coloured(Qt::white));
  SetTag(Label_Header_Title, 2);
  const std::pair<const char*, const char*> sections[7] = {
      {"AA_Button_Project", "PROJECT"},
      {"AA_Button_Selection", "SELECTION"},
      {"AA_Button_Piping_Drawing", "PIPING DRAWING"},
      {"AA_Button_Electrical_Drawing", "ELECTRICAL DRAWING"},
      {"AA_Button_Product_Description", "PRODUCT DESCRIPTION"},
      {"AA_Button_Quotation", "EQUIPMENT LIST"},
      {"AA_Button_Commission", "COMMISSION"}};
  // Runs in the same order as the captions above, and that order is the section number less one:
  // index 2 is PIPING DRAWING, section 3. SectionButtons returns the same order. Moving an entry
  // in one list alone would put a caption on another section's button.
  TAA_ButtonEx** sectionFields[7] = {&AA_Button_Project,           &AA_Button_Selection, &AA_Button_Piping_Drawing,
                                     &AA_Button_Electrical_Drawing, &AA_Button_Product_Description,
                                     &AA_Button_Quotation,         &AA_Button_Commission};
  // The buttons stand 60 apart and are 60 high, so they touch: the first is at y = 79, the seventh
  // at 79 + 60 * 6 = 439.
  for (int i = 0; i < 7; ++i) {
    TAA_ButtonEx* b =
        NewPictureButton(this, sections[i].first, -1, QRect(31, 79 + 60 * i, 172, 60), sections[i].second, kButtonLook);
    b->SetToggle(true);
    SetTag(b, 2);
    const int number = i + 1;
    // UpdateSectionButtons runs even when GoToSection did nothing or the page refused to leave, so
    // the pressed look goes back to the section that is really current.
    b->OnClick = [this, number](QObject*) {
      GoToSection(number);
      UpdateSectionButtons();
    };
    *sectionFields[i] = b;
  }
  PJHotLabel_About = NewLabel(this, "PJHotLabel_About", "about", QRect(0, 0, 40, 16),
                              TTextLook().Sized(13).Coloured(QColor(150, 150, 150)));
  PJHotLabel_About->setCursor(Qt::PointingHandCursor);
  PJHotLabel_About->installEventFilter(this);
  // Makes a caption button out of sight and without a position: resizeEvent places the row. With
  // tag 2 the button stays hidden through page switches until its tag is changed.
  auto caption = [this](const char* name, TCaptionButtonType type) {
    auto* b = new TCaptionButton(this);
    b->setObjectName(name);
    b->SetButtonType(type);
    b->SetForceSystemMetrics(false);
    b->SetUseRegionRoundCorner(true);
    b->resize(22, 22);
    SetTag(b, 2);
    b->hide();
    return b;
  };
  CaptionButton_Close = caption("CaptionButton_Close", TCaptionButtonType::cbtClose);
  CaptionButton_Max = caption("CaptionButton_Max", TCaptionButtonType::cbtMax);
  CaptionButton_Min = caption("CaptionButton_Min", TCaptionButtonType::cbtMin);
  CaptionButton_Help = caption("CaptionButton_Help", TCaptionButtonType::cbtHelp);
  CaptionButton_Close->OnClick = [this](QObject*) {
    // Closing in the middle of a switch would be refused by closeEvent as well; the test here
    // saves the attempt.
    if (!Busy) close();
  };
  CaptionButton_Max->OnClick = [this](QObject*) { ToggleMaximized(); };
  CaptionButton_Min->OnClick = [this](QObject*) {
    if (Busy) return;
    showMinimized();
    MessageManager()->ClearToolTips(0);
  };
  Edit_Focus = new QLineEdit(this);
  Edit_Focus->setObjectName("Edit_Focus");
  // Out of view above the window but not hidden, since Qt gives the keyboard to no hidden widget.
  // ShowFormControls leaves it out for the same reason.
  Edit_Focus->setGeometry(0, -500, 10, 10);
  // Only the program puts the keyboard there (to see whether a control lets it go): Tab never does.
  Edit_Focus->setFocusPolicy(Qt::NoFocus);
  Timer_DblClick.setInterval(100);
  Timer_DblClick.setSingleShot(true);
  connect(&Timer_DblClick, &QTimer::timeout, this, [this] { doubleClickGuard_ = false; });

  // Takes the widgets that are children of the window at this moment. Controls of pages that are
  // placed on the window later stay out of the list, so showing the frame's controls doesn't show
  // theirs.
  for (QObject* child : children())
    if (auto* w = qobject_cast<QWidget*>(child)) controls_ << w;

  // Creation hook.
  resize(1024, 743);
  setMinimumSize(1024, 743);
  // The sections have to exist by now to be linked here. A section without a button does no harm
  // later, as UpdateSectionButtons passes over it.
  if (Manager)
    for (int i = 0; i < 7; ++i)
      if (TMain_Section* section = Manager->Sections->FindSection(i + 1)) section->SetButton(*sectionFields[i]);
  if (const QScreen* screen = QApplication::primaryScreen()) {
    const QRect full = screen->geometry();
    const int captionHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // Half the title bar's height shifts the window down a little from the middle. On a 1920 by
    // 1080 screen with a title bar of 30, left = (1920 - 1024) / 2 = 448 and top = (1080 + 30 -
    // 743) / 2 = 183. Results of 4 or less, negative ones on a small screen included, become 0,
    // which keeps the top left corner on the screen.
    int top = (full.height() + captionHeight - 743) / 2, left = (full.width() - 1024) / 2;
    move(left > 4 ? left : 0, top > 4 ? top : 0);
  }
  SkinButton(AA_Button_Close, 26);
  SkinButton(AA_Button_Previous, 31);
  SkinButton(AA_Button_Next, 32);
  // A long caption ("SCHLIESSEN") would reach over the icon if centred on the whole button.
  for (TAA_ButtonEx* b : {AA_Button_Close, AA_Button_Previous, AA_Button_Next}) CaptionBesideIcon(b);
  for (TAA_ButtonEx* b : SectionButtons()) SkinTabButton(b);
  AA_Button_Close->OnClick = [this](QObject*) {
    if (!Busy) close();
  };
  // Until a page binds them, PREVIOUS and NEXT close the window too.
  AA_Button_Previous->OnClick = AA_Button_Close->OnClick;
  AA_Button_Next->OnClick = AA_Button_Close->OnClick;
  UiApplyLanguage();
  texts_ = std::make_unique<TFormTexts>(QStringLiteral("TForm_Draw"));
  for (TAA_ButtonEx* b : QList<TAA_ButtonEx*>{AA_Button_Close, AA_Button_Previous, AA_Button_Next} + SectionButtons())
    texts_->Caption(b, b->Caption());
  texts_->Caption(Label_Project, Label_Project->text());
  // Needs a function of its own rather than a plain caption: a translation changes the label's
  // width, and its place is counted from the right edge. The 40 and 25 must agree with those in
  // resizeEvent, or the label would jump at the next resize.
  texts_->Add(QStringLiteral("PJHotLabel_About.Caption"), PJHotLabel_About->text(), [this](const QString& text) {
    PJHotLabel_About->setText(text);
    PJHotLabel_About->adjustSize();
    PJHotLabel_About->move(width() - PJHotLabel_About->width() - 40, height() - PJHotLabel_About->height() - 25);
  });
  // Qt shows a window's children along with it unless they were hidden explicitly, so the tag
  // alone would not keep these out of sight at the first showing.
  for (QWidget* w : FormControls())
    if (ControlTag(w) == 2) w->hide();
  // On the application, the filter sees the events of other windows and of objects that are no
  // widgets too, before their receivers do. That is why eventFilter and swallowClickThrough first
  // check what they are given.
  qApp->installEventFilter(this);
  KeepHintsUnderModals();
}

TForm_Draw::~TForm_Draw() {
  qApp->removeEventFilter(this);
  if (Form_Draw == this) Form_Draw = nullptr;
  // The sections keep a pointer to their button, and the buttons go with this window. Unlinked
  // here, the sections are left with null rather than with a deleted widget.
  if (Manager)
    for (int i = 1; i <= 7; ++i)
      if (TMain_Section* section = Manager->Sections->FindSection(i)) section->SetButton(nullptr);
}

QList<TAA_ButtonEx*> TForm_Draw::SectionButtons() const {
  return {AA_Button_Project,           AA_Button_Selection, AA_Button_Piping_Drawing, AA_Button_Electrical_Drawing,
          AA_Button_Product_Description, AA_Button_Quotation, AA_Button_Commission};
}

// Held through QPointer, a control deleted in the meantime has turned null and is left out, so
// callers can use the result without testing its entries.
QList<QWidget*> TForm_Draw::FormControls() const {
  QList<QWidget*> list;
  for (const QPointer<QWidget>& c : controls_)
    if (c) list << c;
  return list;
}

bool TForm_Draw::ShowPage(TForm_Main* page, TForm_Ancestor*, bool forward) { return SwitchToPage(page, forward); }

// Navigation from a page that is already shown. The first page has none before it and has to come
// through ShowPage or SwitchToPage.
bool TForm_Draw::GoToPage(TForm_Main* page, bool forward) {
  if (Busy || !CurrentPage) return false;
  return ShowPage(page, CurrentPage, forward);
}

// Prepares the dialog while it is hidden and then blocks in exec until it closes. The caption is
// reset before PrepareDialog and put on the title after it, so PrepareDialog can replace
// DisplayCaption for this one showing. Returns 0 without showing anything if a page switch is
// running.
int TForm_Draw::RunModal(TForm_Ancestor_Modal* dialog, TForm_Ancestor*) {
  if (Busy || !dialog) return 0;
  dialog->PreviousPage = CurrentPage.data();
  dialog->DisplayCaption = dialog->OriginalCaption;
  dialog->PrepareDialog();
  ShowFormControls(dialog, true);
  dialog->FormResize();
  SkinManager()->PaintBackground(dialog->Image_Background, dialog->SkinStyle, dialog->SkinVariant, dialog->SkinFrame);
  dialog->SetCaption(dialog->DisplayCaption);
  dialog->Label_Title->setText(dialog->DisplayCaption);
  dialog->Label_Title->adjustSize();
  if (isVisible()) dialog->move(geometry().center() - dialog->rect().center());
  return dialog->exec();
}

// Changes pages in two stages. The page shown may refuse in Leave, in which case the screen stays
// as it is; once it agrees, Busy is set, the new page is entered and the controls are swapped.
// Exceptions of either page are shown to the user here and don't reach the caller. Returns true
// when the new page went through every step up to AfterShow. A null page, the page already shown
// and a call during another switch are refused at once.
bool TForm_Draw::SwitchToPage(TForm_Main* page, bool forward) {
  if (Busy || !page || page == CurrentPage) return false;
  BeginWaitCursor();
  for (TAA_ButtonEx* b : {AA_Button_Previous, AA_Button_Next}) {
    b->SetWaiting(true);
    // Tag 4 neither shows nor hides the button now. Unlike 2, it lets ShowFormControls show the
    // button for the new page; the real tag is set again at the end, from what is then visible.
    SetControlTag(b, 4);
  }
  CanLeaveFocusedControl();  // moving the focus makes the focused editor commit its value
  // Comes after the focus move, which may just have handed over a newly typed value, and before
  // Leave, so the page decides on finished figures.
  if (CurrentPage) CurrentPage->RunDeferredRecalculations();
  bool agreed = true;
  if (CurrentPage) {
    TForm_Main* old = CurrentPage;
    try {
      // Busy is not yet set, so the page can still open a dialog through RunModal to ask the user
      // something. An exception counts as a refusal.
      agreed = old->Leave(forward);
    } catch (...) {
      old->Leaving = false;
      agreed = false;
      ShowException(std::current_exception());
    }
    old->Leaving = false;
  }
  bool switched = false;
  if (agreed) {
    TForm_Main* const left = CurrentPage;
    // From here to the end RunModal returns 0, GoToPage is refused and SetControlTag just stores
    // tags. Whatever a page does while it is entered can therefore not start a second switch
    // inside this one.
    Busy = true;
    MessageManager()->Clear(true);
    AA_Button_Previous->SetEnabled(true);
    AA_Button_Next->SetEnabled(true);
    try {
      TForm_Main* old = left;
      // Recorded going forward alone, so that going back keeps the chain: after A, B, C and back
      // to B, B still has A as its previous page, not C.
      if (forward) page->PreviousPage = old;
      page->DisplayCaption = page->OriginalCaption;
      EnteringPage = page;
      // The guard clears EnteringPage at the end of the try block, also when one of the steps
      // throws.
      const auto entered = qScopeGuard([this] { EnteringPage = nullptr; });
      if (forward) page->EnterForward();
      else page->EnterBackward();
      if (old) ShowFormControls(old, false);
      ShowFormControls(this, true);
      ShowFormControls(page, true);
      // ArrangeButtons and PaintPageBackground work on CurrentPage, so it has to change before
      // them. It also marks the point for the recovery below: if a step before it throws, the old
      // page is still current and is entered again; after it, the new page remains the current
      // one.
      CurrentPage = page;
      // Whatever the page did while entering, PREVIOUS and NEXT are its own now.
      page->BindNavigation();
      ArrangeButtons();
      page->FormResize();
      PaintPageBackground();
      page->AfterShow();
      switched = true;
    } catch (...) {
      ShowException(std::current_exception());
    }
    // The page that left stays: leaving unlinked its controls from their data. Entered again, as
    // when it is come back to, its controls take clicks and its step is the current one again;
    // not when the switch stopped because the system ends the program: the window closes next.
    if (!switched && CurrentPage && CurrentPage == left && !SystemEnding()) {
      try {
        left->DisplayCaption = left->OriginalCaption;
        if (forward) left->EnterBackward();
        else left->EnterForward();
      } catch (...) {
        ShowException(std::current_exception());
      }
    }
    if (TForm_Main* shown = CurrentPage; shown && (switched || shown == left)) {
      // Tells swallowClickThrough that a page change lies between the last press and the next one,
      // which may then hit a control the user did not aim at.
      if (switched) switchedSincePress_ = true;
      setWindowTitle(shown->DisplayCaption);
      Label_Header_Title->setText(shown->DisplayCaption);
      Label_Header_Title->adjustSize();
      UpdateStepLabel();
    }
    update();
  }
  // The buttons' tags follow what is shown now: a refused switch must not reveal a hidden one.
  for (TAA_ButtonEx* b : {AA_Button_Previous, AA_Button_Next}) {
    b->SetWaiting(false);
    SetControlTag(b, b->isHidden() ? 2 : 0, true);
  }
  // Released last, after the buttons have their tags back, so that nothing starts a new switch on
  // half-restored buttons.
  Busy = false;
  EndWaitCursor();
  return switched;
}

// Applies the tags of a form's controls: 2 stays hidden, 1 is left as it is, and the others follow
// the visible argument. AdoptControls runs before the list is read. A form that isn't an
// IFormControls has no list and is left after that.
void TForm_Draw::ShowFormControls(QWidget* form, bool visible) {
  if (auto* ancestor = qobject_cast<TForm_Ancestor*>(form)) {
    ancestor->AdoptControls();
    ancestor->Shown = visible;
  }
  auto* list = dynamic_cast<IFormControls*>(form);
  if (!list) return;
  for (QWidget* control : list->FormControls()) {
    // The try stands inside the loop so that a control that throws a standard exception is
    // reported and the rest are still handled.
    try {
      if (control == Edit_Focus || ControlTag(control) == 1) continue;
      // A control inside a panel appears and disappears with the panel. Setting it here as well
      // would undo what the page has shown or hidden within that panel.
      if (!control->parentWidget() || !control->parentWidget()->isWindow()) continue;
      control->setVisible(ControlTag(control) == 2 ? false : visible);
    } catch (const std::exception& e) {
      ShowMessageDialog(QString::fromUtf8(e.what()), mtError, mbOK);
    }
  }
}

// Sets the bottom buttons by the window's size and the page's skin. At 1024 by 743, with buttons
// of 130 by 34, styles 2 to 6 give y = 743 - 34 - 70 = 639 and style 7 gives 654; other styles
// keep CLOSE at its present height. NEXT then lies at x = 1024 - 130 - 400 = 494 and PREVIOUS at
// 364, the places the constructor gave them. NEXT takes its height from CLOSE and PREVIOUS from
// NEXT, so the order matters.
void TForm_Draw::ArrangeButtons() {
  if (!CurrentPage) return;
  const int style = CurrentPage->SkinStyle;
  if (style >= 2 && style <= 6) AA_Button_Close->move(AA_Button_Close->x(), height() - AA_Button_Close->height() - 70);
  else if (style == 7) AA_Button_Close->move(AA_Button_Close->x(), height() - AA_Button_Close->height() - 55);
  AA_Button_Next->move(width() - AA_Button_Next->width() - 400, AA_Button_Close->y());
  AA_Button_Previous->move(AA_Button_Next->x() - AA_Button_Previous->width(), AA_Button_Next->y());
}

QString TForm_Draw::StepLabelText() const {
  if (!CurrentSection || !CurrentSection->Steps.GetCurrentStep()) return QString();
  const TStep* step = CurrentSection->Steps.GetCurrentStep();
  // Order counts from zero, so the third of five steps reads "3/5". Without a section or a current
  // step the text is empty, which PlaceTopTitle takes as a sign that there is no title to fit.
  return UiGetText("_STEP") + " " + QString::number(step->Order + 1) + "/" +
         QString::number(CurrentSection->Steps.Count()) + " :";
}

void TForm_Draw::UpdateStepLabel() {
  if (!CurrentSection || !CurrentSection->Steps.GetCurrentStep()) return;
  Label_TitleStep->setText(StepLabelText());
  // PlaceTopTitle puts the page title right after this label, so its width must be settled first.
  Label_TitleStep->adjustSize();
  PlaceTopTitle();
}

// The tags are set before the layout because PlaceTopTitle reads the tag of Label_Top_Left: with
// the caption hidden, the step title goes back to its usual place.
void TForm_Draw::SetProjectCaption(const QString& text, bool visible) {
  projectCaption_ = text;
  SetControlTag(Label_Project, visible ? 0 : 2);
  SetControlTag(Label_Top_Left, visible ? 0 : 2);
  PlaceTopTitle();
}

// Shares the top line between the project's caption and the step title. The title moves right for
// a long caption as far as the window allows, and what still doesn't fit of the caption is cut and
// kept as its tooltip. It has to run again whenever the caption, the step or the page title
// changes.
void TForm_Draw::PlaceTopTitle() {
  constexpr int kLeft = 450, kPadding = 12, kGap = 16;
  // "PROJECT :" as wide as its text, so that it lies over no part of the caption.
  Label_Project->resize(Label_Project->fontMetrics().horizontalAdvance(Label_Project->text()) + 2, Label_Project->height());
  const int captionLeft = Label_Project->x() + Label_Project->fontMetrics().horizontalAdvance(Label_Project->text()) + 6;
  QString shown = projectCaption_;
  int left = kLeft;
  // The skins with a top band draw the step's title on it (styles 5 to 7).
  const bool titled = CurrentPage && CurrentPage->SkinStyle >= 5 && CurrentPage->SkinStyle <= 7 &&
                      ControlTag(Label_Top_Left) != 2 && !StepLabelText().isEmpty();
  if (titled) {
    const QString title = StepLabelText() + u' ' + CurrentPage->DisplayCaption;
    const int titleWidth = QFontMetrics(Label_TitleStep->font()).horizontalAdvance(title) + 2 * kPadding;
    // Never less than kLeft, even for a title wider than the room: std::clamp below requires its
    // lower bound not to exceed the upper one.
    const int rightmost = std::max(kLeft, width() - 29 - titleWidth);  // the band ends inside the top band
    const QFontMetrics fm(Label_Top_Left->font());
    const int captionRight = captionLeft + fm.horizontalAdvance(projectCaption_);
    // Say the window is 1024 wide, captionLeft is 120 and titleWidth 300, so rightmost is 695. A
    // caption 300 wide ends at 420, and 436 is raised to 450. One 400 wide ends at 520 and moves
    // the title to 536. One 700 wide would need 836: the title stops at 695 and the caption is cut
    // to 695 - 16 - 120 = 559.
    left = std::clamp(captionRight + kGap, kLeft, rightmost);
    if (captionRight + kGap > left) shown = fm.elidedText(projectCaption_, Qt::ElideRight, left - kGap - captionLeft);
  }
  Label_Top_Left->setText(shown);
  Label_Top_Left->setToolTip(shown == projectCaption_ ? QString() : projectCaption_);
  Label_Top_Left->adjustSize();
  Label_Top_Left->move(captionLeft, Label_Project->y());
  Label_TitleStep->move(left + kPadding, Label_TitleStep->y());
  Label_Header_Title->move(Label_TitleStep->x() + Label_TitleStep->width() + 5, Label_Header_Title->y());
  // The skin draws the band behind the title from this value, so it needs repainting when the band
  // moves and not for every change of text.
  if (left != topTitleLeft_) {
    topTitleLeft_ = left;
    PaintPageBackground();
  }
}

// Brings the buttons in line with the sections. The manager's current section replaces
// CurrentSection, which is kept if the manager has none. A disabled section's button is just
// disabled; its pressed state and colour stay as they were.
void TForm_Draw::UpdateSectionButtons() {
  if (!Manager) return;
  if (TMain_Section* current = Manager->Sections->CurrentSection()) CurrentSection = current;
  for (int i = 0; i < Manager->Sections->Count(); ++i) {
    TMain_Section* section = Manager->Sections->GetItem(i);
    auto* button = qobject_cast<TAA_ButtonEx*>(section->Button());
    if (!button) continue;
    button->SetEnabled(section->Enabled());
    if (!section->Enabled()) continue;
    const bool isCurrent = section == CurrentSection;
    button->SetDown(isCurrent);
    button->SetFontColor(isCurrent ? Qt::black : Qt::white);
  }
}

void TForm_Draw::GoToSection(int sectionNumber) {
  if (Busy || !CurrentSection || !Manager || sectionNumber == CurrentSection->SectionId) return;
  const TStep* currentStep = CurrentSection->Steps.GetCurrentStep();
  const int before = currentStep ? currentStep->StepId : 0;
  TMain_Section* target = Manager->Sections->FindSection(sectionNumber);
  if (!target) return;
  // Section 1 opens at the step with order 1, its second one; the other sections open at order 0.
  // If the section lacks that step, nothing happens.
  TStep* step = target->Steps.FindStepByOrder(sectionNumber == 1 ? 1 : 0);
  if (!step) return;
  target->Steps.SetCurrentStep(step);
  // The direction comes from comparing step numbers across sections, so these have to rise from
  // one section to the next: from step 5 to step 9 is forward, from 9 to 5 backward. Without a
  // current step the comparison is with 0. If the step's page is no TForm_Main, the cast gives
  // null and the switch is refused.
  GoToPage(qobject_cast<TForm_Main*>(step->Page()), step->StepId > before);
}

namespace {
// Among the steps of a section below an order that are directly reachable or visited, the one
// with the highest order.
TStep* HighestReachable(const TSteps& steps, int belowOrder) {
  TStep* best = nullptr;
  for (int i = 0; i < steps.Count(); ++i) {
    TStep* s = steps.GetItem(i);
    // The order must be strictly lower, so the current step is not its own predecessor. With
    // orders 0 to 3 and 3 as the limit, a step 2 that is neither visited nor directly reachable is
    // passed over and 1 is returned.
    if (s->Order < belowOrder && (s->DirectlyReachable || s->Visited) && (!best || s->Order > best->Order)) best = s;
  }
  return best;
}
}  // namespace

// Looks below the current step in its own section first, then through the earlier sections from
// the nearest back, where the limit of the largest int admits steps of whatever order. Without a
// current step the limit is 0, which leads on to the earlier sections. Returns null at the
// beginning of the program's steps.
TStep* TForm_Draw::FindPreviousStep() {
  if (!CurrentSection || !Manager) return nullptr;
  const TStep* current = CurrentSection->Steps.GetCurrentStep();
  if (TStep* step = HighestReachable(CurrentSection->Steps, current ? current->Order : 0)) return step;
  const TMain_Sections& sections = *Manager->Sections;
  int index = -1;
  for (int i = 0; i < sections.Count(); ++i)
    if (sections.GetItem(i) == CurrentSection) index = i;
  for (int i = index - 1; i >= 0; --i)
    if (TStep* step = HighestReachable(sections.GetItem(i)->Steps, std::numeric_limits<int>::max())) return step;
  return nullptr;
}

// Recomputes which steps count as visited and which sections can be opened. With reset, what
// follows the current step is forgotten: later steps of this section and those of later sections
// lose their mark, and later sections are disabled. Without reset, the marks here and in later
// sections are rebuilt from lastUsedStep: with 7, a directly reachable step 6 is marked, while
// step 9 is not. The current section's own enabled state is left alone.
void TForm_Draw::UpdateReachableSteps(bool reset, int lastUsedStep) {
  if (!CurrentSection || !Manager) return;
  auto reached = [lastUsedStep](const TStep* s) { return s->StepId <= lastUsedStep && s->DirectlyReachable; };
  const TStep* current = CurrentSection->Steps.GetCurrentStep();
  const int currentOrder = current ? current->Order : -1;
  TSteps& own = CurrentSection->Steps;
  for (int i = 0; i < own.Count(); ++i) {
    TStep* s = own.GetItem(i);
    if (reset) {
      if (s->Order > currentOrder) s->Visited = false;
    } else {
      s->Visited = reached(s);
    }
  }
  const TMain_Sections& sections = *Manager->Sections;
  int index = -1;
  for (int i = 0; i < sections.Count(); ++i)
    if (sections.GetItem(i) == CurrentSection) index = i;
  // A section is open when its step of order 0 is visited. One without such a step counts as
  // closed.
  auto firstVisited = [](const TMain_Section* section) {
    const TStep* first = section->Steps.FindStepByOrder(0);
    return first && first->Visited;
  };
  for (int i = index + 1; i < sections.Count(); ++i) {
    TMain_Section* section = sections.GetItem(i);
    for (int j = 0; j < section->Steps.Count(); ++j) {
      TStep* s = section->Steps.GetItem(j);
      s->Visited = !reset && reached(s);
    }
    section->SetEnabled(!reset && firstVisited(section));
  }
  // Earlier sections are treated alike in both modes: directly reachable steps keep their mark and
  // the others lose it. The enabling has to follow the loop, as it reads the mark of the first
  // step.
  for (int i = 0; i < index; ++i) {
    TMain_Section* section = sections.GetItem(i);
    for (int j = 0; j < section->Steps.Count(); ++j) {
      TStep* s = section->Steps.GetItem(j);
      if (!s->DirectlyReachable) s->Visited = false;
    }
    section->SetEnabled(firstVisited(section));
  }
}

void TForm_Draw::SetStepVisited(bool visited, int stepNumber) {
  if (!CurrentSection) return;
  if (TStep* step = CurrentSection->Steps.FindStep(stepNumber)) step->Visited = visited;
}

// Tries the move instead of predicting it: the keyboard is put on focusEdit, the result is read
// from the window, and the keyboard is given back. SwitchToPage relies on the side effect that an
// editor losing the focus takes over what was typed. The registered check can forbid the attempt
// beforehand. With nothing focused, or focusEdit itself, there is nothing to hold and the answer
// is true.
bool FocusCanLeave(QWidget* focused, QWidget* focusEdit) {
  if (!focused || focused == focusEdit) return true;
  if (const auto& check = UiServices().FocusExitCheck; check && !check(focused)) return false;
  focusEdit->setFocus();
  const bool moved = focusEdit->window()->focusWidget() == focusEdit;
  focused->setFocus();
  return moved;
}

bool TForm_Draw::CanLeaveFocusedControl() { return FocusCanLeave(QApplication::focusWidget(), Edit_Focus); }

namespace {
// The welcome page is made on first opening; until then its skin lacks one picture.
bool WelcomePageExists() {
  if (!Manager) return false;
  for (const TStep* step : Manager->Sections->AllSteps())
    if (step->MadePage() && step->PageClass && step->PageClass->ClassName == u"TForm_Welcome") return true;
  return false;
}
}  // namespace

// Gathers the layout the skin has to respect, as it is at the moment of painting. Just the visible
// controls lying directly on the window count as taken areas; those inside panels are covered by
// the panel's own rectangle.
TSkinContext TForm_Draw::SkinContext() const {
  TSkinContext context;
  context.LastSectionButton = AA_Button_Commission->geometry();
  context.WelcomePageExists = WelcomePageExists();
  if (CurrentPage) {
    context.HiddenTitleBands = CurrentPage->HiddenTitleBands;
    for (QWidget* control : CurrentPage->FormControls())
      if (control->parentWidget() == this && control->isVisible()) context.TakenAreas << control->geometry();
  }
  context.TopTitleLeft = topTitleLeft_;
  if (CurrentSection && CurrentSection->Steps.GetCurrentStep()) {
    if (auto* button = qobject_cast<QWidget*>(CurrentSection->Button())) context.CurrentSectionButton = button->geometry();
    const QString caption = CurrentPage ? CurrentPage->DisplayCaption : QString();
    // The same text that PlaceTopTitle measures, here without the padding at its two ends. The two
    // texts must stay alike, or the band and the title would no longer match.
    context.TopTitleTextWidth = QFontMetrics(Label_TitleStep->font()).horizontalAdvance(StepLabelText() + " " + caption);
  }
  return context;
}

// Fits the image to the window and marks it for repainting; the drawing itself is done by the
// Paint handler set in the constructor.
void TForm_Draw::PaintPageBackground() {
  if (!CurrentPage) return;
  Image_Background->setGeometry(rect());
  Image_Background->Invalidate();
}

void TForm_Draw::MakeDraggable(const QList<QWidget*>& extra) {
  // Replaces the list, so a surface passed as an extra in an earlier call no longer drags the
  // window unless it is passed again.
  dragSurfaces_ = {Image_Background, Label_Project, Label_Top_Left, Label_TitleStep, Label_Header_Title};
  for (QWidget* w : extra)
    if (w) dragSurfaces_ << w;
  for (QWidget* surface : dragSurfaces_) {
    surface->installEventFilter(this);
    // Without tracking, Qt reports mouse moves just while a button is held, and the resize cursor
    // at the window's edge could not follow the free mouse.
    surface->setMouseTracking(true);
  }
}

void TForm_Draw::ToggleMaximized() {
  // Changing the size calls resizeEvent, which works on CurrentPage; in the middle of a switch the
  // page may not be ready for that.
  if (Busy) return;
  if (isMaximized()) {
    showNormal();
    CaptionButton_Max->SetButtonType(TCaptionButtonType::cbtMax);
  } else {
    showMaximized();
    CaptionButton_Max->SetButtonType(TCaptionButtonType::cbtRestore);
  }
}

// Catches the second press of a quick double click when the first one changed the page. Clicking
// twice on a button that opens a page would otherwise also press whatever the new page has at that
// spot. A second press on the same control, such as NEXT clicked quickly through several pages, is
// let through. Returns true for an event to be dropped.
bool TForm_Draw::swallowClickThrough(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  if (type == QEvent::MouseButtonRelease) {
    // The release belonging to a dropped press is dropped too, so the control doesn't get half a
    // click.
    if (!swallowingClick_) return false;
    swallowingClick_ = false;
    return true;
  }
  if (swallowingClick_) return true;
  const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
  // The same place within the double-click time, another control since the page changed.
  if (switchedSincePress_ && lastPressTime_.isValid() && lastPressTime_.elapsed() < QApplication::doubleClickInterval() &&
      (at - lastPressAt_).manhattanLength() <= QApplication::startDragDistance() && watched != lastPressTarget_) {
    swallowingClick_ = true;
    return true;
  }
  // Remembers the press for comparison with the next one and clears the mark of a page change;
  // SwitchToPage sets it again if this click leads to one.
  if (type == QEvent::MouseButtonPress) {
    lastPressTarget_ = watched;
    lastPressAt_ = at;
    lastPressTime_.start();
    switchedSincePress_ = false;
  }
  return false;
}

// Checks in order: stray second clicks, the about label, then the drag surfaces; other events pass
// on. On a surface a press just notes what may follow, moving the mouse starts it, and the release
// ends it.
bool TForm_Draw::eventFilter(QObject* watched, QEvent* event) {
  if (swallowClickThrough(watched, event)) return true;
  if (watched == PJHotLabel_About) {
    if (event->type() == QEvent::MouseButtonRelease) ShowAbout();
    return QWidget::eventFilter(watched, event);
  }
  // The filter also sees the window's own objects, which are no widgets.
  auto* surface = qobject_cast<QWidget*>(watched);
  if (!surface || !dragSurfaces_.contains(surface)) return QWidget::eventFilter(watched, event);
  // Read as a mouse event only in the mouse cases: the surfaces get every kind of event.
  const auto globalPos = [event] { return static_cast<QMouseEvent*>(event)->globalPosition().toPoint(); };
  switch (event->type()) {
    case QEvent::MouseButtonDblClick:
      if (Busy) return true;
      ToggleMaximized();
      // For 100 ms after the toggle, presses on the surfaces are dropped, so the tail of a double
      // click doesn't start dragging the window that has just changed its size.
      doubleClickGuard_ = true;
      Timer_DblClick.start();
      return true;
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || isMaximized() || doubleClickGuard_ || Busy)
        return true;
      // The move or the resize starts once the mouse moves: a window system's move or resize
      // takes the mouse at once, and after a plain click it would go on until the next click, which
      // it would swallow (a click in the corner, then one on the page).
      pressedAt_ = globalPos();
      if (watched == Image_Background) {
        // A result other than 8 names an edge or corner to resize by, and it waits in
        // resizePending_, where -1 means none. With 8 the press goes on to prepare a move. Just
        // the background is tested, so the labels on it move the window.
        const int zone = HitTestResizeZone(mapFromGlobal(pressedAt_), size());
        if (zone != 8) {
          resizePending_ = zone;
          return true;
        }
      }
      movePending_ = true;
      drag_.Press(pressedAt_);
      return true;
    case QEvent::MouseMove: {
      EndWaitCursor();
      const bool leftDown = static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton;
      if (resizePending_ >= 0) {
        // The button came up without this filter seeing the release; the pending resize is dropped
        // instead of starting with no button held.
        if (!leftDown) {
          resizePending_ = -1;
        } else if ((globalPos() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
          const int zone = resizePending_;
          resizePending_ = -1;
          DragResize(this, zone);
        }
        return true;
      }
      if (movePending_ && leftDown &&
          (globalPos() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        movePending_ = false;
        // The window first catches up with the mouse, then the window system moves it on.
        const QPoint before = pos();
        // Makes up for the distance covered before the drag was recognised: pressed at x = 500
        // with the mouse now at 512, the window goes 12 to the right. If the window system won't
        // take over, the window is put back and drag_ moves it from the original place.
        move(before + globalPos() - pressedAt_);
        if (StartSystemMove(this)) {
          // Once the window system leads the move, the program's own dragging has to end here, as
          // the release may not arrive at this filter.
          drag_.Release();
          return true;
        }
        move(before);
      }
      if (leftDown) drag_.Move(this, globalPos());
      if (watched == Image_Background) SetResizeCursor(Image_Background);
      return true;
    }
    case QEvent::MouseButtonRelease:
      movePending_ = false;
      resizePending_ = -1;
      drag_.Release();
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

// Closes in steps: typed values are confirmed, the user is asked, and the page is told to leave.
// The first two can stop the close; at the system's end both are skipped. After the question the
// window closes whatever Leave returns, and the answer decides just how long it waits.
void TForm_Draw::closeEvent(QCloseEvent* event) {
  if (Busy) {
    event->ignore();
    return;
  }
  // The value typed last is the page's before the question takes the keyboard.
  if (!closingForSystem_ && CurrentPage && !CurrentPage->ConfirmTypedValues()) {
    event->ignore();
    return;
  }
  if (!closingForSystem_ &&
      ShowMessageDialog(" " + UiGetText("_MsgConf_Quit") + "\r\n", mtConfirmation, mbYesNo) != mrYes) {
    event->ignore();
    return;
  }
  if (CurrentPage) {
    bool agreed = false;
    try {
      agreed = CurrentPage->Leave(true);
    } catch (...) {
      ShowException(std::current_exception());
    }
    CurrentPage->Leaving = false;
    QElapsedTimer wait;
    wait.start();
    // At the system's end the window closes whatever the page said: nobody reads what it shows.
    const int limit = agreed || closingForSystem_ ? CloseWaitAgreedMs : CloseWaitRefusedMs;
    // Events are handled during the wait so that what the page showed on leaving gets painted. The
    // sleep of 1 ms keeps the loop from using up the processor.
    while (wait.elapsed() < limit) {
      QApplication::processEvents();
      QThread::msleep(1);
    }
  }
  event->accept();
}

// Closes without asking the user. closingForSystem_ is set before the Busy test, so a close that
// comes in between by another way also skips the questions. A switch in progress can't be
// interrupted: false is returned and the request repeats itself every 100 ms until the switch is
// over.
bool TForm_Draw::CloseAtSystemRequest() {
  closingForSystem_ = true;
  // A question left open would hold the close, and so would one that the page shows on leaving
  // for it: every dialog gives way from now on, the open ones first.
  if (!dialogsGiveWay_) dialogsGiveWay_ = new TDialogsGiveWay(this);
  if (Busy) {
    // With this as its context, the timer's call is dropped if the window is destroyed first.
    QTimer::singleShot(100, this, [this] { CloseAtSystemRequest(); });
    return false;
  }
  return close();
}

void TForm_Draw::resizeEvent(QResizeEvent*) {
  SetRoundRegion(this, 76);
  // The row runs leftwards from CLOSE without gaps. At a width of 1024 and buttons of 22, CLOSE is
  // at 1024 - 22 - 50 = 952, then Max at 930, Min at 908 and Help at 886.
  int right = width() - CaptionButton_Close->width() - 50;
  CaptionButton_Close->move(right, 6);
  for (TCaptionButton* b : {CaptionButton_Max, CaptionButton_Min, CaptionButton_Help}) {
    right -= b->width();
    b->move(right, 6);
  }
  PJHotLabel_About->adjustSize();
  PJHotLabel_About->move(width() - PJHotLabel_About->width() - 40, height() - PJHotLabel_About->height() - 25);
  // ArrangeButtons comes before the repaint so the skin is drawn for the new layout. Before the
  // first page there is nothing to arrange.
  if (CurrentPage) {
    ArrangeButtons();
    PaintPageBackground();
    CurrentPage->AfterShow();
    CurrentPage->FormResize();
  }
  MessageManager()->ClearToolTips(0);
}

void TForm_Draw::moveEvent(QMoveEvent*) { MessageManager()->MoveToolTips(); }

void TForm_Draw::keyPressEvent(QKeyEvent* event) {
  // The page gets the key first and returns true if it used it; otherwise Qt's usual handling
  // follows. The mouse wheel goes the same way below.
  if (CurrentPage && CurrentPage->PageKeyPress(event)) return;
  QWidget::keyPressEvent(event);
}

void TForm_Draw::wheelEvent(QWheelEvent* event) {
  if (CurrentPage && CurrentPage->PageMouseWheel(event)) return;
  QWidget::wheelEvent(event);
}

// moc's code for the classes of uForm_Draw.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Draw.cpp"
