// Form bases: every page and dialog derives from TForm_Ancestor (parameters, host form,
// required-field check, enter/leave protocol); step pages from TForm_Main, modal dialogs from
// TForm_Ancestor_Modal.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>

#include "app/uReportLayout.h"
#include "app/uSections.h"
#include "app/ui/uResize.h"

class QLabel;
class QLineEdit;
class QTimer;
class TAA_ButtonEx;
class TCaptionButton;
class TFormTexts;
class TImage;
class TppViewer;

// The inputs of a page or dialog, read by index.
using TForm_Params = QVariantList;

// What a caller hands to an opening operation: the inputs and, for dialogs that answer, the
// results they write before closing with OK (typed values, never addresses).
struct TForm_Infos {
  TForm_Infos() = default;
  TForm_Infos(TForm_Params params) : Params(std::move(params)) {}
  TForm_Params Params;
  bool HasParams = true;  // false: the page keeps the parameters it has
  QVariantList Results;

  template <class T>
  T Result(int index) const {
    return Results.value(index).template value<T>();
  }
};

// Control tags: 0 normal, 1 left alone by page switches, 2 hidden, 3 not bound to the
// required-field check, 4 (PREVIOUS and NEXT) a page switch runs.
int ControlTag(const QObject* control);
// The property naming the form whose control a hosted control is.
extern const char* const OwnerFormProperty;
void SetTag(QObject* control, int tag);
bool ControlHasTag(const QObject* control, int tag);

// A kind of data control that may be a required field: whether it is a required field showing
// an empty text, and how its change (edit) or click (lookup combo) handler is taken over.
struct TRequiredFieldKind {
  std::function<bool(QWidget* control, bool& missing)> Test;  // false: not this kind
  std::function<bool(QWidget* control, std::function<void()> check)> Bind;
};
void RegisterRequiredFieldKind(const TRequiredFieldKind& kind);

// A form that lists its own controls (the main window and every page or dialog).
class IFormControls {
 public:
  virtual ~IFormControls() = default;
  // The controls placed directly on the form, wherever they are hosted now.
  virtual QList<QWidget*> FormControls() const = 0;
};

class TForm_Ancestor : public QDialog, public IFormControls {
  Q_OBJECT
 public:
  explicit TForm_Ancestor(QWidget* parent = nullptr);
  ~TForm_Ancestor() override;

  // Creates a page or dialog by class: the form is made, takes the infos, then runs its
  // creation hook (FormCreate), which finds every control the constructor placed.
  template <class Form>
  static Form* CreateWithParams(QObject* owner, TForm_Infos* infos) {
    auto* form = new Form(nullptr);
    if (owner) QObject::connect(owner, &QObject::destroyed, form, &QObject::deleteLater);
    form->TakeInfos(infos);
    form->FormCreate();
    form->AdoptControls();
    return form;
  }
  void TakeInfos(TForm_Infos* infos);

  QWidget* HostForm = nullptr;
  TForm_Params Params;
  TForm_Infos* Infos = nullptr;
  QString OriginalCaption;
  QString DisplayCaption;
  QPointer<TForm_Ancestor> PreviousPage;
  bool Leaving = false;
  quint8 SkinStyle = 6, SkinVariant = 0, SkinFrame = 0;

  virtual bool HasMissingRequiredField(QObject* owner);
  virtual void CheckRequiredFields(QObject* sender);
  virtual void SetRequiredFieldsMissing(QObject* sender, bool missing) {}
  virtual void EnterBackward() {}
  virtual void EnterForward() {}
  virtual bool Leave(bool forward);
  virtual bool Save(bool forward) { return true; }
  virtual void AfterShow() {}
  // The form's own resize handler, run by the main window after it hosts the form's controls.
  virtual void FormResize() {}
  // Key and wheel handlers the main window passes its events to; true when handled.
  virtual bool PageKeyPress(QKeyEvent* event) { return false; }
  virtual bool PageMouseWheel(QWheelEvent* event) { return false; }

  // Parameters: every access grows the array so the index exists.
  void EnsureParamCount(int index);
  bool IsParamEmpty(int index);
  bool IsParamZero(int index);
  QVariant GetParam(int index);
  QVariant GetParam0() { return GetParam(0); }
  QVariant GetParam1() { return GetParam(1); }
  QVariant GetParam2() { return GetParam(2); }
  QVariant GetParam3() { return GetParam(3); }
  QVariant GetParam4() { return GetParam(4); }
  void SetParam0(const QVariant& value);
  void SetParam1(const QVariant& value);
  // Hands a result back to the caller's infos (ignored without infos).
  void SetResult(int index, const QVariant& value);

  QList<QWidget*> FormControls() const override;
  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& caption) { setWindowTitle(caption); }

  // The creation hook; subclasses call the inherited one first, then set their own state.
  virtual void FormCreate();
  // Moves the controls made on the form since the last call onto the host, as the creation hook
  // does; the main window calls it before it shows the form, so a page may make its controls in
  // any order.
  void AdoptControls();
  // Set by the main window while the form's controls are the ones shown.
  bool Shown = false;

  // The form's texts (its section of the language file is named after its class, and the
  // constants), renewed at every language change: a text the form sets once goes here.
  TFormTexts& FormTexts();

  // A recalculation the form runs a moment after a change (a timer restarted at each one): a
  // button that confirms runs it at once first, so what it reads or hands over is up to date.
  void DeferRecalculation(QTimer* timer);
  // The recalculations waiting on their timer run now.
  void RunDeferredRecalculations();
  // What a button that confirms or hands values over (OK, NEXT, PREVIOUS, PRINT, SAVE, CLOSE)
  // does first: the value typed into the focused control is taken (the focus leaves it and comes
  // back, as a click elsewhere would do), then the recalculations waiting on it run. False when
  // the focused control keeps the focus (its value refused and said): the button does nothing.
  bool ConfirmTypedValues();
  // The button's click confirms the typed values first, then runs the handler.
  void BindConfirmingClick(TAA_ButtonEx* button, std::function<void(QObject* sender)> handler);

 protected:
  bool event(QEvent* event) override;

 private:
  // The control the focus moves to, to see whether the focused control lets it go.
  virtual QWidget* FocusProbe() const { return nullptr; }

  std::unique_ptr<TFormTexts> formTexts_;
  QList<QPointer<QWidget>> controls_;
  QList<QPointer<QTimer>> deferred_;
  bool created_ = false;
  bool adoptQueued_ = false;
  bool adoptedOnce_ = false;
};

class TForm_Main : public TForm_Ancestor {
  Q_OBJECT
 public:
  explicit TForm_Main(QWidget* parent = nullptr);

  bool SectionButtonsEnabled = true, PreviousEnabled = true, NextEnabled = true;
  // The skin's title bands left out while their blocks are hidden (TSkinContext::HiddenTitleBands);
  // set through SetHiddenTitleBand, which paints the background again.
  quint32 HiddenTitleBands = 0;
  void SetHiddenTitleBand(int index, bool hidden);
  TStep* Step = nullptr;
  QString GroupLabel;
  // The report viewer inside the page that the wheel pages through; null when the page has none.
  QPointer<TppViewer> ReportViewer;

  // Class-level answers come from the page's class descriptor (none here).
  virtual const TPageClass* PageClass() const { return nullptr; }
  quint8 SectionId() const { return PageClass() ? PageClass()->SectionId : 0; }
  quint8 StepId() const { return PageClass() ? PageClass()->StepId : 0; }
  int StepOrder() const { return PageClass() ? PageClass()->StepOrder : 0; }
  bool IsDirectlyReachable() const { return PageClass() ? PageClass()->DirectlyReachable : true; }
  QString ReadTitle() const { return PageClass() ? PageClass()->GetTitle() : QString(); }
  // The page names itself nowhere or by its step's title: its caption is the title, renewed with
  // the language. A page with a caption of its own translates it itself (its form texts).
  bool CaptionIsStepTitle() const { return captionIsStepTitle_; }

  void SetRequiredFieldsMissing(QObject* sender, bool missing) override;
  // Entering selects the page's step (its section button, the step's title, PREVIOUS and NEXT
  // answer for it), then runs EnterPage.
  void EnterBackward() override;
  void EnterForward() override;
  // The page's own entry, the same in both directions.
  virtual void EnterPage() {}

  void BindStep();
  void SelectStep();
  // PREVIOUS and NEXT of the main window lead to this page's handlers.
  void BindNavigation();
  virtual void UpdateNavigation();
  virtual void PreviousClick(QObject* sender);
  virtual bool CanGoPrevious();
  virtual void GoToPreviousStep();
  // Pages override it, call it first, then open their next page.
  virtual void NextClick(QObject* sender);

  void FormCreate() override;
  // Scrolls the report viewer; at an end of the page the wheel turns to the next or previous page,
  // and the wheel event that follows is ignored so one turn does not run over two pages.
  bool PageMouseWheel(QWheelEvent* event) override;

 private:
  QWidget* FocusProbe() const override;
  bool wheelGuard_ = false;
  bool captionIsStepTitle_ = false;
};

class TForm_Ancestor_Modal : public TForm_Ancestor {
  Q_OBJECT
 public:
  explicit TForm_Ancestor_Modal(QWidget* parent = nullptr);

  TImage* Image_Background = nullptr;
  QLabel* Label_Title = nullptr;
  TAA_ButtonEx* AA_Button_OK = nullptr;
  TAA_ButtonEx* AA_Button_Cancel = nullptr;
  TCaptionButton* CaptionButton_Close = nullptr;
  QLineEdit* Edit_Focus = nullptr;
  bool SwapButtons = false;

  void SetRequiredFieldsMissing(QObject* sender, bool missing) override;
  virtual void AA_Button_OKClick(QObject* sender);
  virtual void AA_Button_CancelClick(QObject* sender);
  // Fills the dialog from its parameters just before it is shown.
  virtual void PrepareDialog() {}
  void FormResize() override;
  void FormCreate() override;

  // Closing goes through Leave: a dialog whose Save refuses stays open, whatever the result.
  void done(int result) override;
  // Closing the window acts as CANCEL.
  void reject() override;
  // Closed: the dialog frees itself at the next turn of the event loop and must not be shown again.
  bool Released() const { return released_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* FocusProbe() const override;
  TWindowDrag drag_;
  bool released_ = false;
};

// The class descriptor of a step page class, for its unit's registration:
//   const TPageClass TForm_X::Class = PageClassOf<TForm_X>("TForm_X", 2, 5, 1, true, "Title_X");
//   static TStep* const registered = RegisterStep(TForm_X::Class);
template <class Page>
TPageClass PageClassOf(const char* className, quint8 sectionId, quint8 stepId, int stepOrder, bool directlyReachable,
                       const char* titleKey) {
  TPageClass c;
  c.ClassName = QString::fromLatin1(className);
  c.SectionId = sectionId;
  c.StepId = stepId;
  c.StepOrder = stepOrder;
  c.DirectlyReachable = directlyReachable;
  c.TitleKey = QString::fromLatin1(titleKey);
  c.Create = [](QObject* owner) -> QObject* { return TForm_Ancestor::CreateWithParams<Page>(owner, nullptr); };
  return c;
}

