// CAD block export: the quantities of a grouping, the block file of a code (own or shared by
// size), and the export with its list file, its messages and its folder.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

#include "app/uManager.h"
#include "drawings/core/uCAD_Export.h"
#include "platform/data/TMemTable.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TestManager.h"

namespace {

// Opening for writing truncates, so a second call on the same path replaces the content. A failed
// ASSERT returns from this helper alone: the calling test is marked failed but goes on.
void Touch(const QString& path, const QByteArray& bytes = "0\r\nEOF\r\n") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A file that can't be opened reads as empty, so comparing the result with non-empty text also
// fails where the file is absent. No text mode is set, so "\r\n" in a list is compared byte for
// byte.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The fields of a line are the indoor unit, its kit, its box and the box group. Units and kits
// count once a line, boxes once per distinct group: three QJX lines in groups 1, 1 and 2 give 3
// units but 2 boxes.
TEST(CadQuantities, CountsLinesKitsBoxGroupsAndTheOutdoorUnit) {
  const QList<TCadLine> lines = {
      {"QJX-1.0KVL3", "", "XB-6.0R1", 1},
      {"QJX-1.0KVL3", "", "XB-6.0R1", 1},  // same box group: the box counts once
      {"QJX-1.0KVL3", "DVK-1", "XB-6.0R1", 2},
      {"KNS1-0.8KVL3", "", "", 0},
  };
  TCadQuantities q = CountCadQuantities(lines, "VRO-10KVL2");
  EXPECT_EQ(q[TCadTable::IndoorUnit]["QJX-1.0KVL3"], 3);
  EXPECT_EQ(q[TCadTable::IndoorUnit]["KNS1-0.8KVL3"], 1);
  EXPECT_EQ(q[TCadTable::FreshAirKit]["DVK-1"], 1);
  EXPECT_EQ(q[TCadTable::ChangeOverBox]["XB-6.0R1"], 2);
  // The KNS1 line has no box, and an empty code must not add an entry of its own beside XB-6.0R1.
  EXPECT_EQ(q[TCadTable::ChangeOverBox].size(), 1u);
  EXPECT_EQ(q[TCadTable::OutdoorUnit]["VRO-10KVL2"], 1);
  // One group only: one box.
  q = CountCadQuantities({{"A-1", "", "XB-6.0R1", 3}, {"A-1", "", "XB-6.0R1", 3}}, "");
  EXPECT_EQ(q[TCadTable::ChangeOverBox]["XB-6.0R1"], 1);
  // An empty outdoor code adds no entry, rather than one counted under an empty name.
  EXPECT_TRUE(q[TCadTable::OutdoorUnit].empty());
}

// A shared file is named series_sizes_rest. QJX-1.25KVL3 splits into QJX, 1.25 and KVL3, so it
// fits QJX_1.0-1.25-1.5_KVL3.dxf: series and rest must be equal and the size one of those listed.
TEST(CadBlockFile, OwnFileSharedFileBySizeOrNone) {
  QTemporaryDir dir;
  const QString cad = dir.path() + "/";
  Touch(cad + "VRO-10KVLS2.dxf");
  Touch(cad + "QJX_1.0-1.25-1.5_KVL3.dxf");
  Touch(cad + "QJX_2.0 2.5_KVL3.dxf");
  // Contains "1.0" inside "11.0", so a search for the size as a mere substring could wrongly take
  // this file for QJX-1.0KVL3.
  Touch(cad + "QJX_11.0_KVL3.dxf");
  Touch(cad + "NODASH.dxf");
  // Shaped like a shared file with an empty rest. NODASH must still get its own file, and NODASH2,
  // having no dash to split at, must not reach this one.
  Touch(cad + "NODASH_1_.dxf");
  // A name with glob characters in it needs a file system that allows them; Windows refuses the
  // star. It shows that a code with such characters still finds the file that spells them
  // literally.
  Touch(cad + "A*_1_[x].dxf");
  struct Case {
    const char* code;
    QString expected;
  } cases[] = {
      {"VRO-10KVLS2", cad + "VRO-10KVLS2.dxf"},              // its own file
      {"QJX-1.25KVL3", cad + "QJX_1.0-1.25-1.5_KVL3.dxf"},   // shared, size among "-"
      {"QJX-2.5KVL3", cad + "QJX_2.0 2.5_KVL3.dxf"},         // shared, sizes split at a blank
      {"QJX-1.0KVL3", cad + "QJX_1.0-1.25-1.5_KVL3.dxf"},
      {"QJX-1.1KVL3", ""},                                   // size matched exactly, not as a prefix
      {"QJX-1.0KVL4", ""},                                   // other rest
      {"NODASH", cad + "NODASH.dxf"},                        // no "-": its own file only
      {"NODASH2", ""},
      {"A*-1[x]", cad + "A*_1_[x].dxf"},                     // the series file that spells it
      {"Q*-1.0KVL3", ""},                                    // glob characters are plain text
      {"QJX-1.?KVL3", ""},
      {"../VRO-10KVLS2", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FindBlockFile(cad, c.code), c.expected) << c.code;
}

// Slashes and the dots before the name go, so a code can't lead out of the export folder. Dots
// within a code stay, as the copy QJX-1.25KVL3.dxf in the export test shows.
TEST(CadBlockFile, TargetNamesAreCleaned) {
  EXPECT_EQ(CadTargetBaseName("VRO-10KVL2"), "VRO-10KVL2");
  EXPECT_EQ(CadTargetBaseName("../../etc/x"), "etcx");
  EXPECT_EQ(CadTargetBaseName("a:b*c?"), "abc");
  // Nothing is left of this code after cleaning, and the underscore keeps the base name from being
  // empty.
  EXPECT_EQ(CadTargetBaseName("/"), "_");
}

// Gives each export test its own block folder and target, and replaces the dialogs with callbacks
// that collect their messages. The callbacks hold a pointer to the fixture, so the options must
// not outlive it.
class CadExport : public ::testing::Test {
 protected:
  QTemporaryDir cadDir, outDir;
  QString cad, out;
  QStringList errors, infos;
  bool folderMade = false;
  TCadExportOptions options;
  void SetUp() override {
    qvtest::TestManager();
    cad = cadDir.path() + "/";
    out = outDir.path() + "/export/";
    // Each block has its own text, so the content of a copy tells which source it came from. The
    // first two are shared files, which the export has to rename to the product's code.
    Touch(cad + "VRO_8-10_KVL2.dxf", "VRO block");
    Touch(cad + "QJX_1.0-1.25_KVL3.dxf", "QJX block");
    Touch(cad + "DVK-1.dxf", "kit block");
    options.CadDir = cad;
    // The target folder doesn't exist until the export asks for it here, so folderMade tells
    // whether an export got as far as needing one.
    options.MakeFolder = [this] {
      folderMade = true;
      QDir().mkpath(out);
      return out;
    };
    options.ListFileName = "P_R_CAD_Export.txt";
    options.ShowError = [this](const QString& m) { errors << m; };
    options.ShowInformation = [this](const QString& m) { infos << m; };
  }
};

TEST_F(CadExport, CopiesUnderTheProductCodeAndListsThem) {
  // Starts below any real maximum, so an export that never reports progress fails the check on 5.
  int maxProgress = -1;
  options.Progress = [&](int, int maximum) { maxProgress = maximum; };
  const TCadExportResult r = ExportCadBlocks({{{"VRO-10KVL2", 1}}, {{"QJX-1.25KVL3", 3}, {"QJX-1.0KVL3", 0}}, {}, {{"DVK-1", 1}}},
                                             options);
  EXPECT_EQ(r.Status, TCadExportResult::TStatus::Done);
  EXPECT_EQ(maxProgress, 5);
  // Copies come in the order of the tables and of the products in them. QJX-1.0KVL3 has a block
  // but quantity 0, so it is neither copied nor listed.
  EXPECT_EQ(r.Copied, (QStringList{out + "VRO-10KVL2.dxf", out + "QJX-1.25KVL3.dxf", out + "DVK-1.dxf"}));
  EXPECT_EQ(Read(out + "QJX-1.25KVL3.dxf"), "QJX block");
  EXPECT_EQ(r.ListFile, out + "P_R_CAD_Export.txt");
  // One line per copied product, as code;quantity; with CRLF at the end. The codes are the
  // products' own, not the names of the shared files.
  EXPECT_EQ(Read(r.ListFile), "VRO-10KVL2;1;\r\nQJX-1.25KVL3;3;\r\nDVK-1;1;\r\n");
  EXPECT_TRUE(errors.isEmpty());
  // A second export recreates the list and overwrites the copies.
  Touch(cad + "DVK-1.dxf", "kit block 2");
  ExportCadBlocks({{{"DVK-1", 2}}}, options);
  EXPECT_EQ(Read(out + "P_R_CAD_Export.txt"), "DVK-1;2;\r\n");
  EXPECT_EQ(Read(out + "DVK-1.dxf"), "kit block 2");
}

TEST_F(CadExport, MissingFileIsReportedAndTheOthersAreCopied) {
  const TCadExportResult r = ExportCadBlocks({{{"VRO-99KVL2", 1}}, {{"QJX-1.0KVL3", 2}}}, options);
  EXPECT_EQ(r.Status, TCadExportResult::TStatus::Done);
  // The message names the product's own file, though a shared file would have served as well. The
  // status stays Done because another product was copied, and the list leaves the missing one out.
  EXPECT_EQ(errors, QStringList{"File " + cad + "VRO-99KVL2.dxf not found."});
  EXPECT_EQ(r.Copied, QStringList{out + "QJX-1.0KVL3.dxf"});
  EXPECT_EQ(Read(r.ListFile), "QJX-1.0KVL3;2;\r\n");
  EXPECT_FALSE(QFileInfo::exists(out + "VRO-99KVL2.dxf"));
}

TEST_F(CadExport, NothingToExportMakesNoFolder) {
  // Two ways of having nothing: no tables at all, and a table whose quantities are all 0.
  for (const QList<QList<TCadProduct>>& tables : {QList<QList<TCadProduct>>{}, {{{"VRO-10KVL2", 0}, {"DVK-1", 0}}}}) {
    // Each round expects exactly one message, so that of the round before must go. folderMade is
    // not reset: it has to stay false through the whole test.
    infos.clear();
    const TCadExportResult r = ExportCadBlocks(tables, options);
    EXPECT_EQ(r.Status, TCadExportResult::TStatus::NothingToExport);
    EXPECT_EQ(infos, QStringList{"There is nothing to export."});
    EXPECT_FALSE(folderMade);
  }
  // Only missing files: nothing to export either.
  const TCadExportResult r = ExportCadBlocks({{{"ZZZ-1", 1}}}, options);
  EXPECT_EQ(r.Status, TCadExportResult::TStatus::NothingToExport);
  // A product was asked for here, so this holds only if the blocks are looked up before the folder
  // is made.
  EXPECT_FALSE(folderMade);
}

TEST_F(CadExport, CodeHoldingSemicolonIsRefusedCancelStops) {
  // The block exists, so the refusal comes from the code itself: the semicolon separates the
  // fields of a list line, and "A;B;1;" would read as three fields.
  Touch(cad + "A;B.dxf");
  TCadExportResult r = ExportCadBlocks({{{"A;B", 1}, {"DVK-1", 1}}}, options);
  EXPECT_EQ(r.RefusedCodes, QStringList{"A;B"});
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(Read(r.ListFile), "DVK-1;1;\r\n");

  // The export above made the folder and set the flag, which would hide whether the cancelled one
  // makes it again.
  folderMade = false;
  // Answers true from the first call on, so the export must ask before it makes the folder.
  options.Cancelled = [] { return true; };
  r = ExportCadBlocks({{{"DVK-1", 1}}}, options);
  EXPECT_EQ(r.Status, TCadExportResult::TStatus::Cancelled);
  EXPECT_FALSE(folderMade);
}

// On a disk that takes only the first bytes of a file, a list or a copy cut short is never left
// for a whole one: the list's failure ends the export with its cause and the earlier list kept;
// so does a copy that does not fit, kept as it was.
TEST_F(CadExport, ADiskThatTakesOnlyPartKeepsTheEarlierListAndCopies) {
  const QList<QList<TCadProduct>> tables = {{{"VRO-10KVL2", 1}}, {}, {}, {{"DVK-1", 1}}};
  // A whole export without a limit comes first, so that there is an earlier list and earlier
  // copies to be kept.
  ASSERT_EQ(ExportCadBlocks(tables, options).Status, TCadExportResult::TStatus::Done);
  const QString list = out + "P_R_CAD_Export.txt";
  ASSERT_EQ(Read(list), "VRO-10KVL2;1;\r\nDVK-1;1;\r\n");
  QStringList failures;
  options.ShowFailure = [&failures](const QString& m) { failures << m; };
  {
    SCOPED_TRACE("the list");
    // A text no export would write tells a list left alone from one written again with the same
    // lines.
    Touch(list, "the earlier list");
    TCadExportResult r;
    {
      // The two blocks have 9 bytes each and fit in 20; the list needs 15 + 10 = 25 bytes and
      // doesn't. So the copies succeed and the list alone fails.
      const qvtest::TFileSizeLimit disk(20);
      ASSERT_TRUE(disk.IsSet());
      r = ExportCadBlocks(tables, options);
    }
    EXPECT_EQ(r.Status, TCadExportResult::TStatus::ListFailed);
    // EFBIG is the system's error for a write beyond the file size limit, so the message must
    // carry the cause of the failed write itself.
    EXPECT_EQ(r.Message, list + " was not written; a file of that name already there was left as it was.\n" +
                             qt_error_string(EFBIG));
    EXPECT_EQ(failures, QStringList{r.Message});
    EXPECT_EQ(Read(list), "the earlier list");
  }
  {
    SCOPED_TRACE("a copy");
    infos.clear();
    failures.clear();
    // Written before the limit is set, as its 3000 bytes would not fit either. Under the limit of
    // 100 the 9 bytes of VRO and the 25 of a list would fit, so if the list isn't renewed, that is
    // the export's decision and not the disk's.
    Touch(cad + "DVK-1.dxf", QByteArray(3000, 'k'));
    TCadExportResult r;
    {
      const qvtest::TFileSizeLimit disk(100);
      ASSERT_TRUE(disk.IsSet());
      r = ExportCadBlocks(tables, options);
    }
    // A copy that did not fit ends the export as a failure, said once with its cause; the
    // earlier list stays, as a list of the copies that fitted would pass for the whole export.
    EXPECT_EQ(r.Status, TCadExportResult::TStatus::CopiesFailed);
    EXPECT_EQ(r.FailedCopies, QStringList{out + "DVK-1.dxf"});
    EXPECT_EQ(r.Message, "The CAD export failed: 1 of 2 blocks were not written, so their list was not written either; "
                         "an earlier list was left as it was.\n" +
                             out + "DVK-1.dxf was not written; a file of that name already there was left as it was.\n" +
                             qt_error_string(EFBIG));
    EXPECT_EQ(failures, QStringList{r.Message});
    EXPECT_TRUE(infos.isEmpty());
    // The copy from the first export, not the first 100 bytes of the new block.
    EXPECT_EQ(Read(out + "DVK-1.dxf"), "kit block");
    EXPECT_EQ(Read(list), "the earlier list");
  }
  // Hidden files are included so that a temporary file left behind by a failed write would show up
  // as an extra name.
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"DVK-1.dxf", "P_R_CAD_Export.txt", "VRO-10KVL2.dxf"}));
}

// The list that could not be written is said in the user's language.
TEST_F(CadExport, AListNotWrittenIsSaidInTheUsersLanguage) {
  i18n::TLanguageManager& lang = i18n::LangManager();
  // Another test of this program may have scanned them already: the scan adds only new ones.
  lang.ScanForLangFiles(qvtest::SourcePath("resources/lang"));
  ASSERT_GE(lang.IndexOfLanguageID(1036), 0);
  ASSERT_GE(lang.IndexOfLanguageID(1031), 0);
  // The language manager is shared by the tests of the program. The guard sets the default
  // language again on every way out, including the early return of a failed ASSERT.
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  const struct {
    quint32 id;
    const char* notWritten;
  } cases[] = {{1036, " n'a pas été écrit ; un fichier de ce nom déjà présent a été laissé tel quel.\n"},
               {1031, " wurde nicht geschrieben; eine bereits vorhandene Datei dieses Namens blieb unverändert.\n"}};
  const QList<QList<TCadProduct>> tables = {{{"VRO-10KVL2", 1}}, {}, {}, {{"DVK-1", 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    TCadExportResult r;
    {
      // The same sizes as in the test before: the blocks fit in 20 bytes, the list of 25 does not.
      const qvtest::TFileSizeLimit disk(20);
      ASSERT_TRUE(disk.IsSet());
      r = ExportCadBlocks(tables, options);
    }
    EXPECT_EQ(r.Status, TCadExportResult::TStatus::ListFailed);
    // The path and the system's error text frame the translated sentence. The sentence has
    // accented letters stored as UTF-8, hence the explicit conversion.
    EXPECT_EQ(r.Message, out + "P_R_CAD_Export.txt" + QString::fromUtf8(c.notWritten) + qt_error_string(EFBIG));
  }
}

TEST_F(CadExport, FolderStaysInsideTheWorkingFolder) {
  TMemTable project, revision, grouping;
  project.FieldDefs().Add("PR_LONG_LABEL", ftString, 100);
  revision.FieldDefs().Add("RE_SHORT_LABEL", ftString, 100);
  grouping.FieldDefs().Add("GR_SHORT_NAME", ftString, 100);
  for (TMemTable* t : {&project, &revision, &grouping}) t->CreateTable();
  // Plain labels first, then labels made of parent steps, slashes and absolute paths, which would
  // lead elsewhere if joined to the working folder as they are.
  struct Case {
    QString project, revision, group;
  } cases[] = {{"Site A", "Rev 1", "G1"}, {"../../x", "..", "a/b"}, {"/etc", "/", ".."}};
  const QString previous = Manager->WorkingDir;
  Manager->WorkingDir = outDir.path() + "/Working/";
  // Manager is global, so its folder has to be put back even when an ASSERT leaves the test early.
  auto restore = qScopeGuard([&] { Manager->WorkingDir = previous; });
  // Must come before the canonical path is taken: for a folder that doesn't exist that path is
  // empty, root would be "/" and every absolute path would pass as inside.
  QDir().mkpath(Manager->WorkingDir);
  // The closing slash keeps a sibling whose name merely begins with "Working" from counting as
  // inside.
  const QString root = QFileInfo(Manager->WorkingDir).canonicalFilePath() + "/";
  for (const Case& c : cases) {
    // Fills one table per round with a single record holding this case's label. The first element
    // fixes the tuple type, which the braced ones after it take over.
    for (auto [t, f, v] : {std::tuple{&project, "PR_LONG_LABEL", c.project}, {&revision, "RE_SHORT_LABEL", c.revision},
                           {&grouping, "GR_SHORT_NAME", c.group}}) {
      t->EmptyTable();
      t->Append();
      t->FieldByName(f)->SetAsString(v);
      t->Post();
    }
    // Folder and list name come from the three current records here, not from the fixture's
    // options; only the error callback is borrowed.
    TCadExportOptions o = CadExportOptionsFor(cad, &project, &revision, &grouping);
    o.ShowError = options.ShowError;
    const TCadExportResult r = ExportCadBlocks({{{"DVK-1", 1}}}, o);
    ASSERT_EQ(r.Status, TCadExportResult::TStatus::Done) << c.project.toStdString() << r.Message.toStdString();
    // The canonical path resolves ".." and links before the comparison, so a path that begins with
    // root but climbs out again fails. It is empty for a folder that was not made, which fails
    // too.
    EXPECT_TRUE(QFileInfo(r.Folder).canonicalFilePath().startsWith(root)) << r.Folder.toStdString();
    EXPECT_TRUE(r.Folder.endsWith("/CAD_Export/")) << r.Folder.toStdString();
    EXPECT_TRUE(QFileInfo(r.ListFile).fileName().endsWith("_CAD_Export.txt"));
    EXPECT_EQ(QFileInfo(r.ListFile).absolutePath() + "/", r.Folder);
    EXPECT_TRUE(QFileInfo::exists(r.Folder + "DVK-1.dxf"));
  }
}

TEST(CadBlocksShipped, CatalogueUnitsFindTheirBlocks) {
  // The blocks are where the started program's manager looks for them.
  qvtest::ProgramFolders program(qvtest::TestManager());
  const QString cad = Manager->CADDir;
  for (const char* code : {"VRO-8KVL2", "VRO-20KVL2", "VRO-10KVLS2", "QJX-2.5KVL3", "QJXM-0.56KVL3", "KNS1-1.0KVL3",
                           "XB-10.0R1", "DVK-1"}) {
    const QString file = FindBlockFile(cad, code);
    EXPECT_FALSE(file.isEmpty()) << code;
    // Finding a name is not enough: an empty or unreadable file has no "BLOCK" in it and fails
    // here.
    EXPECT_TRUE(Read(file).contains("BLOCK")) << code;
  }
}

// One block serves every language: its text names the product alone, in no language's words.
TEST(CadBlocksShipped, TheirTextsHoldNoWordOfALanguage) {
  qvtest::ProgramFolders program(qvtest::TestManager());
  const QString cad = Manager->CADDir;
  const QStringList files = QDir(cad).entryList({"*.dxf"}, QDir::Files);
  // Without any file the loop below would check nothing and the test would pass.
  ASSERT_FALSE(files.isEmpty()) << cad.toStdString();
  for (const QString& name : files) {
    // A file with bare "\n" line ends would stay one single line, give no texts and fail the count
    // below.
    const QStringList lines = QString::fromLatin1(Read(cad + name)).split(QStringLiteral("\r\n"));
    QStringList texts;
    // DXF is a sequence of line pairs, a group code and its value. From the line after "TEXT" the
    // inner loop steps pair by pair until code 0 opens the next entity; the value after code 1 is
    // the text shown.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == "TEXT")
        for (qsizetype j = i + 1; j + 1 < lines.size() && lines[j] != "0"; j += 2)
          if (lines[j] == "1") texts << lines[j + 1];
    // Exactly one text is required, which also keeps the word check below from passing on a block
    // where none was found.
    EXPECT_EQ(texts.size(), 1) << name.toStdString();
    for (const QString& text : texts)
      for (const char* word : {"unit", "box", "kit"})
        EXPECT_FALSE(text.contains(QLatin1String(word), Qt::CaseInsensitive)) << name.toStdString() << ": " << text.toStdString();
  }
}

// Every current product of the catalogue has a block in the program's CAD folder, and every block
// shipped serves a current product.
class CadBlocksOfTheCatalogue : public qvtest::AppDbTest {};

TEST_F(CadBlocksOfTheCatalogue, EveryCurrentProductHasABlockAndEveryBlockAProduct) {
  qvtest::ProgramFolders program(manager);
  const QString cad = manager->CADDir;
  ASSERT_TRUE(QFileInfo(cad).isDir()) << cad.toStdString();
  const QString reference = CreateReferenceDatabase();
  QStringList missing;
  // Holds bare file names, the form entryList gives, so the two can be compared at the end.
  // Products sharing a block add the same name once.
  QSet<QString> used;
  int products = 0;
  for (const char* sql : {"SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_REF_STATE = 0", "SELECT IU_CODE FROM INDOOR_UNIT WHERE IU_REF_STATE = 0",
                          "SELECT CH_CODE FROM CHBOX WHERE CH_REF_STATE = 0", "SELECT DK_CODE FROM DRAVOLENTI_KIT WHERE DK_REF_STATE = 0"}) {
    const QList<QVariantList> rows = ReadRows(reference, QString::fromLatin1(sql));
    // A query without rows would otherwise drop a whole kind of product from the check unnoticed.
    EXPECT_FALSE(rows.isEmpty()) << sql;
    for (const QVariantList& row : rows) {
      ++products;
      // Blanks around a code would keep it from matching a file name.
      const QString code = row.value(0).toString().trimmed();
      const QString file = FindBlockFile(cad, code);
      if (file.isEmpty() || !Read(file).contains("BLOCK")) missing << code;
      else used << QFileInfo(file).fileName();
    }
  }
  EXPECT_GT(products, 100);
  EXPECT_TRUE(missing.isEmpty()) << "without a block: " << missing.join(", ").toStdString();
  // Starts from all blocks in the folder and takes out those a product found; what remains serves
  // no product.
  QStringList unused = QDir(cad).entryList({"*.dxf"}, QDir::Files);
  unused.removeIf([&](const QString& name) { return used.contains(name); });
  EXPECT_TRUE(unused.isEmpty()) << "blocks of no current product: " << unused.join(", ").toStdString();
}
