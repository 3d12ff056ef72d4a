// Which product-description documents describe a revision's outdoor units, and what ships of them
// and of the other documents and notices in each language.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>

#include "app/uTextOr.h"
#include "documents/uForm_Technical_Data_Product_Description.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/ShippedLanguages.h"

namespace {

// Pins how a model code finds its file. QVR-10A is read as prefix QVR, capacity 10 and series A,
// and fits QVR_8-10-12_A_EN.odt because 10 is among the capacities listed between prefix and
// series.
TEST(ProductDocuments, MatchByPrefixCapacitySeriesAndLanguage) {
  QTemporaryDir dir;
  for (const char* name : {"QVR_8-10-12_A_EN.odt", "QVR_8-10-12_A_FR.odt", "QVR_14 16_A_EN.doc", "QVR_10_B_EN.odt",
                           "VOR_1.5-2.0_C_EN.odt", "QVR_8-10-12_A_EN.txt"}) {
    // The files are left empty: the match goes by their names alone. The .txt file bears a fitting
    // name and is expected in no case, which shows that the suffix counts too.
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString d = dir.path() + u'/';
  // Results are expected in the order in which the codes first call for them, so QVR-10B before
  // QVR-10A puts the B document first. A code that has no dash is neither matched nor reported as
  // undescribed.
  const struct {
    const char* label;
    QStringList codes;
    const char* language;
    QList<TProductDocument> expected;
    QStringList undescribed;  // the codes that call for a document none gives
  } cases[] = {
      {"one code", {"QVR-10A"}, "EN", {{d + "QVR_8-10-12_A_EN.odt", "QVR-10A"}}, {}},
      {"two codes share one document", {"QVR-8A", "QVR-12A"}, "EN", {{d + "QVR_8-10-12_A_EN.odt", "QVR-8A / QVR-12A"}}, {}},
      {"blanks separate capacities too", {"QVR-16A"}, "EN", {{d + "QVR_14 16_A_EN.doc", "QVR-16A"}}, {}},
      {"the series counts", {"QVR-10B", "QVR-10A"}, "EN",
       {{d + "QVR_10_B_EN.odt", "QVR-10B"}, {d + "QVR_8-10-12_A_EN.odt", "QVR-10A"}}, {}},
      {"the language counts", {"QVR-10A"}, "FR", {{d + "QVR_8-10-12_A_FR.odt", "QVR-10A"}}, {}},
      {"no document in the language", {"QVR-10A"}, "DE", {}, {"QVR-10A"}},
      {"a capacity no document lists", {"QVR-9A", "QVR-8A"}, "EN", {{d + "QVR_8-10-12_A_EN.odt", "QVR-8A"}}, {"QVR-9A"}},
      {"a code without a dash names no document", {"QVR10A"}, "EN", {}, {}},
      {"capacities read as their display values", {"VOR-502C", "VOR-802C", "VOR-1002C"}, "EN",
       {{d + "VOR_1.5-2.0_C_EN.odt", "VOR-502C / VOR-802C"}}, {"VOR-1002C"}},
  };
  for (const auto& c : cases) {
    QStringList undescribed;
    const QList<TProductDocument> found = FindProductDocuments(d, c.codes, c.language, &undescribed);
    EXPECT_EQ(undescribed, c.undescribed) << c.label;
    // Stops here on a different count, since the loop below uses the same index in both lists.
    ASSERT_EQ(found.size(), c.expected.size()) << c.label;
    for (int i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].Path, c.expected[i].Path) << c.label;
      EXPECT_EQ(found[i].Codes, c.expected[i].Codes) << c.label;
    }
  }
}

// ---- what ships per language ----

class ShippedDocuments : public qvtest::AppDbTest {
 protected:
  // Fills the language list with English first and then the shipped languages in their own order.
  // The catalogue test relies on this: entry n of the list is entry n - 1 of the shipped ones.
  void SetUp() override {
    AppDbTest::SetUp();
    refPath = CreateReferenceDatabase();
    ASSERT_FALSE(HasFailure());
    // The languages the program offers: its own English and each shipped language file, by the
    // code the catalogue gives its identifier.
    QHash<int, QString> codeOfId;
    // The shipped files know their languages by number and the documents by a two-letter code;
    // this table leads from one to the other. Codes are trimmed, as a fixed-width column comes
    // padded with blanks.
    for (const QVariantList& row : ReadRows(refPath, "SELECT TL_LANGUAGE_ID, TL_LANGUAGE_CODE FROM TRANSLATION_LANGUAGE"))
      codeOfId.insert(row.value(0).toInt(), row.value(1).toString().trimmed());
    languages << QStringLiteral("EN");
    for (const i18n::TLanguageInfo& language : (*shipped).Languages()) {
      ASSERT_TRUE(codeOfId.contains(int(language.ID))) << language.ID;
      languages << codeOfId.value(int(language.ID));
    }
  }

  // The text of an OpenDocument file's paragraphs and headings, one a line.
  static QStringList Paragraphs(const QString& path) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(QStringLiteral("content.xml"))) return {};
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList paragraphs;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
      // readElementText moves the reader on to the paragraph's end tag and takes in the text of
      // nested elements, so a sentence split over several styled spans comes out whole.
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      if (xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h"))
        paragraphs << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return paragraphs;
  }

  const qvtest::ShippedLanguages shipped;
  QString refPath;
  QStringList languages;
};

// A notice or a document shipped in one language ships in each language the program offers.
TEST_F(ShippedDocuments, EachLanguageHasEveryDocument) {
  ASSERT_EQ(languages.size(), 3) << languages.join(u' ').toStdString();
  // The first group is greedy, so the language is what follows the last underscore:
  // VRO_6-8_KDM3_EN.odt gives VRO_6-8_KDM3, EN and odt.
  static const QRegularExpression named(QStringLiteral("^(.+)_([A-Z]{2})\\.([A-Za-z]+)$"));
  int found = 0;
  for (const char* folder : {"resources/notices", "resources/pdf", "resources/productdesc"}) {
    const QDir dir(qvtest::SourcePath(folder));
    QMap<QString, QStringList> shippedIn;  // document (its name without the language) -> languages
    for (const QString& name : dir.entryList(QDir::Files)) {
      const QRegularExpressionMatch m = named.match(name);
      // Names without a language ending, or with one the program does not offer, are passed over
      // and need no counterparts.
      if (!m.hasMatch() || !languages.contains(m.captured(2))) continue;
      // The suffix is part of the key, so a document shipped in two formats must be complete in
      // each of them.
      shippedIn[m.captured(1) + u'.' + m.captured(3)] << m.captured(2);
      ++found;
    }
    for (auto it = shippedIn.cbegin(); it != shippedIn.cend(); ++it)
      for (const QString& language : languages)
        EXPECT_TRUE(it.value().contains(language)) << folder << "/" << it.key().toStdString() << " lacks " << language.toStdString();
  }
  // Without this, empty folders or a changed naming scheme would let the loops pass with nothing
  // checked.
  EXPECT_GT(found, 0);
  // The caution notice of the multi-split control system is found beside the program in each.
  for (const QString& language : languages)
    EXPECT_FALSE(TForm_Electrical_Drawing_2_Legend::CautionFile(QCoreApplication::applicationDirPath() + u'/', language)
                     .isEmpty())
        << language.toStdString();
}

// Each outdoor unit of the catalogue has its product document in each language, which names its
// product line as the catalogue does in that language and its horse power as the catalogue gives
// it, written as the language writes numbers, with the language's unit.
TEST_F(ShippedDocuments, ProductDocumentsAgreeWithTheCatalogue) {
  // The translation table is joined to itself on the label code, so each English label leads to
  // its wording in each language, English included.
  QHash<QString, QHash<QString, QString>> lineNames;  // English name -> language -> name
  for (const QVariantList& row :
       ReadRows(refPath, "SELECT E.TR_LABEL, L.TL_LANGUAGE_CODE, L.TR_LABEL FROM TRANSLATION E JOIN TRANSLATION L "
                         "ON L.TR_LABEL_CODE = E.TR_LABEL_CODE WHERE E.TL_LANGUAGE_CODE = 'EN'"))
    lineNames[row.value(0).toString()].insert(row.value(1).toString().trimmed(), row.value(2).toString());
  struct TUnit {
    double HorsePower;
    QString Line;
  };
  // A map keeps the codes sorted and free of duplicates, so its keys can be handed to the document
  // search as they are.
  QMap<QString, TUnit> units;
  for (const QVariantList& row :
       ReadRows(refPath, "SELECT O.OU_CODE, O.OU_NOMINAL_HORSE_POWER, T.TC_SHORT_NAME FROM OUTDOOR_UNIT O "
                         "JOIN TECHNOLOGY_CATEGORY T ON T.TC_CODE = O.TC_CODE WHERE O.OU_MODULE IS NULL"))
    units.insert(row.value(0).toString(), {row.value(1).toDouble(), row.value(2).toString()});
  ASSERT_FALSE(units.isEmpty());
  ASSERT_TRUE(units.contains(QStringLiteral("RVO-40VUQ2")));
  const QString folder = qvtest::SourcePath("resources/productdesc") + u'/';
  for (const QString& language : languages) {
    SCOPED_TRACE(language.toStdString());
    const QLocale locale(language.toLower());
    // English has no shipped file and is chosen by its default number. The others stand one place
    // earlier in the shipped list: languages[1] is Languages()[0].
    ASSERT_TRUE((*shipped).SetLanguageID(language == QLatin1String("EN") ? i18n::DefaultLanguageID
                                                                          : (*shipped).Languages()[languages.indexOf(language) - 1].ID));
    // Read after the language is switched, as the unit's wording depends on it; HP is the
    // fallback.
    const QString unit = TextOr("_HorsePowerUnit", "HP");
    QStringList undescribed;
    const QList<TProductDocument> documents = FindProductDocuments(folder, units.keys(), language, &undescribed);
    EXPECT_TRUE(undescribed.isEmpty()) << undescribed.join(u' ').toStdString();
    for (const TProductDocument& document : documents) {
      const QStringList codes = document.Codes.split(QStringLiteral(" / "));
      QList<double> horsePowers;
      QSet<QString> lines;
      for (const QString& code : codes) {
        // Units of equal horse power count once, as the document states each value a single time.
        if (!horsePowers.contains(units[code].HorsePower)) horsePowers << units[code].HorsePower;
        // A line name without a translation is expected in its English form.
        lines << lineNames.value(units[code].Line).value(language, units[code].Line);
      }
      std::sort(horsePowers.begin(), horsePowers.end());
      QStringList shown;
      for (const double hp : horsePowers) shown << locale.toString(hp, 'g', 4);
      // Where the comma is the decimal sign it cannot also part the values: 1.5 and 2 are expected
      // as "1,5; 2" there and as "1.5, 2" elsewhere.
      const QString separator = locale.decimalPoint() == QLatin1String(",") ? QStringLiteral("; ") : QStringLiteral(", ");
      const QString text = Paragraphs(document.Path).join(u'\n');
      ASSERT_FALSE(text.isEmpty()) << document.Path.toStdString();
      // The blank in front keeps an expected 8 from being found in 18; unit and full stop behind
      // it make sure that the list ends there.
      EXPECT_TRUE(text.contains(u' ' + shown.join(separator) + u' ' + unit + u'.'))
          << document.Path.toStdString() << ":\n" << text.toStdString();
      // The name must close its paragraph, because paragraphs are joined by line breaks. A longer
      // name that merely begins the same way does not pass.
      for (const QString& line : lines)
        EXPECT_TRUE(text.contains(u' ' + line + u'\n')) << document.Path.toStdString() << ": " << line.toStdString() << "\n"
                                                        << text.toStdString();
    }
  }
}

}  // namespace
