/*
 * Collects the texts of a page, a window or a printed document and finds those another language
 * left in English. A page or window is walked into a map from place to text; the walk in English
 * and the walk in another language are compared key by key, so a place needs the same key in both.
 * Printed text has no places, so for it the sources are searched for keys with English beside
 * them, and the translations are struck out before the English is looked for. TTranslationCheck
 * holds the English maps between calls.
 */
#include "tests/road/PageTexts.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTextDocument>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/AA_DBGrids.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uForm_Draw.h"
#include "platform/i18n/LangManager.h"
#include "platform/report/ppReport.h"
#include "tests/support/FirebirdTest.h"

#include <QDirIterator>
#include <QFile>

namespace qvtest {

namespace {

// Texts that read the same in English, French and German, with why. A text here passes
// wherever it shows; anything else a translation left as it is in English is a fault.
const struct {
  // Compared whole and with its case after the shown text is trimmed, which is why "Code" and
  // "CODE" are both listed.
  const char* text;
  const char* why;
} kSameInEveryLanguage[] = {
    {"OK", "the standard button, the same word in each language"},
    {"?", "a sign"},
    {"kW", "unit"},
    {"kg", "unit"},
    {"m", "unit"},
    {"%", "unit"},
    {"HP", "unit of the units' power index"},
    {"Total", "the same word in French"},
    {"Fax", "the same word in each language"},
    {"Information", "the same word in French and German"},
    {"Code", "the same word in French and German"},
    {"CODE", "the same word in French and German"},
    {"Description", "the same word in French"},
    {"DESCRIPTION", "the same word in French"},
    {"INFORMATION", "the same word in French and German"},
    {"Dimensions", "the same word in French"},
    {"TOTAL", "the same word in French"},
    {"Kit", "the same word in French and German"},
    {"RCS", "a product code"},
    {"IR", "a product code"},
    {"EEV", "a product code"},
    {"QTB4R", "a product code"},
    {"LOKTUBE", "a product name"},
    {"LOKTUBE YT", "a product name"},
    {"LOKTUBE YP", "a product name"},
    {"LOKPREP LT/HT", "a product name"},
    {"VULKAN LOKRING", "a product name"},
    {"mm", "unit"},
    {"Date*", "the same word in French"},
    {"Status", "the same word in German"},
    {"Name", "the same word in German"},
    {"NAME", "the same word in German"},
    {"Revision", "the same word in German"},
    {"Type", "the same word in French"},
    {"TYPE", "the same word in French"},
    {"Version", "the same word in French and German"},
    {"Multikit", "a product name"},
    {"Multikits", "a product name"},
    {"A3", "paper size"},
    {"A4", "paper size"},
    {"100 %", "zoom factor"},
    {"200 %", "zoom factor"},
    {"MONO", "a kind of combination, named alike in each language"},
    {"MULTI", "a kind of combination, named alike in each language"},
};

// Controls that show data (names, codes, numbers read from the databases), not designed texts:
// "page class/control" or its start.
const char* const kDataControls[] = {
    "TForm_Selection_Type/Panel_Temperature/DBText_Revision",  // the revision's label
};

bool SameInEveryLanguage(const QString& text) {
  const QString t = text.trimmed();
  for (const auto& s : kSameInEveryLanguage)
    if (t == QString::fromUtf8(s.text)) return true;
  // A web address.
  return !t.contains(u' ') && (t.startsWith(u"https://") || t.startsWith(u"http://"));
}

// Matches from the start of the place, so one entry also covers what lies below that control.
// Empty entries are passed over because every string starts with an empty one, which would let all
// controls through.
bool DataControl(const QString& where) {
  for (const char* start : kDataControls)
    if (*start && where.startsWith(QLatin1String(start))) return true;
  return false;
}

// A text a translation has something to do with: one with a word of letters in it.
bool Wordy(const QString& text) {
  // Two ASCII letters in a row are needed: "Fan" counts, "A3" and "12 m" do not.
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  return word.match(text).hasMatch();
}

QString NameOfPageTexts(const QObject* o) {
  const QString name = o->objectName();
  return name.isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : name;
}

bool ShownPageTexts(const QWidget* w) { return w && w->isVisibleTo(Form_Draw) && w->width() > 0 && w->height() > 0; }

QString PlainTextPageTexts(const QLabel* label) {
  // Markup is taken out so that a label is compared by its words, not its tags. A label set to
  // Qt::PlainText shows its tags as typed and keeps them.
  if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText) {
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
  }
  return label->text();
}

QString OwnText(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return PlainTextPageTexts(label);
  if (auto* button = qobject_cast<TAA_ButtonEx*>(w)) return button->Caption();
  if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return {};
}

void AddMenu(QMenu* menu, const QString& where, QMap<QString, QString>& texts) {
  int n = 0;
  for (QAction* action : menu->actions()) {
    // Counted before the skip, so separators and hidden entries take a number too and an unnamed
    // entry keeps its key when one above it is hidden. With a separator in second place, the
    // unnamed entry after it is "3".
    ++n;
    if (action->isSeparator() || !action->isVisible()) continue;
    const QString name = QStringLiteral("%1/%2").arg(where, action->objectName().isEmpty() ? QString::number(n) : action->objectName());
    if (action->menu()) AddMenu(action->menu(), name, texts);
    // text() returns a copy, so taking out the shortcut mark leaves the menu as it is: "&Open" is
    // stored as "Open".
    texts.insert(name, action->text().remove(u'&'));
  }
}

// Stores the text of w, then walks down its children, the key growing by each child's name. With a
// window given, visibility is judged against that window, so a dialog not yet on screen can be
// read; without one it is judged against Form_Draw.
void AddControl(QWidget* w, const QString& where, QMap<QString, QString>& texts, QWidget* window = nullptr) {
  texts.insert(where, OwnText(w));
  if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(w)) {
    for (const auto& owned : grid->Columns()) {
      TColumn* column = owned.get();
      if (column->GetVisible() && column->Width() > 0)
        texts.insert(where + u'/' + column->FieldName(), column->Title().Caption());
    }
  }
  // A title band over several columns writes its rule's name.
  if (auto* grid = qobject_cast<TAA_DBGrid*>(w)) {
    // The index runs over all key fields, with a group title or not: if only the third has one,
    // its key ends in "band2".
    for (int i = 0; i < grid->AA_KeyFields().Count(); ++i)
      if (grid->AA_KeyFields()[i].GroupTitle) texts.insert(where + QStringLiteral("/band%1").arg(i), grid->AA_KeyFields()[i].FieldName);
  }
  // The walk stops at a scroll area, so its viewport, its scroll bars and what lies inside them
  // give no entries.
  if (qobject_cast<QAbstractScrollArea*>(w)) return;
  // One counter serves all unnamed children and is raised for hidden ones too: an unnamed QLabel
  // followed by an unnamed QFrame gives "QLabel#1" and "QFrame#2", even while the label is hidden.
  int unnamed = 0;
  for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const bool shown = window ? child->isVisibleTo(window) : ShownPageTexts(child);
    // Unnamed siblings are told apart by their order.
    const QString name = child->objectName().isEmpty() ? NameOfPageTexts(child) + u'#' + QString::number(++unnamed) : NameOfPageTexts(child);
    if (shown && !child->isWindow()) AddControl(child, where + u'/' + name, texts, window);
  }
}

void KeepWordy(QMap<QString, QString>& texts) {
  // erase returns the entry after the removed one, so the loop moves on in either case.
  for (auto it = texts.begin(); it != texts.end();) it = Wordy(it.value()) ? std::next(it) : texts.erase(it);
}

}  // namespace

QMap<QString, QString> PageTexts(TForm_Main* page) {
  QMap<QString, QString> texts;
  if (!page || !Form_Draw) return texts;
  const QString pageName = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
  // Only controls directly on Form_Draw start a walk. Nested ones are reached through their
  // parents; starting at them too would store them again under shorter names.
  for (QWidget* control : page->FormControls())
    if (ShownPageTexts(control) && control->parentWidget() == Form_Draw) AddControl(control, pageName + u'/' + NameOfPageTexts(control), texts);
  // The main window's title over the page.
  for (QLabel* title : {Form_Draw->Label_Header_Title, Form_Draw->Label_TitleStep})
    if (ShownPageTexts(title)) texts.insert(pageName + QStringLiteral("/Form_Draw/") + NameOfPageTexts(title), PlainTextPageTexts(title));
  // Menus the page opens on a click: every entry, shown or not yet.
  for (QMenu* menu : page->findChildren<QMenu*>()) AddMenu(menu, pageName + u'/' + NameOfPageTexts(menu), texts);
  // The page's reports, as printed or shown in its viewer.
  // (The report classes carry no meta-object of their own: found by their C++ type.)
  for (QObject* child : page->findChildren<QObject*>()) {
    auto* report = dynamic_cast<TppReport*>(child);
    if (!report) continue;
    int n = 0;
    for (TppComponent* c : report->AllComponents()) {
      ++n;
      if (auto* label = dynamic_cast<TppLabel*>(c))
        texts.insert(QStringLiteral("%1/%2/%3").arg(pageName, NameOfPageTexts(report), c->Name().isEmpty() ? QString::number(n) : c->Name()),
                     label->Caption);
    }
  }
  KeepWordy(texts);
  return texts;
}

QMap<QString, QString> WindowTexts(QWidget* window, const QString& where) {
  QMap<QString, QString> texts;
  if (!window) return texts;
  AddControl(window, where, texts, window);
  // The shortcut marks must go before KeepWordy and any comparison: "N&o" holds no two letters in
  // a row until it becomes "No", and "&OK" matches the list only as "OK".
  for (auto it = texts.begin(); it != texts.end(); ++it) it.value().remove(u'&');
  KeepWordy(texts);
  return texts;
}

QStringList UntranslatedTexts(const QMap<QString, QString>& english, const QMap<QString, QString>& shown) {
  QStringList faults;
  for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
    // A place missing from the English map is passed over, as there is nothing to compare it with.
    // Equality is exact, so a change of case alone already counts as translated.
    const auto was = english.constFind(it.key());
    if (was == english.cend() || was.value() != it.value()) continue;
    if (SameInEveryLanguage(it.value()) || DataControl(it.key())) continue;
    faults << QStringLiteral("%1: \"%2\" is still English").arg(it.key(), it.value());
  }
  return faults;
}

QStringList TTranslationCheck::Check(bool english, const QString& window, const QMap<QString, QString>& texts) {
  if (english) {
    english_.insert(window, texts);
    return {};
  }
  // If no English map was stored for this window, before is empty: nothing is counted and no fault
  // is returned. The English call therefore has to come first; a second one replaces the stored
  // map.
  const QMap<QString, QString> before = english_.value(window);
  // The conditional picks the counter to raise. Same counts each unchanged text, also those
  // returned as faults, and both counters add up over all calls.
  for (auto t = texts.cbegin(); t != texts.cend(); ++t)
    if (before.contains(t.key())) ++(before.value(t.key()) == t.value() ? Same : Translated);
  return UntranslatedTexts(before, texts);
}

namespace {

QString Unescaped(const QString& literal) {
  QString out;
  for (qsizetype i = 0; i < literal.size(); ++i) {
    // A lone backslash at the end is kept. Otherwise the backslash is dropped and the next
    // character is read for it, so an escaped quote gives a plain quote.
    if (literal[i] != u'\\' || i + 1 == literal.size()) {
      out += literal[i];
      continue;
    }
    const QChar c = literal[++i];
    out += c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c == u'r' ? QChar(u'\r') : c;
  }
  return out;
}

}  // namespace

QMap<QString, QStringList> TranslatedEnglishTexts() {
  // A C++ string literal, whole (a text continued in the next literal is passed over).
  const QString literal = QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re");
  // "key", "English" (a call or a table row) and {"English", "key"} (a table of report labels).
  const QRegularExpression keyFirst(literal + QStringLiteral(R"re(\s*,\s*)re") + literal + QStringLiteral(R"re(\s*[,)}])re"));
  // Here the key comes second and must start with an underscore; the closing brace right after it
  // keeps longer rows out.
  const QRegularExpression textFirst(QStringLiteral(R"re(\{\s*)re") + literal + QStringLiteral(R"re(\s*,\s*"(_\w+)"\s*\})re"));
  static const QRegularExpression key(QStringLiteral(R"re(^[A-Za-z_]\w*$)re"));
  QMap<QString, QStringList> found;
  const i18n::TLanguageManager& lang = i18n::LangManager();
  auto take = [&](const QString& k, const QString& english) {
    if (!key.match(k).hasMatch()) return;
    const QString text = english.simplified(), translation = lang.GetConstant(k).simplified();
    // Texts with a percent sign are left out because a filled-in placeholder prints as something
    // else: "Page %1" comes out as "Page 3". An empty answer or the key itself is taken as no
    // translation.
    if (!Wordy(text) || text.contains(u'%') || translation.isEmpty() || translation == k) return;
    if (translation.compare(text, Qt::CaseInsensitive) == 0) return;
    // One English text can stand beside several keys with different translations, so they are
    // gathered in a list without repeats.
    if (!found[text].contains(translation)) found[text] << translation;
  };
  for (const char* folder : {"app", "canvas", "Comp", "controls", "documents", "drawings", "selection", "selection_ui"}) {
    QDirIterator files(SourcePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString source = QString::fromUtf8(file.readAll());
      for (auto m = keyFirst.globalMatch(source); m.hasNext();) {
        const QRegularExpressionMatch pair = m.next();
        take(pair.captured(1), Unescaped(pair.captured(2)));
      }
      for (auto m = textFirst.globalMatch(source); m.hasNext();) {
        const QRegularExpressionMatch pair = m.next();
        take(pair.captured(2), Unescaped(pair.captured(1)));
      }
    }
  }
  return found;
}

QStringList UntranslatedPrintedTexts(const QString& printed, const QMap<QString, QStringList>& translated) {
  QString text = printed.simplified();
  // The translations, longest first, leave their place: "Max." holds "Max", "gaz HP" holds "HP".
  QStringList translations;
  for (const QStringList& t : translated) translations << t;
  // In the other order a short translation would break up a longer one: with "gaz" struck out
  // first, "gaz HP" would leave "HP" behind to be taken for English.
  std::sort(translations.begin(), translations.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  // The bar left in place of a translation keeps the words on its two sides from joining into an
  // English phrase. The lookarounds, unlike \b, also work for a text ending in a sign, such as
  // "Max.". With Unicode properties é is a word character, so "Dur" is not found in "Durée".
  for (const QString& t : std::as_const(translations))
    if (t.size() > 1)
      text.replace(QRegularExpression(QStringLiteral("(?<!\\w)") + QRegularExpression::escape(t) + QStringLiteral("(?!\\w)"),
                                      QRegularExpression::UseUnicodePropertiesOption),
                   QStringLiteral(" | "));
  QStringList faults;
  for (auto it = translated.cbegin(); it != translated.cend(); ++it) {
    const QRegularExpression english(QStringLiteral("(?<!\\w)") + QRegularExpression::escape(it.key()) + QStringLiteral("(?!\\w)"),
                                     QRegularExpression::UseUnicodePropertiesOption);
    // Only the first match is used, so a text printed ten times gives one fault; up to 60
    // characters from there show where it stands.
    const QRegularExpressionMatch m = english.match(text);
    if (!m.hasMatch()) continue;
    faults << QStringLiteral("\"%1\" is printed in English (\"%2\") where the language has \"%3\"")
                  .arg(it.key(), text.mid(m.capturedStart(), 60).trimmed(), it.value().join(QStringLiteral("\" or \"")));
  }
  return faults;
}

QStringList TextsSameInEveryLanguage() {
  QStringList lines;
  for (const auto& s : kSameInEveryLanguage) lines << QStringLiteral("\"%1\": %2").arg(QString::fromUtf8(s.text), QString::fromUtf8(s.why));
  // Web addresses pass by a rule in SameInEveryLanguage, not by a table row, so they get their
  // line here.
  lines << QStringLiteral("web addresses: the same in every language");
  return lines;
}

}  // namespace qvtest
