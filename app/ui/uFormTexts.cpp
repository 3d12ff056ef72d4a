/*
 * Keeps a form's texts in the chosen language. Each registered text becomes an item holding its
 * key, its designed text and a setter; the setter runs once on registration and again for the
 * whole list when the language manager calls the listener. Entries of the form's section and
 * shared constants are looked up by different calls, but both fall back to the designed text.
 */
#include "app/ui/uFormTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

#include "Comp/ui/AA_ButtonEx.h"
#include "platform/i18n/LangManager.h"

TFormTexts::TFormTexts(QString section) : section_(std::move(section)) {
  // The listener captures this, so its id is kept for the destructor to remove it before the
  // object is gone.
  listener_ = i18n::LangManager().AddLanguageChangeListener([this] { Apply(); });
}

TFormTexts::~TFormTexts() { i18n::LangManager().RemoveLanguageChangeListener(listener_); }

void TFormTexts::Add(const QString& entry, const QString& designed, std::function<void(const QString&)> apply) {
  items_.push_back({entry, designed, std::move(apply)});
  // The item has to be in the list first: Text searches the list to find the designed text to fall
  // back on.
  items_.back().Apply(Text(entry));
}

namespace {

std::function<void(const QString&)> captionSetter(QWidget* control) {
  // The form may delete a control before this object goes; the guarded pointer then turns null and
  // the setter does nothing.
  QPointer<QWidget> target(control);
  return [target](const QString& text) {
    if (!target) return;
    if (auto* label = qobject_cast<QLabel*>(target)) label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target)) button->setText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(target)) box->setTitle(text);
    else if (auto* picture = qobject_cast<TAA_ButtonEx*>(target)) picture->SetCaption(text);
  };
}

QString captionOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* box = qobject_cast<QGroupBox*>(control)) return box->title();
  if (auto* picture = qobject_cast<TAA_ButtonEx*>(control)) return picture->Caption();
  return QString();
}

}  // namespace

void TFormTexts::Caption(QWidget* control, const QString& designed) {
  Add(control->objectName() + QStringLiteral(".Caption"), designed, captionSetter(control));
}

void TFormTexts::Constant(QWidget* control, const QString& key) {
  // The caption the control shows now becomes its designed text, so it must be set before this
  // call.
  items_.push_back({key, captionOf(control), captionSetter(control), true});
  items_.back().Apply(translated(items_.back()));
}

void TFormTexts::Constant(QWidget* control, const QString& key, const QString& designed) {
  AddConstant(key, designed, captionSetter(control));
}

void TFormTexts::Constant(QAction* action, const QString& key, const QString& designed) {
  QPointer<QAction> target(action);
  AddConstant(key, designed, [target](const QString& text) {
    if (target) target->setText(text);
  });
}

void TFormTexts::AddConstant(const QString& key, const QString& designed, std::function<void(const QString&)> apply) {
  items_.push_back({key, designed, std::move(apply), true});
  items_.back().Apply(translated(items_.back()));
}

void TFormTexts::Hint(QWidget* control, const QString& designed) {
  QPointer<QWidget> target(control);
  Add(control->objectName() + QStringLiteral(".Hint"), designed, [target](const QString& text) {
    if (target) target->setToolTip(text);
  });
}

QString TFormTexts::translated(const Item& item) const {
  if (item.IsConstant) {
    const QString text = i18n::LangManager().GetConstant(item.Entry);
    return text.isEmpty() ? item.Designed : text;
  }
  // Only a null result means no translation here; an empty one is applied and blanks the text,
  // whereas an empty constant gives way to the designed text.
  const QString text = i18n::LangManager().TranslateProperty(section_, item.Entry);
  return text.isNull() ? item.Designed : text;
}

QString TFormTexts::Text(const QString& entry) const {
  for (const Item& item : items_)
    if (!item.IsConstant && item.Entry.compare(entry, Qt::CaseInsensitive) == 0) return translated(item);
  // An entry that was not added has no designed text, so the manager's answer is returned as it
  // is.
  return i18n::LangManager().TranslateProperty(section_, entry);
}

void TFormTexts::Apply() {
  // A setter must not add items: growing the vector would invalidate this loop.
  for (const Item& item : items_) item.Apply(translated(item));
}
