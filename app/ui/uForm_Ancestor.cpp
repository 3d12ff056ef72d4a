#include "app/ui/uForm_Ancestor.h"

#include "app/ui/uFormTexts.h"

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrids.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/CaptionButton.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/ui/uAbort.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uResize.h"
#include "app/ui/uSkinManager.h"
#include "app/ui/uUiServices.h"
#include "platform/report/ui/ppViewer.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"

const char* const OwnerFormProperty = "qvOwnerForm";

int ControlTag(const QObject* control) { return control ? control->property("Tag").toInt() : 0; }
void SetTag(QObject* control, int tag) {
  if (control) control->setProperty("Tag", tag);
}
bool ControlHasTag(const QObject* control, int tag) { return ControlTag(control) == tag; }

namespace {
std::vector<TRequiredFieldKind>& RequiredKinds() {
  static std::vector<TRequiredFieldKind> kinds;
  return kinds;
}
}  // namespace

void RegisterRequiredFieldKind(const TRequiredFieldKind& kind) { RequiredKinds().push_back(kind); }

namespace {
bool RequiredAndEmpty(const TField* field, const QString& text) { return field && field->Required() && text.isEmpty(); }

// The data edit (its change event) and the lookup combo box (its click event) are the program's
// required-field controls; they are tested before any kind registered later.
void RegisterDataControlKinds() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& kinds = RequiredKinds();
  kinds.insert(kinds.begin(),
               {[](QWidget* control, bool& missing) {
                  auto* edit = qobject_cast<TAA_DBEdit*>(control);
                  if (!edit) return false;
                  missing = RequiredAndEmpty(edit->Field(), edit->text());
                  return true;
                },
                [](QWidget* control, std::function<void()> check) {
                  auto* edit = qobject_cast<TAA_DBEdit*>(control);
                  if (!edit) return false;
                  edit->OnChange = [check](QObject*) { check(); };
                  return true;
                }});
  kinds.insert(kinds.begin() + 1,
               {[](QWidget* control, bool& missing) {
                  auto* combo = qobject_cast<TAA_DBLookupComboBox*>(control);
                  if (!combo) return false;
                  missing = RequiredAndEmpty(combo->Field(), combo->Text());
                  return true;
                },
                [](QWidget* control, std::function<void()> check) {
                  auto* combo = qobject_cast<TAA_DBLookupComboBox*>(control);
                  if (!combo) return false;
                  combo->OnClick = [check](QObject*) { check(); };
                  return true;
                }});
}
}  // namespace

TForm_Ancestor::TForm_Ancestor(QWidget* parent) : QDialog(parent) {}

TFormTexts& TForm_Ancestor::FormTexts() {
  if (!formTexts_) formTexts_ = std::make_unique<TFormTexts>(QString::fromLatin1(metaObject()->className()));
  return *formTexts_;
}

void TForm_Ancestor::TakeInfos(TForm_Infos* infos) {
  Infos = infos;
  if (infos && infos->HasParams) Params = infos->Params;
}

void TForm_Ancestor::FormCreate() {
  SkinStyle = 6;
  SkinVariant = 0;
  if (!HostForm) HostForm = Form_Draw ? static_cast<QWidget*>(Form_Draw) : this;
  created_ = true;
  AdoptControls();
  UiApplyLanguage();
}

TForm_Ancestor::~TForm_Ancestor() {
  // The controls the form moved onto its host go with the form, as its own children do: their
  // handlers are the form's, and the host would otherwise call them after the form is freed (a
  // grid's close-up as the host goes).
  for (const QPointer<QWidget>& control : std::as_const(controls_))
    if (control && control->parent() != this) delete control.data();
  // The form's data sources go while the form is whole: unbinding one makes its data controls
  // report the change to the form's required-field check, which must not meet a half-destroyed
  // form (as it would when QWidget deletes the children).
  const QObjectList children = this->children();
  for (QObject* child : children)
    if (dynamic_cast<TDataSource*>(child)) delete child;
}

void TForm_Ancestor::AdoptControls() {
  if (!created_) return;
  // Every control placed directly on the form that is not adopted yet, whenever the page made it
  // (in its constructor, after the inherited hook, or later); all but tag 1 move, hidden, onto
  // the host. A copy: moving a control onto the host takes it out of this form's children.
  const QObjectList children = this->children();
  QList<QWidget*> adopted;
  for (QObject* child : children) {
    auto* control = qobject_cast<QWidget*>(child);
    if (!control || control->isWindow()) continue;
    bool known = false;
    for (const QPointer<QWidget>& c : controls_)
      if (c == control) {
        known = true;
        break;
      }
    if (known) continue;
    controls_ << control;
    adopted << control;
    control->setProperty(OwnerFormProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    if (ControlTag(control) == 1) continue;
    // The creation hook's sweep hides everything for the host to show; a form that is its own
    // host (shown on its own) keeps the controls it made later as it made them.
    if (HostForm && HostForm != this) {
      control->hide();
      control->setParent(HostForm);
    } else if (!adoptedOnce_) {
      control->hide();
    }
  }
  adoptedOnce_ = true;
  if (adopted.isEmpty()) return;
  // Required data controls report their changes to the check (tag 3 keeps its own handler).
  RegisterDataControlKinds();
  std::function<void(QWidget*)> bind = [&](QWidget* parent) {
    QList<QWidget*> candidates = parent->findChildren<QWidget*>();
    candidates.prepend(parent);
    for (QWidget* control : candidates) {
      if (ControlTag(control) == 3) continue;
      for (const TRequiredFieldKind& kind : RequiredKinds()) {
        QPointer<TForm_Ancestor> self(this);
        QPointer<QWidget> sender(control);
        if (kind.Bind && kind.Bind(control, [self, sender] {
              if (self && sender) self->CheckRequiredFields(sender);
            }))
          break;
      }
    }
  };
  for (QWidget* control : adopted) bind(control);
  // A control made while the form is shown appears with the others.
  if (Shown)
    for (QWidget* control : adopted)
      if (ControlTag(control) != 2 && ControlTag(control) != 1) control->show();
}

bool TForm_Ancestor::event(QEvent* event) {
  // A control made after the creation hook (in a handler, on entry) is adopted once it is whole.
  if (event->type() == QEvent::ChildAdded && created_ && !adoptQueued_) {
    auto* child = static_cast<QChildEvent*>(event)->child();
    if (child && child->isWidgetType()) {
      adoptQueued_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            adoptQueued_ = false;
            AdoptControls();
          },
          Qt::QueuedConnection);
    }
  }
  return QDialog::event(event);
}

QList<QWidget*> TForm_Ancestor::FormControls() const {
  QList<QWidget*> list;
  for (const QPointer<QWidget>& c : controls_)
    if (c) list << c;
  return list;
}

void TForm_Ancestor::DeferRecalculation(QTimer* timer) {
  if (timer && !deferred_.contains(timer)) deferred_ << timer;
}

void TForm_Ancestor::RunDeferredRecalculations() {
  // A refill that waited for the typing to end (the typed text has just been written) first:
  // what the button hands over is then what the grid shows.
  for (TAA_CustomDBGrid* grid : findChildren<TAA_CustomDBGrid*>()) grid->RunWaitingRefill();
  for (const QPointer<QTimer>& timer : QList<QPointer<QTimer>>(deferred_)) {
    if (!timer || !timer->isActive()) continue;
    // The timer's own tick: the timer ends as it would (a single shot stops) and its handler runs.
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(timer, &tick);
  }
}

bool TForm_Ancestor::ConfirmTypedValues() {
  QWidget* probe = FocusProbe();
  if (probe && !FocusCanLeave(QApplication::focusWidget(), probe)) return false;
  RunDeferredRecalculations();
  return true;
}

void TForm_Ancestor::BindConfirmingClick(TAA_ButtonEx* button, std::function<void(QObject* sender)> handler) {
  if (!button) return;
  QPointer<TForm_Ancestor> self(this);
  button->OnClick = [self, handler = std::move(handler)](QObject* sender) {
    if (self && self->ConfirmTypedValues()) handler(sender);
  };
}

bool TForm_Ancestor::HasMissingRequiredField(QObject* owner) {
  auto* form = qobject_cast<TForm_Ancestor*>(owner);
  if (!form) return false;
  auto missingIn = [](QWidget* control) {
    for (const TRequiredFieldKind& kind : RequiredKinds()) {
      bool missing = false;
      if (kind.Test && kind.Test(control, missing)) return missing;
    }
    return false;
  };
  for (QWidget* control : form->FormControls()) {
    if (missingIn(control)) return true;
    for (QWidget* inner : control->findChildren<QWidget*>())
      if (missingIn(inner)) return true;
  }
  return false;
}

void TForm_Ancestor::CheckRequiredFields(QObject* sender) {
  if (!sender) return;
  SetRequiredFieldsMissing(sender, HasMissingRequiredField(this));
}

bool TForm_Ancestor::Leave(bool forward) {
  Leaving = true;
  return Save(forward);
}

void TForm_Ancestor::EnsureParamCount(int index) {
  if (index < 0) return;
  while (Params.size() <= index) Params.append(QVariant());
}

bool TForm_Ancestor::IsParamEmpty(int index) {
  EnsureParamCount(index);
  return index < 0 || !Params[index].isValid() || Params[index].isNull();
}

bool TForm_Ancestor::IsParamZero(int index) {
  if (IsParamEmpty(index)) return true;
  bool ok = false;
  const double value = Params[index].toDouble(&ok);
  return ok && value == 0;
}

QVariant TForm_Ancestor::GetParam(int index) {
  EnsureParamCount(index);
  return index < 0 ? QVariant() : Params[index];
}

void TForm_Ancestor::SetParam0(const QVariant& value) {
  EnsureParamCount(0);
  Params[0] = value;
}

void TForm_Ancestor::SetParam1(const QVariant& value) {
  EnsureParamCount(1);
  Params[1] = value;
}

void TForm_Ancestor::SetResult(int index, const QVariant& value) {
  if (!Infos || index < 0) return;
  while (Infos->Results.size() <= index) Infos->Results.append(QVariant());
  Infos->Results[index] = value;
}

// ---------------------------------------------------------------------------------------------

TForm_Main::TForm_Main(QWidget* parent) : TForm_Ancestor(parent) {}

void TForm_Main::FormCreate() {
  TForm_Ancestor::FormCreate();
  // A page that names itself nowhere shows its step's title.
  // A page that names itself nowhere, or by its step's title, shows the title.
  captionIsStepTitle_ = Caption().isEmpty() || Caption() == ReadTitle();
  if (captionIsStepTitle_) SetCaption(ReadTitle());
  OriginalCaption = Caption();
  SectionButtonsEnabled = PreviousEnabled = NextEnabled = true;
  BindStep();
}

void TForm_Main::BindStep() {
  if (SectionId() == 0 || StepId() == 0 || !Manager) return;
  TMain_Section* section = Manager->Sections->FindSection(SectionId());
  if (!section) return;
  Step = section->Steps.FindStep(StepId());
  if (!Step) return;
  Step->SetPage(this);
  Step->DirectlyReachable = IsDirectlyReachable();
}

void TForm_Main::SelectStep() {
  if (SectionId() != 0 && Manager) {
    if (TMain_Section* section = Manager->Sections->FindSection(SectionId())) {
      Manager->Sections->SetCurrentSection(section);
      if (StepId() != 0) {
        Step = section->Steps.FindStep(StepId());
        section->Steps.SetCurrentStep(Step);
      }
    }
  }
  UpdateNavigation();
  if (Form_Draw) Form_Draw->UpdateSectionButtons();
}

void TForm_Main::SetRequiredFieldsMissing(QObject* sender, bool missing) {
  TForm_Ancestor::SetRequiredFieldsMissing(sender, missing);
  if (Form_Draw) Form_Draw->AA_Button_Next->SetEnabled(!missing);
}

void TForm_Main::EnterBackward() {
  TForm_Ancestor::EnterBackward();
  SelectStep();
  EnterPage();
}

void TForm_Main::EnterForward() {
  TForm_Ancestor::EnterForward();
  SelectStep();
  EnterPage();
}

void TForm_Main::SetHiddenTitleBand(int index, bool hidden) {
  const quint32 bands = hidden ? HiddenTitleBands | (1u << index) : HiddenTitleBands & ~(1u << index);
  if (bands == HiddenTitleBands) return;
  HiddenTitleBands = bands;
  if (Form_Draw && Form_Draw->CurrentPage == this) Form_Draw->PaintPageBackground();
}

void TForm_Main::UpdateNavigation() {
  TForm_Draw* d = Form_Draw;
  if (!d) return;
  // Only the page shown, or the one entering, steers the main window's buttons: a page left
  // behind may still refresh itself (its data scroll under the next page) and would take NEXT.
  if (d->EnteringPage ? d->EnteringPage != this : d->CurrentPage && d->CurrentPage != this) return;
  const int labelTag = SkinStyle >= 1 && SkinStyle <= 4 ? 2 : 0;
  // The project caption is white on the dark top band, dark where the page has none.
  QPalette caption = d->Label_Top_Left->palette();
  caption.setColor(QPalette::WindowText, SkinStyle >= 5 && SkinStyle <= 7 ? QColor(Qt::white) : QColor(60, 60, 60));
  d->Label_Top_Left->setPalette(caption);
  SetControlTag(d->Label_TitleStep, labelTag);
  SetControlTag(d->Label_Header_Title, labelTag);
  for (TAA_ButtonEx* b : d->SectionButtons()) SetControlTag(b, SectionButtonsEnabled ? 0 : 2);
  auto navigation = [](TAA_ButtonEx* b, bool enabled) {
    if (!enabled) SetControlTag(b, 2);
    else if (ControlTag(b) != 4) SetControlTag(b, 0);
  };
  navigation(d->AA_Button_Previous, PreviousEnabled);
  navigation(d->AA_Button_Next, NextEnabled);
  BindNavigation();
}

void TForm_Main::BindNavigation() {
  TForm_Draw* d = Form_Draw;
  if (!d) return;
  BindConfirmingClick(d->AA_Button_Previous, [this](QObject* sender) { PreviousClick(sender); });
  BindConfirmingClick(d->AA_Button_Next, [this](QObject* sender) { NextClick(sender); });
}

QWidget* TForm_Main::FocusProbe() const { return Form_Draw ? Form_Draw->Edit_Focus : nullptr; }

void TForm_Main::PreviousClick(QObject*) {
  if (CanGoPrevious()) GoToPreviousStep();
}

bool TForm_Main::CanGoPrevious() {
  if (Form_Draw && ControlTag(Form_Draw->AA_Button_Previous) != 4 && Form_Draw->CanLeaveFocusedControl()) return true;
  throw EAbort();
}

void TForm_Main::GoToPreviousStep() {
  if (!Form_Draw) return;
  TStep* target = Form_Draw->FindPreviousStep();
  if (target && target->Page()) {
    if (auto* page = qobject_cast<TForm_Main*>(target->Page())) {
      Form_Draw->ShowPage(page, this, false);
      return;
    }
  }
  if (auto* previous = qobject_cast<TForm_Main*>(PreviousPage.data())) Form_Draw->ShowPage(previous, this, false);
}

void TForm_Main::NextClick(QObject*) {
  if (!Form_Draw || ControlTag(Form_Draw->AA_Button_Next) == 4 || !Form_Draw->CanLeaveFocusedControl()) throw EAbort();
}

bool TForm_Main::PageMouseWheel(QWheelEvent* event) {
  TppViewer* viewer = ReportViewer;
  if (!viewer || !event) return false;
  if (wheelGuard_) {
    wheelGuard_ = false;
    return false;
  }
  const int delta = event->angleDelta().y();
  QScrollBar* bar = viewer->verticalScrollBar();
  const int before = bar->value();
  bar->setValue(before - delta / 4);
  if (bar->value() != before) return true;
  // An end of the page: the wheel turns the page instead.
  if (delta < 0 && viewer->AbsolutePageNo() < viewer->PageCount()) {
    bar->setValue(0);
    viewer->NextPage();
    wheelGuard_ = true;
  } else if (delta > 0 && viewer->AbsolutePageNo() >= 2) {
    viewer->PriorPage();
    bar->setValue(bar->maximum());
    wheelGuard_ = true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

TForm_Ancestor_Modal::TForm_Ancestor_Modal(QWidget* parent) : TForm_Ancestor(parent) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  Image_Background = new TImage(this);
  Image_Background->setObjectName("Image_Background");
  Label_Title = new QLabel("TITLE", this);
  Label_Title->setObjectName("Label_Title");
  StyleAsBandTitle(Label_Title);  // on the dialog's title band
  Label_Title->move(12, 6);
  AA_Button_OK = new TAA_ButtonEx(this);
  AA_Button_OK->setObjectName("AA_Button_OK");
  AA_Button_OK->SetCaption("OK");
  AA_Button_Cancel = new TAA_ButtonEx(this);
  AA_Button_Cancel->setObjectName("AA_Button_Cancel");
  // A dialog is made for each showing: its texts are those of the language in use.
  AA_Button_Cancel->SetCaption(TextOr("_Btn_Cancel", "CANCEL"));
  for (TAA_ButtonEx* b : {AA_Button_OK, AA_Button_Cancel}) {
    b->SetAutoSize(false);
    b->resize(130, 34);
    b->SetFontColor(Qt::white);
  }
  CaptionButton_Close = new TCaptionButton(this);
  CaptionButton_Close->setObjectName("CaptionButton_Close");
  CaptionButton_Close->SetForceSystemMetrics(false);
  CaptionButton_Close->SetUseRegionRoundCorner(true);
  CaptionButton_Close->resize(18, 18);
  CaptionButton_Close->move(0, 8);
  Edit_Focus = new QLineEdit(this);
  Edit_Focus->setObjectName("Edit_Focus");
  Edit_Focus->setGeometry(0, -500, 10, 10);
  // Only the program puts the keyboard there (to see whether a control lets it go): Tab never
  // does, so nothing typed goes into it.
  Edit_Focus->setFocusPolicy(Qt::NoFocus);
  resize(480, 320);
}

void TForm_Ancestor_Modal::FormCreate() {
  SkinFrame = 1;
  HostForm = this;
  OriginalCaption = Caption();
  Image_Background->setGeometry(rect());
  SetRoundRegionInset(this, 19);
  Image_Background->installEventFilter(this);
  Label_Title->installEventFilter(this);
  SkinButton(AA_Button_OK, 32);
  SkinButton(AA_Button_Cancel, 26);
  for (TAA_ButtonEx* b : {AA_Button_OK, AA_Button_Cancel}) CaptionBesideIcon(b);
  BindConfirmingClick(AA_Button_OK, [this](QObject* sender) { AA_Button_OKClick(sender); });
  AA_Button_Cancel->OnClick = [this](QObject* sender) { AA_Button_CancelClick(sender); };
  CaptionButton_Close->OnClick = [this](QObject* sender) { AA_Button_CancelClick(sender); };
  TForm_Ancestor::FormCreate();
  // The inherited hook resets the style; a dialog's own is 9.
  SkinStyle = 9;
  SkinVariant = 0;
}

void TForm_Ancestor_Modal::SetRequiredFieldsMissing(QObject* sender, bool missing) {
  TForm_Ancestor::SetRequiredFieldsMissing(sender, missing);
  AA_Button_OK->SetEnabled(!missing);
}

void TForm_Ancestor_Modal::AA_Button_OKClick(QObject*) {
  // The main window's focus test with the dialog's own hidden edit, so the focused editor
  // commits its text before Save reads it.
  if (!FocusCanLeave(focusWidget(), Edit_Focus)) return;
  done(QDialog::Accepted);
}

QWidget* TForm_Ancestor_Modal::FocusProbe() const { return Edit_Focus; }

void TForm_Ancestor_Modal::AA_Button_CancelClick(QObject*) { done(2); }

void TForm_Ancestor_Modal::reject() { AA_Button_CancelClick(CaptionButton_Close); }

void TForm_Ancestor_Modal::done(int result) {
  const bool agreed = Leave(true);
  Leaving = false;
  if (!agreed) return;
  QDialog::done(result);
  released_ = true;
  deleteLater();
}

void TForm_Ancestor_Modal::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // A disabled OK (a required field is empty) is not pressed by Enter either.
    if (AA_Button_OK->Enabled() && ConfirmTypedValues()) AA_Button_OKClick(AA_Button_OK);
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    AA_Button_CancelClick(AA_Button_Cancel);
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm_Ancestor_Modal::FormResize() {
  Image_Background->setGeometry(rect());
  SkinManager()->PaintBackground(Image_Background, SkinStyle, SkinVariant, SkinFrame);
  SetRoundRegionInset(this, 19);
  CaptionButton_Close->move(width() - CaptionButton_Close->width() - CaptionButton_Close->y(), CaptionButton_Close->y());
  Label_Title->move(Label_Title->x(), 6);
  const QPoint okPlace(60, height() - AA_Button_OK->height() - 15);
  const QPoint cancelPlace(width() - AA_Button_Cancel->width() - 20, okPlace.y());
  AA_Button_OK->move(SwapButtons ? cancelPlace : okPlace);
  AA_Button_Cancel->move(SwapButtons ? okPlace : cancelPlace);
}

void TForm_Ancestor_Modal::resizeEvent(QResizeEvent*) { FormResize(); }

bool TForm_Ancestor_Modal::eventFilter(QObject* watched, QEvent* event) {
  // The background and the title drag the dialog; what a subclass watches keeps its presses.
  const bool surface = watched == Image_Background || watched == Label_Title;
  if (surface && drag_.Filter(this, event)) return true;
  return TForm_Ancestor::eventFilter(watched, event);
}


// moc's code for the classes of uForm_Ancestor.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Ancestor.cpp"
