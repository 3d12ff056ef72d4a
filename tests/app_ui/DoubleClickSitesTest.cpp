// The sites of the program's code that real gestures must be tried on, found in the code however
// they are wired, each a row of a table of real gestures:
// - every double-click action (a grid's OnDblClick, a clickable label that acts once for a double
//   click, a one-shot picture button, a memo's zoom window, an event filter or an override that
//   takes the double click, a click handler that takes a second click within its timer), driven
//   by real double clicks;
// - every grid whose drop-down lists show a hint for a row, driven by the pointer resting on the
//   open list's rows.
// The tables name their rows by the site (tests/support/DoubleClickSites.h); a site no table names
// fails here, and so does a row whose site the code no longer has.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <vector>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString kSource = QStringLiteral(QV_SOURCE_DIR);

// The program's own folders: every top folder with a CMakeLists.txt but the components, the
// platform layer (their double clicks are the controls' own behaviour, tested with them), the
// tests and the benchmarks.
QStringList ProgramFolders() {
  static const QStringList notProgram = {"Comp", "platform", "tests", "bench", "cmake", "scripts", "resources", "docs"};
  QStringList folders;
  for (const QString& name : QDir(kSource).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (!notProgram.contains(name) && !name.startsWith(QLatin1String("build")) &&
        QFile::exists(kSource + '/' + name + QStringLiteral("/CMakeLists.txt")))
      folders << name;
  return folders;
}

QStringList Files(const QString& folder, const QStringList& patterns) {
  QStringList files;
  QDirIterator it(kSource + '/' + folder, patterns, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(kSource).relativeFilePath(it.next());
  files.sort();
  return files;
}

QStringList Lines(const QString& relative) {
  QFile file(kSource + '/' + relative);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n');
}

// The function a line belongs to: the last definition that starts at the line's left edge above it,
// or a member defined in its class's body (indented, its body opened on its line), named with the
// class that holds it.
QString EnclosingFunction(const QStringList& lines, int index) {
  static const QRegularExpression definition(QStringLiteral(R"(^[A-Za-z_][\w:<>,\*& ]*?\b((?:\w+::)*~?\w+)\s*\()"));
  static const QRegularExpression member(
      QStringLiteral(R"(^\s+[A-Za-z_][\w:<>,\*& ]*?\b(~?\w+)\s*\([^;]*\)\s*(?:const\s*)?(?:override\s*)?\{\s*$)"));
  static const QRegularExpression classHead(QStringLiteral(R"(^(?:class|struct)\s+(\w+))"));
  for (int i = index; i >= 0; --i) {
    const QRegularExpressionMatch m = definition.match(lines[i]);
    if (m.hasMatch() && !lines[i].trimmed().endsWith(u';')) return m.captured(1);
    const QRegularExpressionMatch inClass = member.match(lines[i]);
    if (!inClass.hasMatch()) continue;
    for (int c = i - 1; c >= 0; --c)
      if (const QRegularExpressionMatch head = classHead.match(lines[c]); head.hasMatch())
        return head.captured(1) + QStringLiteral("::") + inClass.captured(1);
    return inClass.captured(1);
  }
  return QStringLiteral("?");
}

using TSites = QMap<QString, QString>;  // "file | wiring" -> where it is wired, or which test names it

// The program's files with their lines.
QMap<QString, QStringList> ProgramFiles() {
  QMap<QString, QStringList> files;
  for (const QString& folder : ProgramFolders())
    for (const QString& file : Files(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")})) files[file] = Lines(file);
  return files;
}

// Every double-click site of the program's code.
TSites SitesInCode() {
  // A widget's own wiring (the widget is the site's name): a grid's double click, a clickable
  // label, a one-shot button, a memo that opens its zoom window. A function that wires its
  // parameter so is a wiring of its own, whose calls are sites.
  QStringList onWidget = {QStringLiteral(R"((\w+(?:(?:->|\.)\w+)*)->OnDblClick\s*=)"),
                          QStringLiteral(R"(\bOnLeftClick\(\s*([^,]+?)\s*,)"),
                          QStringLiteral(R"((\w+(?:(?:->|\.)\w+)*)->SetOneShot\(\s*true)"),
                          QStringLiteral(R"((\w+)\s*=\s*new\s+TAA_DBMemo\b)")};
  // Taken in a handler (the handler is the site's name).
  static const QRegularExpression inHandler[] = {
      QRegularExpression(QStringLiteral(R"(\bMouseButtonDblClick\b)")),
      QRegularExpression(QStringLiteral(R"(::mouseDoubleClickEvent\s*\()")),
      QRegularExpression(QStringLiteral(R"(\bdoubleClicked\b|::DblClick\b)")),
  };
  // A click handler that takes a second click while its timer runs as a double click.
  static const QRegularExpression secondClick(QStringLiteral(R"(\bTimer_\w+\.isActive\(\))"));
  static const QRegularExpression expression(QStringLiteral(R"(^[\w>.\-\[\]]+$)"));
  const QMap<QString, QStringList> files = ProgramFiles();
  TSites sites;
  for (int known = -1; known != onWidget.size();) {
    known = onWidget.size();
    sites.clear();
    std::vector<QRegularExpression> widgetWirings;
    for (const QString& pattern : onWidget) widgetWirings.emplace_back(pattern);
    for (auto f = files.begin(); f != files.end(); ++f) {
      const QString& file = f.key();
      const QStringList& lines = f.value();
      for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].section(QStringLiteral("//"), 0, 0);
        const QString where = file + u':' + QString::number(i + 1) + QStringLiteral(": ") + line.trimmed();
        for (const QRegularExpression& wiring : widgetWirings) {
          const QRegularExpressionMatch m = wiring.match(line);
          const QString wired = m.captured(1);
          if (!m.hasMatch() || !expression.match(wired).hasMatch()) continue;  // a declaration
          const QString function = EnclosingFunction(lines, i);
          const int open = function == QLatin1String("?") ? -1 : int(i);
          bool parameter = false;
          for (int d = open; d >= 0; --d) {
            if (QRegularExpression(QStringLiteral(R"(^[A-Za-z_].*\b)") + QRegularExpression::escape(function.section(
                                       QStringLiteral("::"), -1)) + QStringLiteral(R"(\s*\()"))
                    .match(lines[d])
                    .hasMatch()) {
              parameter = QRegularExpression(QStringLiteral(R"([\*&\s])") + QRegularExpression::escape(wired) +
                                             QStringLiteral(R"(\s*[,\)])"))
                              .match(lines[d])
                              .hasMatch();
              break;
            }
          }
          if (parameter) {
            const QString helper = QStringLiteral(R"(\b)") + function.section(QStringLiteral("::"), -1) +
                                   QStringLiteral(R"(\(\s*([^,]+?)\s*,)");
            if (!onWidget.contains(helper)) onWidget << helper;
            continue;
          }
          sites.insert(file + QStringLiteral(" | ") + wired, where);
        }
        if (!file.endsWith(QLatin1String(".cpp"))) continue;  // a header only declares handlers
        for (const QRegularExpression& re : inHandler)
          if (re.match(line).hasMatch()) sites.insert(file + QStringLiteral(" | ") + EnclosingFunction(lines, i), where);
        if (secondClick.match(line).hasMatch()) {
          const QString handler = EnclosingFunction(lines, i);
          if (handler.endsWith(QLatin1String("Click"))) sites.insert(file + QStringLiteral(" | ") + handler, where);
        }
      }
    }
  }
  return sites;
}

// The sites the tables name (a program file and its wiring, in a test that includes
// DoubleClickSites.h), with the test file that names each: the list-hint sites when asked, else
// the double-click sites.
TSites SitesInTables(const QStringList& programFolders, bool listHints) {
  const QString pair = QStringLiteral(R"re(\{\s*"((?:%1)/[\w/]+\.(?:cpp|h))",\s*"([^"]+)"\s*\})re").arg(programFolders.join(u'|'));
  const QRegularExpression row(pair);
  const QRegularExpression hint(QStringLiteral(R"(TListHintSite\s*\w*\s*)") + pair);
  TSites named;
  for (const QString& file : Files(QStringLiteral("tests"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")})) {
    const QString text = Lines(file).join(u'\n');
    if (!text.contains(QLatin1String("tests/support/DoubleClickSites.h"))) continue;
    QSet<qsizetype> hintPairs;
    for (auto it = hint.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      hintPairs << m.capturedStart(1);
      if (listHints) named.insert(m.captured(1) + QStringLiteral(" | ") + m.captured(2), file);
    }
    if (listHints) continue;
    for (auto it = row.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      if (!hintPairs.contains(m.capturedStart(1))) named.insert(m.captured(1) + QStringLiteral(" | ") + m.captured(2), file);
    }
  }
  return named;
}

// Every grid of the code whose drop-down lists show a hint for a row.
TSites ListHintsInCode() {
  static const QRegularExpression wiring(QStringLiteral(R"((\w+(?:(?:->|\.)\w+)*)->OnShowListHintAA\s*=\s*\[)"));
  TSites sites;
  const QMap<QString, QStringList> files = ProgramFiles();
  for (auto f = files.begin(); f != files.end(); ++f)
    for (int i = 0; i < f.value().size(); ++i) {
      const QRegularExpressionMatch m = wiring.match(f.value()[i]);
      if (m.hasMatch())
        sites.insert(f.key() + QStringLiteral(" | ") + m.captured(1),
                     f.key() + u':' + QString::number(i + 1) + QStringLiteral(": ") + f.value()[i].trimmed());
    }
  return sites;
}

// Every site found in the code is named by a table, and every table's site is in the code.
void ExpectEverySiteInATable(const TSites& code, const TSites& tables, const char* kind) {
  ASSERT_FALSE(code.isEmpty()) << "no site found under " << kSource.toStdString();
  for (auto it = code.begin(); it != code.end(); ++it)
    EXPECT_TRUE(tables.contains(it.key())) << "no table of " << kind << " has " << it.key().toStdString() << "\n  "
                                           << it.value().toStdString();
  for (auto it = tables.begin(); it != tables.end(); ++it)
    EXPECT_TRUE(code.contains(it.key())) << it.value().toStdString() << " names " << it.key().toStdString()
                                         << ", which the code does not wire";
  std::cout << "[ SITES    ] " << code.size() << " " << kind << " in the code:" << std::endl;
  for (auto it = code.begin(); it != code.end(); ++it)
    std::cout << "             " << it.key().toStdString() << "  (" << tables.value(it.key()).toStdString() << ")"
              << std::endl;
}

TEST(DoubleClickSites, EveryDoubleClickActionOfTheCodeIsARowOfATableOfRealDoubleClicks) {
  ExpectEverySiteInATable(SitesInCode(), SitesInTables(ProgramFolders(), false), "double-click actions");
}

TEST(DoubleClickSites, EveryGridWhoseListsShowHintsIsARowOfATableOfRestingPointers) {
  ExpectEverySiteInATable(ListHintsInCode(), SitesInTables(ProgramFolders(), true), "grids with list hints");
}

}  // namespace
