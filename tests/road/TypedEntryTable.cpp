// What is typed is what is stored in every control outside the grids (see TypedEntryTable.h).
#include "tests/road/TypedEntryTable.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QAbstractItemView>
#include <QScopeGuard>
#include <QTimer>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <optional>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "Comp/grids/AA_Grids.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uForm_Welcome.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uForm_Draw.h"
#include "platform/data/NumberText.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "tests/road/ProgramWindows.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/PageTimers.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace qvtest {
// Apart from the grid table's own ways and confirmations, which a unity build puts beside these.
namespace typed {
namespace {

enum class Kind { Text, Whole, Decimal, Date, List, Lookup };
constexpr Kind kKinds[] = {Kind::Text, Kind::Whole, Kind::Decimal, Kind::Date, Kind::List, Kind::Lookup};
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Text: return "line edit";
    case Kind::Whole: return "spin box";
    case Kind::Decimal: return "decimal spin box";
    case Kind::Date: return "date field";
    case Kind::List: return "combo box";
    case Kind::Lookup: return "lookup combo box";
  }
  return "?";
}

enum class Way { Click, Tab, ClickCtrlA, DoubleClick };
constexpr int kWays = 4;
const char* WayName(Way way) {
  switch (way) {
    case Way::Click: return "click, type";
    case Way::Tab: return "Tab, type";
    case Way::ClickCtrlA: return "click, Ctrl+A, type";
    case Way::DoubleClick: return "double click, type";
  }
  return "?";
}

enum class Confirm { Tab, Enter, ClickOther, Wait, Button };
constexpr int kConfirms = 5;
const char* ConfirmName(Confirm confirm) {
  switch (confirm) {
    case Confirm::Tab: return "Tab";
    case Confirm::Enter: return "Enter";
    case Confirm::ClickOther: return "a click on another control";
    case Confirm::Wait: return "waiting";
    case Confirm::Button: return "the window's button at once";
  }
  return "?";
}

bool InGrid(const QWidget* w) {
  for (const QWidget* up = w->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
    if (qobject_cast<const TAA_CustomGrid*>(up) || qobject_cast<const TDbHdrCtrlGrid*>(up)) return true;
  return false;
}

std::optional<Kind> KindOf(QWidget* w) {
  if (qobject_cast<QDateTimeEdit*>(w)) return Kind::Date;
  if (qobject_cast<QDoubleSpinBox*>(w)) return Kind::Decimal;
  if (qobject_cast<QSpinBox*>(w)) return Kind::Whole;
  if (qobject_cast<QComboBox*>(w)) return Kind::List;
  if (qobject_cast<TCustomDBLookupComboBox*>(w)) return Kind::Lookup;
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    if (edit->isReadOnly()) return std::nullopt;
    // The text part of a spin box or a list is typed through its owner.
    for (QWidget* up = w->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
      if (qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QComboBox*>(up)) return std::nullopt;
    return Kind::Text;
  }
  return std::nullopt;
}

// The field a data-aware control stores into.
TField* FieldOf(QWidget* w) {
  if (auto* edit = qobject_cast<TCustomDBEdit*>(w)) return edit->Field();
  if (auto* date = qobject_cast<TAA_DBDateTimePicker*>(w)) return date->Field();
  if (auto* lookup = qobject_cast<TCustomDBLookupControl*>(w)) return lookup->KeyFieldOfData();
  return nullptr;
}

// Shown to the user inside its window, enabled and taking clicks and keys.
bool Typable(QWidget* w, QWidget* window) {
  if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::ClickFocus)) return false;
  const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
  if (!window->rect().intersects(place) || place.width() <= 0 || place.height() <= 0) return false;
  if (auto* edit = qobject_cast<TCustomDBEdit*>(w)) {
    TField* field = edit->Field();
    if (!field || !field->CanModify()) return false;
  }
  if (auto* date = qobject_cast<TAA_DBDateTimePicker*>(w)) {
    // Bound to a field that takes it, or a value of the window's own (a search limit).
    if (date->ShowOnly() || date->isReadOnly() || (date->Field() && !date->Field()->CanModify())) return false;
  }
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w); spin && spin->isReadOnly()) return false;
  if (auto* lookup = qobject_cast<TCustomDBLookupControl*>(w)) {
    if (!lookup->IsModifiable() || !lookup->ListActive() || !lookup->ShownListField()) return false;
  }
  return true;
}

// Why a control of a typed kind takes no typing here; empty when it does.
QString WhyNotTypable(QWidget* w, QWidget* window) {
  if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->isReadOnly()) return QStringLiteral("read-only");
  if (!w->isVisible()) return QStringLiteral("hidden");
  if (!w->isEnabled()) return QStringLiteral("disabled");
  if (!(w->focusPolicy() & Qt::ClickFocus)) return QStringLiteral("takes no focus");
  const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
  if (!window->rect().intersects(place) || place.width() <= 0 || place.height() <= 0) return QStringLiteral("outside its window");
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w); spin && spin->isReadOnly()) return QStringLiteral("read-only");
  if (auto* edit = qobject_cast<TCustomDBEdit*>(w)) {
    if (!edit->Field()) return QStringLiteral("no field (its rows are not open)");
    if (!edit->Field()->CanModify()) return QStringLiteral("its field is read-only");
  }
  if (auto* date = qobject_cast<TAA_DBDateTimePicker*>(w); date && (date->ShowOnly() || date->isReadOnly() || (date->Field() && !date->Field()->CanModify())))
    return QStringLiteral("shows only");
  if (auto* lookup = qobject_cast<TCustomDBLookupControl*>(w)) {
    if (!lookup->IsModifiable()) return QStringLiteral("its field is read-only");
    if (!lookup->ListActive() || !lookup->ShownListField()) return QStringLiteral("no list (its rows are not open)");
  }
  return {};
}

// The controls of a typed kind the user cannot type into here, each with the reason.
QStringList UntypableControls(QWidget* window, const QList<QWidget*>& roots) {
  QStringList found;
  QSet<QWidget*> seen;
  for (QWidget* root : roots) {
    QList<QWidget*> all{root};
    all << root->findChildren<QWidget*>();
    for (QWidget* w : all) {
      if (w->window() != window || seen.contains(w) || InGrid(w)) continue;
      seen << w;
      // The modal base's focus probe, which takes the keyboard from the last control: not the user's.
      if (auto* modal = qobject_cast<TForm_Ancestor_Modal*>(window); modal && w == modal->Edit_Focus) continue;
      const bool typedKind = KindOf(w) || (qobject_cast<QLineEdit*>(w) && static_cast<QLineEdit*>(w)->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) && !qobject_cast<QComboBox*>(w->parentWidget()));
      if (!typedKind) continue;
      if (const QString why = WhyNotTypable(w, window); !why.isEmpty())
        found << QStringLiteral("%1 %2 (%3)").arg(w->objectName().isEmpty() ? QStringLiteral("(unnamed)") : w->objectName(), QString::fromLatin1(w->metaObject()->className()), why);
    }
  }
  return found;
}

// The controls a user types into, in the order of the widget tree under the roots.
QList<QWidget*> TypableControls(QWidget* window, const QList<QWidget*>& roots) {
  QList<QWidget*> found;
  for (QWidget* root : roots) {
    QList<QWidget*> all{root};
    all << root->findChildren<QWidget*>();
    for (QWidget* w : all)
      if (w->window() == window && !found.contains(w) && !InGrid(w) && KindOf(w) && Typable(w, window)) found << w;
  }
  return found;
}

// A percentage typed with or without its sign ("47" is the "47%" a zoom edit shows once taken).
QVariant PercentMeaning(const QString& text) {
  static const QRegularExpression percent(QStringLiteral(R"(^\s*(\d+)\s*%\s*$)"));
  const auto match = percent.match(text);
  return match.hasMatch() ? QVariant(match.captured(1)) : QVariant(text);
}

QString NumberText(const QLocale& locale, double value, int decimals, bool grouped) {
  QString text = locale.toString(value, 'f', decimals);
  if (!grouped) text.remove(locale.groupSeparator());
  return text;
}

// A valid value of the control's own limits, other than the one it holds, as the user types it.
QString ValueToType(QWidget* w, Kind kind) {
  const QLocale locale = w->locale();
  switch (kind) {
    case Kind::Whole: {
      auto* spin = static_cast<QSpinBox*>(w);
      const int low = spin->minimum() + (spin->specialValueText().isEmpty() ? 0 : 1);
      int value = low + (spin->maximum() - low) / 3;
      if (value == spin->value()) value = low + 2 * (spin->maximum() - low) / 3;
      return NumberText(locale, value, 0, spin->isGroupSeparatorShown());
    }
    case Kind::Decimal: {
      auto* spin = static_cast<QDoubleSpinBox*>(w);
      const double low = spin->minimum(), high = spin->maximum();
      double value = std::floor(low + (high - low) / 3) + (spin->decimals() > 0 ? 0.5 : 0);
      if (value > high || std::abs(value - spin->value()) < 1e-9) value = std::floor(low + 2 * (high - low) / 3);
      return NumberText(locale, value, spin->decimals(), spin->isGroupSeparatorShown());
    }
    case Kind::Date: {
      auto* edit = static_cast<QDateTimeEdit*>(w);
      QDate date = edit->date().addDays(40);
      if (date > edit->maximumDate()) date = edit->date().addDays(-40);
      return locale.toString(date, edit->displayFormat());
    }
    case Kind::List: {
      // The first letters that find the row alone, a blank among them when the rows differ only
      // after it: typed within the search, a blank goes on with it.
      auto* list = static_cast<QComboBox*>(w);
      for (int i = 1; i < list->count(); ++i) {
        const int row = (list->currentIndex() + i) % list->count();
        const QString text = list->itemText(row);
        if (text.isEmpty() || text == list->currentText()) continue;
        for (int size = 1; size <= text.size(); ++size) {
          if (text.at(size - 1).isSpace()) continue;
          int matches = 0;
          for (int j = 0; j < list->count(); ++j) matches += list->itemText(j).startsWith(text.left(size), Qt::CaseInsensitive);
          if (matches == 1) return text.left(size);
        }
      }
      return {};
    }
    case Kind::Lookup: {
      // A shown text of the list that no earlier one starts with (the search finds the first).
      auto* lookup = static_cast<TCustomDBLookupComboBox*>(w);
      TDataSet* rows = lookup->ListDataSet();
      TField* shown = lookup->ShownListField();
      QStringList texts;
      const int at = rows->RecNo();
      for (rows->First(); !rows->Eof(); rows->Next()) texts << shown->DisplayText();
      rows->SetRecNo(at);
      for (int i = 0; i < texts.size(); ++i) {
        const QString& text = texts.at(i);
        bool earlier = false;
        for (int j = 0; j < i && !earlier; ++j) earlier = texts.at(j).startsWith(text, Qt::CaseInsensitive);
        if (!text.isEmpty() && text != lookup->Text() && !earlier) return text;
      }
      return {};
    }
    case Kind::Text: {
      auto* edit = static_cast<QLineEdit*>(w);
      QStringList candidates;
      if (TField* field = FieldOf(w); field && field->IsNumeric()) {
        if (field->DataType() == ftFloat || field->DataType() == ftBCD)
          candidates << locale.toString(1234.5, 'f', 1) << locale.toString(12.5, 'f', 1);
        candidates << QStringLiteral("47") << QStringLiteral("52");
      } else {
        candidates << QStringLiteral("Zeta47") << QStringLiteral("47") << QStringLiteral("52");
      }
      for (const QString& text : candidates) {
        if (PercentMeaning(text) == PercentMeaning(edit->text()) || text.size() > edit->maxLength()) continue;
        QString probe = text;
        int pos = 0;
        if (edit->validator() && edit->validator()->validate(probe, pos) != QValidator::Acceptable) continue;
        return text;
      }
      return {};
    }
  }
  return {};
}

// What the control shows now.
QString Shown(QWidget* w, Kind kind) {
  switch (kind) {
    case Kind::Text: return static_cast<QLineEdit*>(w)->text();
    case Kind::Whole:
    case Kind::Decimal: return static_cast<QAbstractSpinBox*>(w)->text();
    case Kind::Date: return static_cast<QDateTimeEdit*>(w)->text();
    case Kind::List: {
      // An open list shows the row the keys went to.
      auto* list = static_cast<QComboBox*>(w);
      if (list->view() && list->view()->isVisible() && list->view()->currentIndex().isValid())
        return list->view()->currentIndex().data().toString();
      return list->currentText();
    }
    case Kind::Lookup: {
      // An open list shows its own row.
      auto* lookup = static_cast<TCustomDBLookupComboBox*>(w);
      TCustomDBLookupListBox* list = lookup->DataList();
      if (lookup->ListVisible() && list && list->ShownListField()) return list->ShownListField()->DisplayText();
      return lookup->Text();
    }
  }
  return {};
}

// A value as the control means it: a number, a date or a text.
QVariant Meaning(QWidget* w, Kind kind, const QString& text) {
  const QLocale locale = w->locale();
  switch (kind) {
    case Kind::Whole:
    case Kind::Decimal: {
      auto* spin = static_cast<QAbstractSpinBox*>(w);
      QString clean = text;
      if (auto* whole = qobject_cast<QSpinBox*>(spin)) clean = clean.mid(whole->prefix().size()).chopped(whole->suffix().size());
      if (auto* decimal = qobject_cast<QDoubleSpinBox*>(spin))
        clean = clean.mid(decimal->prefix().size()).chopped(decimal->suffix().size());
      double value = 0;
      return ParseTypedNumber(clean.trimmed(), &value, locale) ? QVariant(value) : QVariant(clean);
    }
    case Kind::Date: return locale.toDate(text, static_cast<QDateTimeEdit*>(w)->displayFormat());
    case Kind::List: {
      // Typed first letters mean the row they find.
      auto* list = static_cast<QComboBox*>(w);
      for (int j = 0; j < list->count(); ++j)
        if (!text.isEmpty() && list->itemText(j).startsWith(text, Qt::CaseInsensitive)) return list->itemText(j);
      return text;
    }
    case Kind::Text:
      if (TField* field = FieldOf(w); field && field->IsNumeric()) {
        double value = 0;
        return ParseTypedNumber(text, &value, locale) ? QVariant(value) : QVariant(text);
      }
      return PercentMeaning(text);
    default: return text;
  }
}

// What is stored (a data-aware control's field) or else what the control holds.
QVariant Stored(QWidget* w, Kind kind) {
  if (kind == Kind::Lookup) return static_cast<TCustomDBLookupComboBox*>(w)->Text();
  if (TField* field = FieldOf(w)) {
    if (kind == Kind::Date) return field->IsNull() ? QVariant() : QVariant(field->AsDateTime().date());
    if (field->IsNumeric()) return field->IsNull() ? QVariant() : QVariant(field->AsFloat());
    return field->AsString();
  }
  switch (kind) {
    case Kind::Text: return PercentMeaning(static_cast<QLineEdit*>(w)->text());
    case Kind::Whole: return double(static_cast<QSpinBox*>(w)->value());
    case Kind::Decimal: return static_cast<QDoubleSpinBox*>(w)->value();
    case Kind::Date: return static_cast<QDateTimeEdit*>(w)->date();
    case Kind::List: return static_cast<QComboBox*>(w)->currentText();
    default: return {};
  }
}

// A spin box that brings a value past its range to the nearest bound when it is left takes that
// bound, silently: what it shows and stores once left. Any other control keeps what is typed.
QVariant WithinRange(QWidget* w, Kind kind, const QVariant& meant) {
  auto* spin = qobject_cast<QAbstractSpinBox*>(w);
  if (!spin || spin->correctionMode() != QAbstractSpinBox::CorrectToNearestValue || meant.typeId() != QMetaType::Double) return meant;
  double low = 0, high = 0;
  if (kind == Kind::Whole) {
    low = static_cast<QSpinBox*>(w)->minimum();
    high = static_cast<QSpinBox*>(w)->maximum();
  } else if (kind == Kind::Decimal) {
    low = static_cast<QDoubleSpinBox*>(w)->minimum();
    high = static_cast<QDoubleSpinBox*>(w)->maximum();
  } else {
    return meant;
  }
  return std::clamp(meant.toDouble(), low, high);
}

bool Same(const QVariant& a, const QVariant& b) {
  if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) return std::abs(a.toDouble() - b.toDouble()) < 1e-4;
  return a == b;
}

QString Said(const QVariant& v) {
  if (!v.isValid()) return QStringLiteral("(nothing)");
  if (v.typeId() == QMetaType::QDate) return v.toDate().toString(Qt::ISODate);
  return v.toString();
}

// A way that replaces the whole value: what the control shows once typed is exactly the typed text.
bool Replaces(Way way, Kind kind, const QString& before) {
  if (way == Way::Tab || way == Way::ClickCtrlA) return true;
  if (kind == Kind::Date || kind == Kind::List || kind == Kind::Lookup) return true;
  // A double click takes the word under the pointer: the whole of a number or a one-word text.
  return way == Way::DoubleClick && !before.trimmed().contains(u' ');
}

// Where the value is typed: a dialog or popup made afresh for each entry (OK closes it), or a page
// hosted in the main window.
struct Host {
  QString Name;
  std::function<QWidget*()> Make;  // a window of its own
  TForm_Main* Page = nullptr;
  // A page not entered by going back to it: brings it before the user as they find it (false
  // when it cannot be), and brings it back once left, showing what is stored.
  std::function<bool()> Reach;
  std::function<void()> Back;
};

class TTypedEntryWalk {
 public:
  explicit TTypedEntryWalk(MessageDialogAnswerer& answers) : answerer(answers) {}
  MessageDialogAnswerer& answerer;
  QStringList Left;  // the controls given no value to type
  // The lists typed into, each with the time since: a list searches on with the letters typed
  // within the interval, its own. A list made afresh (each entry's dialog) starts a search anew.
  QList<std::pair<QPointer<QWidget>, QElapsedTimer>> ListsTyped;

  // The window shown and active, and its controls.
  QWidget* Open(const Host& host, QPointer<QWidget>& made, QList<QWidget*>& controls) {
    QWidget* window = nullptr;
    if (host.Page) {
      if (host.Reach) {
        if (!host.Reach()) return nullptr;
      } else if (Form_Draw->CurrentPage != host.Page) {
        Form_Draw->SwitchToPage(host.Page, false);
      }
      EXPECT_TRUE(PageTimersFired());
      if (Form_Draw->CurrentPage != host.Page) return nullptr;
      window = Form_Draw;
      controls = TypableControls(window, host.Page->FormControls());
    } else {
      made = host.Make();
      window = made;
      window->show();
      controls = TypableControls(window, {window});
    }
    // A window of its own first runs its short entry timers (a focus timer, which may show a
    // legend beside it); then the user's keyboard is in it.
    if (made) {
      EXPECT_TRUE(WaitFor([&made] {
        if (!made) return true;
        for (const QTimer* t : made->findChildren<QTimer*>())
          if (t->isActive() && t->interval() <= 100) return false;
        return true;
      }));
      if (!made) return nullptr;
    }
    if (!qvtest::ShowActive(window, 2000)) QApplication::setActiveWindow(window);
    return window;
  }

  // The control before this one that Tab leaves from; a grid (left with Ctrl+Tab) when only grids
  // come before it.
  static QWidget* TabFrom(QWidget* control, QWidget* window) {
    for (const bool grids : {false, true})
      for (QWidget* w = control->previousInFocusChain(); w && w != control; w = w->previousInFocusChain()) {
        const bool grid = qobject_cast<TAA_CustomGrid*>(w) || qobject_cast<TDbHdrCtrlGrid*>(w);
        if (w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy() && !w->isAncestorOf(control) && !control->isAncestorOf(w) && (!qobject_cast<QAbstractButton*>(w) || w->inherits("QCheckBox") || w->inherits("QRadioButton")) &&
            !InGrid(w) && (!grid || grids))
          return w;
      }
    return nullptr;
  }

  // One entry: the way, the value, the confirmation; empty when what was shown is what is
  // stored or a message refused it.
  QString Enter(const Host& host, int index, Way way, Confirm confirm, int trial) {
    QPointer<QWidget> made;
    QList<QWidget*> controls;
    QWidget* window = Open(host, made, controls);
    // A dialog still open is closed as the user closes it, with Escape (its Cancel).
    const auto free = qScopeGuard([&made] {
      for (int press = 0; press < 3; ++press)
        if (auto* dialog = qobject_cast<QDialog*>(made.data()); dialog && dialog->isVisible() && dialog->windowHandle())
          QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
      QCoreApplication::processEvents();
      delete made.data();
    });
    if (!window) return QStringLiteral("could not be shown");
    if (index >= controls.size()) return QStringLiteral("the control is gone");
    QPointer<QWidget> control = controls.at(index);
    const Kind kind = *KindOf(control);
    const QString before = Shown(control, kind);
    const QString typed = ValueToType(control, kind);
    if (typed.isEmpty()) {
      // No value of its own limits to type (a list whose rows cannot be told apart by letters).
      Left << host.Name + u'/' + control->objectName();
      return {};
    }
    const int messages = answerer.Shown;
    if (kind == Kind::List || kind == Kind::Lookup) AfterSearchInterval(control);
    switch (way) {
      case Way::Click: UserClick(control); break;
      case Way::ClickCtrlA:
        UserClick(control);
        UserWindowKey(control, Qt::Key_A, Qt::ControlModifier);
        break;
      case Way::DoubleClick: {
        // On the value's text, where the user aims (past its end a double click takes the last
        // word alone, a "%").
        QLineEdit* edit = qobject_cast<QLineEdit*>(control);
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) edit = spin->findChild<QLineEdit*>();
        if (edit && !edit->text().isEmpty()) {
          const QFontMetrics metrics(edit->font());
          const QRect area = edit->contentsRect().adjusted(2, 0, -2, 0);
          const int whole = metrics.horizontalAdvance(edit->text()), half = metrics.horizontalAdvance(edit->text().left(std::max<qsizetype>(1, edit->text().size() / 2)));
          int left = area.left();
          if (edit->alignment() & Qt::AlignRight) left = area.right() - whole;
          else if (edit->alignment() & Qt::AlignHCenter) left = area.center().x() - whole / 2;
          UserDoubleClick(edit, QPoint(std::clamp(left + half - 1, area.left(), area.right()), edit->height() / 2));
        } else {
          UserDoubleClick(control);
        }
        break;
      }
      case Way::Tab: {
        // From the control before it, Tab pressed until the keyboard is in it, as the user does.
        QWidget* from = TabFrom(control, window);
        if (!from) return QStringLiteral("nothing to Tab from");
        from->setFocus(Qt::OtherFocusReason);
        const auto inControl = [&control] {
          QWidget* focused = QApplication::focusWidget();
          return focused && (focused == control || control->isAncestorOf(focused));
        };
        for (int press = 0; press < 8 && !inControl(); ++press) {
          QWidget* focused = QApplication::focusWidget();
          UserWindowKey(control, Qt::Key_Tab, focused && (InGrid(focused) || qobject_cast<TAA_CustomGrid*>(focused) || qobject_cast<TDbHdrCtrlGrid*>(focused)) ? Qt::ControlModifier : Qt::NoModifier);
        }
        if (!inControl()) {
          QWidget* focused = QApplication::focusWidget();
          QWidget* active = QApplication::activeWindow();
          return QStringLiteral("Tab from %1 went to %2, never to it (active window: %3)")
              .arg(from->objectName(), focused ? focused->objectName() + u' ' + QString::fromLatin1(focused->metaObject()->className()) : QStringLiteral("nothing"),
                   active ? ClassOf(active) : QStringLiteral("none"));
        }
        break;
      }
    }
    UserType(control, typed);
    Typed(control, kind);
    QCoreApplication::processEvents();
    if (!control) return QStringLiteral("the control went while typed into");
    const QString shown = Shown(control, kind);
    QString fault;
    if (Replaces(way, kind, before) && !Same(Meaning(control, kind, shown), Meaning(control, kind, typed)))
      fault = QStringLiteral("typed \"%1\" over \"%2\", shows \"%3\"; ").arg(typed, before, shown);
    const QVariant meant = WithinRange(control, kind, Meaning(control, kind, shown));
    const bool broughtWithin = !Same(meant, Meaning(control, kind, shown));
    // What is handed over when the dialog is accepted or the page left.
    std::optional<QVariant> handed;
    QMetaObject::Connection accepted;
    // A dialog's OK hands the values over before it closes: what its controls hold as it hides.
    // The modal base takes the typed value first by giving the keyboard to its focus probe; OK's
    // handler runs next: what the control holds as the probe takes the keyboard is handed over.
    struct Watch : QObject {
      std::function<void()> OnEvent;
      QEvent::Type Type = QEvent::None;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == Type && OnEvent) OnEvent();
        return false;
      }
    } watch;
    if (auto* dialog = qobject_cast<TForm_Ancestor_Modal*>(made.data()); dialog && dialog->Edit_Focus) {
      watch.Type = QEvent::FocusIn;
      watch.OnEvent = [&] {
        if (control && !handed) handed = Stored(control, kind);
      };
      dialog->Edit_Focus->installEventFilter(&watch);
      accepted = QObject::connect(dialog, &QDialog::finished, [&](int result) {
        if (result == QDialog::Rejected || result == mrCancel) handed.reset();
      });
    }
    const auto disconnect = qScopeGuard([&accepted] { QObject::disconnect(accepted); });
    TForm_Main* const page = host.Page;
    // Known before the page is left: a page closes its rows when left.
    const bool dataAware = FieldOf(control) != nullptr;
    const auto usable = [](TAA_ButtonEx* b) { return b && b->isVisible() && b->Enabled(); };
    TAA_ButtonEx* button = nullptr;
    if (page) {
      // PREVIOUS or NEXT in turn, whichever the page shows when the other is hidden or shut.
      button = trial % 2 ? Form_Draw->AA_Button_Previous : Form_Draw->AA_Button_Next;
      if (!usable(button)) button = button == Form_Draw->AA_Button_Next ? Form_Draw->AA_Button_Previous : Form_Draw->AA_Button_Next;
    } else if (auto* form = qobject_cast<TForm_Ancestor_Modal*>(made.data()); form && form->AA_Button_OK && form->AA_Button_OK->isVisible()) {
      button = form->AA_Button_OK;
    }
    if (!usable(button)) button = nullptr;
    // The page was left (by its button, or by a key that presses it): a view setting (a zoom) is
    // handed over as it is left; stored data is what the page shows again when the user comes
    // back to it.
    const auto cameBack = [&] {
      if (!page || Form_Draw->CurrentPage == page || handed) return;
      if (control && !dataAware) {
        handed = Stored(control, kind);
        return;
      }
      if (host.Back) host.Back();
      else Form_Draw->SwitchToPage(page, false);
      EXPECT_TRUE(PageTimersFired());
      if (control) handed = Stored(control, kind);
    };
    const auto press = [&] {
      if (!button) {
        UserWindowKey(control, Qt::Key_Tab);
        return;
      }
      UserClick(button);
      // The page is left once its confirming handler let it go: what the control holds then.
      if (page) {
        EXPECT_TRUE(PageTimersFired());
      }
    };
    switch (confirm) {
      case Confirm::Tab: UserWindowKey(control, Qt::Key_Tab); break;
      case Confirm::Enter: UserWindowKey(control, Qt::Key_Return); break;
      case Confirm::ClickOther: {
        QWidget* other = nullptr;
        for (QWidget* c : controls) {
          const Kind k = *KindOf(c);
          if (c != control && k != Kind::List && k != Kind::Lookup && !other) other = c;
        }
        if (other) UserClick(other);
        else UserWindowKey(control, Qt::Key_Tab);
        break;
      }
      case Confirm::Wait:
        EXPECT_TRUE(PageTimersFired());
        if (made) {
          EXPECT_TRUE(ChildTimersFired(made));
        }
        if (control) press();
        break;
      case Confirm::Button: press(); break;
    }
    QCoreApplication::processEvents();
    cameBack();
    const bool refused = answerer.Shown > messages;
    // A value brought within the range is shown as taken.
    if (broughtWithin && control && !refused && !Same(Meaning(control, kind, Shown(control, kind)), meant))
      fault += QStringLiteral("typed \"%1\" past the range, left showing \"%2\", not %3; ").arg(shown, Shown(control, kind), Said(meant));
    QVariant stored;
    if (handed) stored = *handed;
    else if (control) stored = Stored(control, kind);
    else return refused ? QString() : fault + QStringLiteral("the window closed and handed nothing over");
    if (Same(stored, meant)) return fault;
    if (refused) return fault;  // a message said why
    return fault + QStringLiteral("shown \"%1\", %2 %3").arg(shown, handed ? QStringLiteral("handed over") : QStringLiteral("stored"), Said(stored));
  }

  // Every window the inventory makes alone (with `withWindows`) and every page.
  static QList<Host> ProjectHosts(bool withWindows, bool withData) {
    QList<Host> hosts;
    if (withWindows)
      for (const auto& [window, make] : ReachableWindows(true)) hosts << Host{QString::fromLatin1(window), make, nullptr, {}, {}};
    // On a project with data the later steps first: a value typed on an early step may undo what
    // the later ones hold (a correction factor typed undoes the grouping's calculation and its
    // controls, and the controls step is not left until its lines have controls again). An empty
    // project's later steps are entered from its first ones.
    QList<TForm_Main*> pages = AllPages();
    if (withData) std::reverse(pages.begin(), pages.end());
    for (TForm_Main* page : std::as_const(pages))
      hosts << Host{page->PageClass() ? page->PageClass()->ClassName : ClassOf(page), {}, page, {}, {}};
    return hosts;
  }

  void Typed(QWidget* control, Kind kind) {
    if (kind != Kind::List && kind != Kind::Lookup) return;
    ListsTyped.removeIf([control](const auto& typed) { return !typed.first || typed.first == control; });
    QElapsedTimer since;
    since.start();
    ListsTyped.append(std::pair{QPointer<QWidget>(control), since});
  }

  // A list searched anew, as by a user, once its last search interval has run out.
  void AfterSearchInterval(const QWidget* control) {
    for (const auto& [list, since] : std::as_const(ListsTyped)) {
      if (list != control) continue;
      EXPECT_TRUE(QTest::qWaitFor([&since] { return since.elapsed() > QApplication::keyboardInputInterval(); }));
    }
  }

  // The first-run page as the first start shows it: no firm in the user database, the page
  // entered forward on empty rows, and the fields it requires filled as a user fills them, so
  // that NEXT is open. A firm and user stored by an earlier NEXT are taken away first: each entry
  // is typed before any firm exists.
  bool FirstRunAsAtTheFirstStart() {
    TForm_First_Run* page = Form_First_Run;
    if (!page) return false;
    TIBQuery* company = DataModule_Identification->IBQuery_Company;
    TIBQuery* users = DataModule_Identification->IBQuery_User;
    const auto stored = [](TIBQuery* rows) { return rows->Active() && !rows->IsEmpty() && rows->State() != dsInsert; };
    if (Form_Draw->CurrentPage != page || stored(company) || stored(users) || !page->AA_DBEdit_Company->Field()) {
      // Shown again to read what was stored: left as NEXT leaves it, before its rows go.
      if (Form_Draw->CurrentPage == page) {
        Form_Draw->OpenPage(Form_Welcome, page, true);
        EXPECT_TRUE(PageTimersFired());
      }
      for (const auto& [rows, transaction] : {std::pair{users, DataModule_Identification->IBTransaction_User},
                                              std::pair{company, DataModule_Main->IBTransaction_User}}) {
        if (rows->Active() && IsEditMode(rows->State())) rows->Cancel();
        if (!rows->Active()) rows->Open();
        while (!rows->IsEmpty()) rows->Delete();
        rows->Close();
        if (transaction->InTransaction()) transaction->Commit();
      }
      // Opened as start-up opens it on a user database with no firm.
      Form_Draw->OpenPage(Form_First_Run, Form_Draw->CurrentPage, true);
      EXPECT_TRUE(PageTimersFired());
      if (Form_Draw->CurrentPage != page) return false;
    }
    // The required fields, each clicked, typed and left with Tab.
    const QStringList texts{QStringLiteral("Cool Air"), QStringLiteral("Main Street"), QStringLiteral("75001"), QStringLiteral("Paris"), QStringLiteral("Martin")};
    int next = 0;
    QStringList empty;
    for (QWidget* w : TypableControls(Form_Draw, page->FormControls())) {
      TField* field = FieldOf(w);
      const Kind kind = *KindOf(w);
      if (!field || !field->Required() || !Shown(w, kind).isEmpty()) continue;
      const QString text = kind == Kind::Lookup ? ValueToType(w, kind) : texts.value(next++ % texts.size());
      // A click opens a lookup's list, which starts a search of its own.
      UserClick(w);
      UserWindowKey(w, Qt::Key_A, Qt::ControlModifier);
      UserType(w, text);
      Typed(w, kind);
      UserWindowKey(w, Qt::Key_Tab);
      EXPECT_TRUE(PageTimersFired());
      if (Shown(w, kind).isEmpty()) empty << w->objectName();
    }
    EXPECT_TRUE(empty.isEmpty()) << "required fields left empty: " << empty.join(u' ').toStdString();
    EXPECT_TRUE(Form_Draw->AA_Button_Next->isVisible() && Form_Draw->AA_Button_Next->Enabled()) << "NEXT is not open once the required fields are filled";
    return true;
  }

  // The first-run page, on a user database with no firm yet.
  QList<Host> FirstRunHosts() {
    if (!Form_First_Run) return {};
    Host host{QStringLiteral("TForm_First_Run"), {}, Form_First_Run, {}, {}};
    host.Reach = [this] { return FirstRunAsAtTheFirstStart(); };
    // NEXT stored the firm and its user and opened the welcome page: the page entered again over
    // rows read anew from the database shows what was stored.
    host.Back = [] {
      for (TIBQuery* rows : {DataModule_Identification->IBQuery_Company, DataModule_Identification->IBQuery_User}) rows->Close();
      Form_Draw->OpenPage(Form_First_Run, Form_Draw->CurrentPage, true);
    };
    return {host};
  }

  // The dialogs the welcome page opens itself.
  static QList<Host> WelcomeHosts() {
    QList<Host> hosts;
    for (const auto& [window, make] : WelcomeDialogs()) hosts << Host{QString::fromLatin1(window), make, nullptr, {}, {}};
    return hosts;
  }

  // The walk itself: every window and page, each control, each way and confirmation.
  TTypedEntryCounts Walk(const QList<Host>& hosts, const QString& project) {
    QMap<Kind, int> counts;
    int windows = 0, entries = 0;
    QStringList named;
    QSet<QString> waysFailed, confirmsFailed;
    QStringList faults, notTyped;
    QMap<Kind, int> seenOfKind;
    for (const Host& host : hosts) {
      QPointer<QWidget> made;
      QList<QWidget*> controls;
      const qsizetype said = answerer.Texts.size();
      QWidget* window = Open(host, made, controls);
      if (!window) {
        // Where the walk stood and what the program said.
        const QString why = QStringLiteral(" (from %1: %2)")
                                .arg(Form_Draw->CurrentPage ? ClassOf(Form_Draw->CurrentPage) : QStringLiteral("no page"),
                                     answerer.Texts.mid(said).join(u'|'));
        faults << host.Name + QStringLiteral(": could not be shown") + why;
        continue;
      }
      QList<std::pair<QString, Kind>> rows;
      for (QWidget* c : controls) rows << std::pair{c->objectName(), *KindOf(c)};
      if (const QStringList untyped = UntypableControls(window, host.Page ? host.Page->FormControls() : QList<QWidget*>{window}); !untyped.isEmpty())
        notTyped << host.Name + QStringLiteral(": ") + untyped.join(QStringLiteral(", "));
      delete made.data();
      if (rows.isEmpty()) continue;
      ++windows;
      named << QStringLiteral("%1 (%2)").arg(host.Name).arg(rows.size());
      for (int i = 0; i < rows.size(); ++i) {
        const auto& [control, kind] = rows.at(i);
        ++counts[kind];
        const int ofKind = seenOfKind[kind]++;
        // The first of a kind meets every pair; the others each confirmation, every way in turn.
        QList<std::pair<Way, Confirm>> pairs;
        if (ofKind == 0) {
          for (int w = 0; w < kWays; ++w)
            for (int c = 0; c < kConfirms; ++c) pairs << std::pair{Way(w), Confirm(c)};
        } else {
          for (int c = 0; c < kConfirms; ++c) pairs << std::pair{Way((c + ofKind) % kWays), Confirm(c)};
        }
        for (int t = 0; t < pairs.size(); ++t) {
          const auto [way, confirm] = pairs.at(t);
          ++entries;
          const QString fault = Enter(host, i, way, confirm, ofKind + t);
          if (fault.isEmpty()) continue;
          waysFailed << QString::fromLatin1(WayName(way));
          confirmsFailed << QString::fromLatin1(ConfirmName(confirm));
          faults << QStringLiteral("%1/%2 (%3), %4, then %5: %6")
                        .arg(host.Name, control, QString::fromLatin1(KindName(kind)), QString::fromLatin1(WayName(way)),
                             QString::fromLatin1(ConfirmName(confirm)), fault);
        }
      }
    }
    for (const QString& fault : std::as_const(faults)) ADD_FAILURE() << fault.toStdString();
    QStringList found;
    for (const Kind kind : kKinds) found << QStringLiteral("%1 %2").arg(counts.value(kind)).arg(QString::fromLatin1(KindName(kind)));
    std::cout << "[ TYPED    ] " << QLocale().name().toStdString() << ", " << project.toStdString() << ": " << windows << " windows and pages with controls typed into, "
              << found.join(QStringLiteral(", ")).toStdString() << "; " << entries << " entries, " << faults.size() << " faults"
              << std::endl;
    if (!faults.isEmpty())
      std::cout << "[ TYPED    ] failed after: " << QStringList(waysFailed.values()).join(QStringLiteral("; ")).toStdString()
                << "; confirmed by: " << QStringList(confirmsFailed.values()).join(QStringLiteral("; ")).toStdString() << std::endl;
    std::cout << "[ TYPED    ] " << named.join(QStringLiteral(", ")).toStdString() << std::endl;
    for (const QString& line : std::as_const(notTyped)) std::cout << "[ UNTYPED  ] " << line.toStdString() << std::endl;
    Left.removeDuplicates();
    if (!Left.isEmpty()) std::cout << "[ TYPED    ] no value to type: " << Left.join(QStringLiteral(", ")).toStdString() << std::endl;
    TTypedEntryCounts result;
    result.Windows = windows;
    for (const int n : std::as_const(counts)) result.Controls += n;
    result.LineEdits = counts.value(Kind::Text);
    result.Entries = entries;
    result.Faults = int(faults.size());
    return result;
  }
};

}  // namespace
}  // namespace typed

TTypedEntryCounts TypedEntryWalk(MessageDialogAnswerer& answerer, bool withWindows, bool withData, const QString& project) {
  return typed::TTypedEntryWalk(answerer).Walk(typed::TTypedEntryWalk::ProjectHosts(withWindows, withData), project);
}

TTypedEntryCounts TypedEntryWalkOnFirstRun(MessageDialogAnswerer& answerer) {
  typed::TTypedEntryWalk walk(answerer);
  return walk.Walk(walk.FirstRunHosts(), QStringLiteral("the first start"));
}

TTypedEntryCounts TypedEntryWalkOnWelcome(MessageDialogAnswerer& answerer) {
  return typed::TTypedEntryWalk(answerer).Walk(typed::TTypedEntryWalk::WelcomeHosts(), QStringLiteral("the welcome page"));
}

}  // namespace qvtest
