// The main window: one borderless skinned window in which the step pages take turns, with the
// section buttons, PREVIOUS, NEXT, CLOSE and the step label; every navigation goes through it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uResize.h"
#include "app/ui/uSkinManager.h"

class QLabel;
class QLineEdit;
class TAA_ButtonEx;
class TCaptionButton;
class TFormTexts;
class TMain_Section;
class TStep;
class TDataSet;

class TForm_Draw : public QWidget, public IFormControls {
  Q_OBJECT
 public:
  explicit TForm_Draw(QWidget* parent = nullptr);
  ~TForm_Draw() override;

  TImage* Image_Background = nullptr;
  QLabel* Label_Top_Left = nullptr;
  TAA_ButtonEx* AA_Button_Close = nullptr;
  TAA_ButtonEx* AA_Button_Previous = nullptr;
  TAA_ButtonEx* AA_Button_Next = nullptr;
  QLabel* Label_Project = nullptr;
  QLabel* Label_TitleStep = nullptr;
  QLabel* Label_Header_Title = nullptr;
  TAA_ButtonEx* AA_Button_Project = nullptr;
  TAA_ButtonEx* AA_Button_Selection = nullptr;
  TAA_ButtonEx* AA_Button_Piping_Drawing = nullptr;
  TAA_ButtonEx* AA_Button_Electrical_Drawing = nullptr;
  TAA_ButtonEx* AA_Button_Product_Description = nullptr;
  TAA_ButtonEx* AA_Button_Quotation = nullptr;
  TAA_ButtonEx* AA_Button_Commission = nullptr;
  QLabel* PJHotLabel_About = nullptr;
  TCaptionButton* CaptionButton_Close = nullptr;
  TCaptionButton* CaptionButton_Max = nullptr;
  TCaptionButton* CaptionButton_Min = nullptr;
  TCaptionButton* CaptionButton_Help = nullptr;
  QLineEdit* Edit_Focus = nullptr;
  QTimer Timer_DblClick;

  bool Busy = false;
  TMain_Section* CurrentSection = nullptr;
  QPointer<TForm_Main> CurrentPage;
  // The page being switched to, while it enters.
  QPointer<TForm_Main> EnteringPage;
  // How long closing lets messages run after the page agreed or refused to leave.
  int CloseWaitAgreedMs = 100, CloseWaitRefusedMs = 1000;

  QList<TAA_ButtonEx*> SectionButtons() const;

  // Opens a page by class into its instance variable (created on first use).
  template <class Page>
  bool OpenPage(QPointer<Page>& variable, TForm_Ancestor* caller, bool forward, TForm_Infos* infos = nullptr) {
    if (Busy) return false;
    if (!variable) variable = TForm_Ancestor::CreateWithParams<Page>(qApp, infos);
    else if (infos && infos->HasParams) variable->Params = infos->Params;
    return ShowPage(variable, caller, forward);
  }
  bool ShowPage(TForm_Main* page, TForm_Ancestor* caller, bool forward);
  bool GoToPage(TForm_Main* page, bool forward);
  // Opens a dialog by class (created when the variable is empty) and returns its modal result.
  template <class Dialog>
  int ShowModalForm(QPointer<Dialog>& variable, TForm_Ancestor* caller, TForm_Infos* infos = nullptr) {
    if (Busy) return 0;
    // A dialog closed a moment ago is still there until the event loop frees it: it counts as gone.
    if (!variable || variable->Released()) variable = TForm_Ancestor::CreateWithParams<Dialog>(qApp, infos);
    return RunModal(variable, caller);
  }
  int RunModal(TForm_Ancestor_Modal* dialog, TForm_Ancestor* caller);
  bool SwitchToPage(TForm_Main* page, bool forward);
  void GoToSection(int sectionNumber);
  TStep* FindPreviousStep();
  void UpdateReachableSteps(bool reset, int lastUsedStep);
  void SetStepVisited(bool visited, int stepNumber);
  void UpdateStepLabel();
  // The project caption after "PROJECT :" (its tag follows visible); the step's title moves
  // right of a caption that reaches it, and a caption too long for both is shortened, whole in
  // its tooltip.
  void SetProjectCaption(const QString& text, bool visible);
  void PlaceTopTitle();
  QString StepLabelText() const;  // "STEP 2/6 :"; empty without a current step
  void UpdateSectionButtons();
  void ArrangeButtons();
  bool CanLeaveFocusedControl();
  void ShowFormControls(QWidget* form, bool visible);
  // Dragging surfaces: the background, the title labels and the given pages' labels.
  void MakeDraggable(const QList<QWidget*>& extra = {});
  // The main window's state the background painter needs.
  TSkinContext SkinContext() const;
  // The skin's pieces as the background was painted last (where the user saw them).
  std::vector<TSkinPart> PaintedSkinParts;
  // The current page's background is drawn again before the window's next paint.
  void PaintPageBackground();

  QList<QWidget*> FormControls() const override;

  // The system ends the session or the program (SIGTERM, SIGHUP, the session manager): closes
  // as CLOSE does, without asking; every modal dialog gives way from now on, the open ones
  // first, those the page shows on leaving too (their callers see them cancelled). True when
  // the window closed; while a page switch runs it tries again shortly. ClosingForSystem tells
  // the pages why they are left.
  bool CloseAtSystemRequest();
  bool ClosingForSystem() const { return closingForSystem_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ToggleMaximized();
  // The second click of a double-click whose first click changed the page must not reach the
  // control the new page put under the pointer: true when the event is swallowed.
  bool swallowClickThrough(QObject* watched, QEvent* event);
  QPointer<QObject> lastPressTarget_;
  QPoint lastPressAt_;
  QElapsedTimer lastPressTime_;
  bool switchedSincePress_ = false;
  QString projectCaption_;
  int topTitleLeft_ = 450;
  bool swallowingClick_ = false;
  QList<QPointer<QWidget>> controls_;
  QList<QWidget*> dragSurfaces_;
  TWindowDrag drag_;
  bool doubleClickGuard_ = false;
  bool movePending_ = false;  // pressed on a dragging surface, not moved far enough yet
  int resizePending_ = -1;    // the border zone pressed (HitTestResizeZone), not moved far enough yet
  QPoint pressedAt_;
  bool closingForSystem_ = false;
  QObject* dialogsGiveWay_ = nullptr;  // a TDialogsGiveWay of the window's, once closing for the system
  std::unique_ptr<TFormTexts> texts_;
};

// The one main window (null until it is created).
extern TForm_Draw* Form_Draw;

// Sets a control's tag; tag 0 shows and tag 2 hides it unless asked to leave its visibility or a
// page switch runs; a control of a page that is not shown is never shown by it.
void SetControlTag(QWidget* control, int tag, bool leaveVisibility = false);
void RefreshControls(QWidget* form);
// The focus test before a page or dialog is left: a focused control other than `focusEdit`
// must pass UiServices().FocusExitCheck and let the focus go to `focusEdit` (which makes an editor commit
// its text); the focus is given back afterwards.
bool FocusCanLeave(QWidget* focused, QWidget* focusEdit);
// What the frame takes from the step pages above it; the selection pages' registration sets it
// and lists its members as seams.
struct TFramePageServices {
  // The dialog in which the user chooses an outdoor unit among the calculation's candidates
  // (TCoreServices::ChooseOutdoorUnit). Unset, nothing is chosen.
  std::function<void(TDataSet* heating, TDataSet* cooling)> ChooseOutdoorUnit;
};
TFramePageServices& FramePageServices();
// Installs the user interface's core services (uCoreServices.h): messages through the message
// dialog, the message window and the page captions of this frame. Once at start-up.
void InstallUserServices();
