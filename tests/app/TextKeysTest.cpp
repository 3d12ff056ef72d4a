// Every text key the program's code asks for has its text in each shipped language, and no
// text a user can meet is written in the code in one language only. The keys and literals are
// found in the program's sources, not listed by hand.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "app/uTextConstants.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/FirebirdTest.h"

namespace {

struct TLiteral {
  QString Text;
  qsizetype Begin = 0;  // the opening quote in the file's code
  qsizetype End = 0;    // past the closing quote
};

// One source file: its code with the comments blanked (literals and line breaks kept), and its
// string literals.
struct TSource {
  QString Path;  // from the tree's root
  QString Code;
  std::vector<TLiteral> Literals;
  int LineOf(qsizetype at) const { return int(Code.left(at).count(u'\n')) + 1; }
};

TSource Lex(const QString& path, const QString& text) {
  TSource s{path, text, {}};
  QString& c = s.Code;
  const qsizetype n = c.size();
  for (qsizetype i = 0; i < n;) {
    if (c[i] == u'/' && i + 1 < n && c[i + 1] == u'/') {
      for (; i < n && c[i] != u'\n'; ++i) c[i] = u' ';
    } else if (c[i] == u'/' && i + 1 < n && c[i + 1] == u'*') {
      for (; i < n && !(c[i] == u'*' && i + 1 < n && c[i + 1] == u'/'); ++i)
        if (c[i] != u'\n') c[i] = u' ';
      if (i < n) c[i] = c[i + 1] = u' ', i += 2;
    } else if (c[i] == u'R' && i + 1 < n && c[i + 1] == u'"') {
      const qsizetype open = c.indexOf(u'(', i);
      const QString close = u')' + c.mid(i + 2, open - i - 2) + u'"';
      const qsizetype end = c.indexOf(close, open);
      if (open < 0 || end < 0) break;
      s.Literals.push_back({c.mid(open + 1, end - open - 1), i + 1, end + close.size()});
      i = end + close.size();
    } else if (c[i] == u'"') {
      QString literal;
      qsizetype j = i + 1;
      for (; j < n && c[j] != u'"' && c[j] != u'\n'; ++j) {
        if (c[j] == u'\\' && j + 1 < n) ++j;
        literal += c[j];
      }
      s.Literals.push_back({literal, i, j + 1});
      i = j + 1;
    } else if (c[i] == u'\'' && (i == 0 || !c[i - 1].isLetterOrNumber())) {
      qsizetype j = i + 1;
      for (; j < n && c[j] != u'\'' && c[j] != u'\n'; ++j)
        if (c[j] == u'\\') ++j;
      i = j + 1;
    } else {
      ++i;
    }
  }
  return s;
}

// The program's own sources: every folder of the tree but the tests, the benchmarks, the build
// and the tools.
const std::vector<TSource>& ProgramSources() {
  static const std::vector<TSource> sources = [] {
    std::vector<TSource> all;
    const QDir root(qvtest::SourcePath(QString()));
    const QStringList notProgram = {QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("scripts"),
                                    QStringLiteral("cmake"), QStringLiteral("docs"), QStringLiteral("resources")};
    for (const QString& top : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (notProgram.contains(top) || top.startsWith(u"build")) continue;
      QDirIterator it(root.filePath(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        all.push_back(Lex(root.relativeFilePath(file.fileName()), QString::fromUtf8(file.readAll())));
      }
    }
    return all;
  }();
  return sources;
}

// Whether a literal stands alone as a whole text, not as a piece joined to another (a column's
// suffix, a key's prefix) nor as a pattern a text is matched against.
bool StandsAlone(const TSource& s, const TLiteral& l) {
  static const QRegularExpression wrapperBefore(
      QStringLiteral(R"((?:QStringLiteral|QLatin1String|QLatin1StringView|QByteArray|QString::fromLatin1|QString::fromUtf8|\bS)\s*\(\s*$)"));
  static const QRegularExpression matchedBy(QStringLiteral(R"(\b(?:contains|endsWith|startsWith|indexOf|lastIndexOf|compare|count)\s*\(\s*$)"));
  QString before = s.Code.left(l.Begin).right(120);
  bool wrapped = false;
  if (const auto m = wrapperBefore.match(before); m.hasMatch()) {
    before.truncate(m.capturedStart());
    wrapped = true;
  }
  if (matchedBy.match(before).hasMatch()) return false;
  // Kept as a prefix or a suffix to build a name with.
  static const QRegularExpression affix(QStringLiteral(R"(\b\w*(?:[Ss]uffix|[Pp]refix)\w*\s*=[^;]*$)"));
  if (affix.match(before).hasMatch()) return false;
  const QString trimmedBefore = before.trimmed();
  if (trimmedBefore.endsWith(u'+') || trimmedBefore.endsWith(u"==") || trimmedBefore.endsWith(u"!=")) return false;
  QString after = s.Code.mid(l.End, 40).trimmed();
  if (wrapped && after.startsWith(u')')) after = after.mid(1).trimmed();
  return !after.startsWith(u'+') && !after.startsWith(u"==") && !after.startsWith(u"!=");
}

// A text key: "_" and a capital, as every key the program names itself (the built-in table's
// keys from the older components are found in the table).
bool IsKey(const QString& text) {
  static const QRegularExpression key(QStringLiteral(R"(^_[A-Z][A-Za-z0-9]*(?:_[A-Za-z0-9]+)*$)"));
  return key.match(text).hasMatch();
}

struct TLanguageFile {
  QString Name;
  QHash<QString, QString> Constants;  // lower-case key -> text
};

std::vector<TLanguageFile> ShippedLanguageFiles() {
  std::vector<TLanguageFile> files;
  for (const char* name : {"French.lng", "German.lng"}) {
    TLanguageFile f{QString::fromLatin1(name), {}};
    i18n::TLanguageInfo info;
    QHash<QString, QHash<QString, QString>> properties;
    EXPECT_TRUE(i18n::ReadLangFile(qvtest::SourcePath(QStringLiteral("resources/lang/") + f.Name), &info, &f.Constants, &properties))
        << name;
    files.push_back(std::move(f));
  }
  return files;
}

// Every key of the built-in table with a text to show, and every key the code names as a whole
// literal (asked bare, with an English fallback, through a table of keys or a helper), has a
// text of its own in French and in German.
TEST(TextKeys, EveryKeyTheCodeAsksForHasItsTextInEachLanguage) {
  const std::vector<TLanguageFile> languages = ShippedLanguageFiles();
  std::map<QString, QStringList> asked;  // key -> where
  int builtIn = 0;
  std::set<QString> sameEverywhere;
  const i18n::TConstantEntry* table = TextConstants();
  for (int i = 0; i < TextConstantCount(); ++i) {
    // A built-in text with no letter (an empty prefix, a number) reads the same in every language.
    if (!QString::fromUtf8(table[i].Text).contains(QRegularExpression(QStringLiteral("\\p{L}")))) {
      sameEverywhere.insert(QString::fromLatin1(table[i].Key).toLower());
      continue;
    }
    asked[QString::fromLatin1(table[i].Key)] << QStringLiteral("the built-in table");
    ++builtIn;
  }
  int literals = 0;
  for (const TSource& s : ProgramSources())
    for (const TLiteral& l : s.Literals)
      if (s.Path != QLatin1String("app/uTextConstants.cpp") && IsKey(l.Text) && StandsAlone(s, l) &&
          !sameEverywhere.count(l.Text.toLower())) {
        asked[l.Text] << QStringLiteral("%1:%2").arg(s.Path).arg(s.LineOf(l.Begin));
        ++literals;
      }
  ASSERT_GT(asked.size(), 500u) << "the keys were found";
  QStringList missing;
  for (const auto& [key, where] : asked)
    for (const TLanguageFile& f : languages)
      if (f.Constants.value(key.toLower()).isEmpty())
        missing << QStringLiteral("%1 lacks %2 (%3)").arg(f.Name, key, where.first());
  EXPECT_TRUE(missing.isEmpty()) << missing.size() << " texts missing:\n" << missing.join(u'\n').toStdString();
  std::cout << "[ KEYS     ] " << asked.size() << " keys asked (" << builtIn << " with a built-in text, " << literals
            << " literals in the code)" << std::endl;
}

// A text the code writes in French or in German, outside the language files: a user of another
// language would read it as it stands.
bool InOneLanguage(const QString& text) {
  static const QRegularExpression letters(QStringLiteral("[àâçéèêëîïôûùüöäßÀÂÇÉÈÊÎÔÛÜÖÄ]"));
  static const QRegularExpression words(
      QStringLiteral(R"(\b(?:le|la|les|de|des|du|une|est|pas|fichier|erreur|der|die|das|und|nicht|ist|kann|Datei|Fehler)\b)"),
      QRegularExpression::CaseInsensitiveOption);
  return text.contains(u' ') ? (letters.match(text).hasMatch() || words.match(text).hasMatch())
                             : letters.match(text).hasMatch();
}

// Literals in one language that no user meets, each with why; the test fails when one no longer
// holds, so the list never outlives its reason.
struct TKnownLiteral {
  const char* Path;
  const char* Text;
  const char* Why;
};
constexpr TKnownLiteral kNoUserMeets[] = {
    {"platform/report/ppReport.cpp", "Aperçu avant impression",
     "the report viewer's own table: each text in every language, English first, chosen by the language in use"},
    {"Comp/AA_DBControls/AA_DBGrid.cpp", "Choisissez un type de comparaison",
     "a key field's name as a designer lists it, never shown by the program"},
    {"Comp/AA_DBControls/AA_DBGrid.cpp", "Copier la ligne courante",
     "the grid's own menu opens only on a grid given an action handler (OnActionAA), and no grid of the program has one"},
    {"Comp/AA_Process.cpp", "Le fichier spécifié n'a pas été trouvé.",
     "the program runner's failures go to the log and to MessageErreur, which no caller shows"},
    {"Comp/AA_Process.cpp", "Le chemin spécifié n'a pas été trouvé.", "as above"},
    {"Comp/AA_Process.cpp", "Il n'y a pas d'application asssociée à l'extension du fichier spécifié.", "as above"},
    {"Comp/AA_Process.cpp", "Le programme à appeler n'est pas défini.", "as above"},
    {"Comp/AA_Process.cpp", "[Run] Fin forcée du process ", "a line of the log"},
};

TEST(TextKeys, NoTextAUserMeetsIsWrittenInOneLanguageInTheCode) {
  QStringList found;
  std::set<QString> stillTrue;
  int checked = 0;
  for (const TSource& s : ProgramSources()) {
    // The statements holding the known literals of this file (a table, a menu's entries).
    std::vector<std::pair<qsizetype, qsizetype>> known;
    for (const TKnownLiteral& k : kNoUserMeets)
      if (s.Path == QLatin1String(k.Path))
        for (const TLiteral& l : s.Literals)
          if (l.Text == QString::fromUtf8(k.Text)) {
            known.emplace_back(s.Code.lastIndexOf(u';', l.Begin), s.Code.indexOf(u';', l.End));
            stillTrue.insert(QString::fromUtf8(k.Text));
          }
    for (const TLiteral& l : s.Literals) {
      ++checked;
      if (!InOneLanguage(l.Text)) continue;
      if (std::any_of(known.begin(), known.end(), [&](const auto& k) { return l.Begin > k.first && l.End <= k.second; })) continue;
      found << QStringLiteral("%1:%2: \"%3\"").arg(s.Path).arg(s.LineOf(l.Begin)).arg(l.Text);
    }
  }
  EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
  for (const TKnownLiteral& k : kNoUserMeets)
    EXPECT_TRUE(stillTrue.count(QString::fromUtf8(k.Text))) << k.Path << ": \"" << k.Text << "\" is no longer there (" << k.Why << ")";
  // The menu of the grid: no grid of the program is given the handler that opens it; and no
  // caller shows what the program runner says went wrong.
  for (const TSource& s : ProgramSources()) {
    if (s.Path != QLatin1String("Comp/AA_DBControls/AA_DBGrid.cpp") && s.Code.contains(QRegularExpression(QStringLiteral(R"(OnActionAA\s*=[^=])"))))
      ADD_FAILURE() << s.Path.toStdString() << " gives a grid its menu's handler: the menu's French texts would show";
    if (s.Path != QLatin1String("Comp/AA_Process.cpp") && s.Path != QLatin1String("Comp/AA_Process.h") && s.Code.contains(u"MessageErreur"))
      ADD_FAILURE() << s.Path.toStdString() << " reads the program runner's French failure";
  }
  EXPECT_GT(checked, 10000) << "the literals were read";
}

}  // namespace

namespace {

// Texts that say where a thing is or name it as the page beside them does: the switch dialog's
// combinations are above its manual setting, and the commissioning page's German titles call a
// drawing "ZEICHNUNG" as the rest of the program does.
TEST(TextKeys, TextsSayWhereThingsAreAndNameThemAsTheProgramDoes) {
  const struct {
    const char* file;
    const char* section;  // "" for a named text
    const char* key;
    const char* shows;
    const char* never;
  } cases[] = {
      {"French.lng", "", "_Lib_Switch_Copy_Hint", "ci-dessus", "gauche"},
      {"German.lng", "", "_Lib_Switch_Copy_Hint", "oben", "linken"},
      {"German.lng", "TForm_Commission", "Label_Drawing.Caption", "ZEICHNUNG", "SCHEMA"},
      {"German.lng", "TForm_Commission", "AA_DBGrid_Drawing_Revision_Number.Columns[0].Title.Caption", "ZEICHNUNG", "SCHEMA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.key);
    i18n::TLanguageInfo info;
    QHash<QString, QString> constants;
    QHash<QString, QHash<QString, QString>> properties;
    ASSERT_TRUE(i18n::ReadLangFile(qvtest::SourcePath(QStringLiteral("resources/lang/") + QLatin1String(c.file)), &info, &constants,
                                   &properties));
    const QString key = QString::fromLatin1(c.key).toLower();
    const QString text = *c.section ? properties.value(QString::fromLatin1(c.section).toLower()).value(key) : constants.value(key);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.shows))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8(c.never))) << text.toStdString();
  }
}

}  // namespace
