#include "app/ui/uFormTexts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

#include "Comp/ui/AA_ButtonEx.h"
#include "platform/i18n/LangManager.h"

TFormTexts::TFormTexts(QString section) : section_(std::move(section)) {
  listener_ = i18n::LangManager().AddLanguageChangeListener([this] { Apply(); });
}

TFormTexts::~TFormTexts() { i18n::LangManager().RemoveLanguageChangeListener(listener_); }

void TFormTexts::Add(const QString& entry, const QString& designed, std::function<void(const QString&)> apply) {
  items_.push_back({entry, designed, std::move(apply)});
  items_.back().Apply(Text(entry));
}

void TFormTexts::Caption(QWidget* control, const QString& designed) {
  QPointer<QWidget> target(control);
  Add(control->objectName() + QStringLiteral(".Caption"), designed, [target](const QString& text) {
    if (!target) return;
    if (auto* label = qobject_cast<QLabel*>(target)) label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target)) button->setText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(target)) box->setTitle(text);
    else if (auto* picture = qobject_cast<TAA_ButtonEx*>(target)) picture->SetCaption(text);
  });
}

void TFormTexts::Hint(QWidget* control, const QString& designed) {
  QPointer<QWidget> target(control);
  Add(control->objectName() + QStringLiteral(".Hint"), designed, [target](const QString& text) {
    if (target) target->setToolTip(text);
  });
}

QString TFormTexts::Text(const QString& entry) const {
  for (const Item& item : items_)
    if (item.Entry.compare(entry, Qt::CaseInsensitive) == 0) {
      const QString translated = i18n::LangManager().TranslateProperty(section_, entry);
      return translated.isNull() ? item.Designed : translated;
    }
  const QString translated = i18n::LangManager().TranslateProperty(section_, entry);
  return translated;
}

void TFormTexts::Apply() {
  for (const Item& item : items_) {
    const QString translated = i18n::LangManager().TranslateProperty(section_, item.Entry);
    item.Apply(translated.isNull() ? item.Designed : translated);
  }
}
