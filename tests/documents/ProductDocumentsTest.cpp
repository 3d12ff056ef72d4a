// Which product-description documents describe a revision's outdoor units.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "documents/uForm_Technical_Data_Product_Description.h"

namespace {

TEST(ProductDocuments, MatchByPrefixCapacitySeriesAndLanguage) {
  QTemporaryDir dir;
  for (const char* name : {"QVR_8-10-12_A_EN.odt", "QVR_8-10-12_A_FR.odt", "QVR_14 16_A_EN.doc", "QVR_10_B_EN.odt",
                           "VOR_1.5-2.0_C_EN.odt", "QVR_8-10-12_A_EN.txt"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString d = dir.path() + u'/';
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
    ASSERT_EQ(found.size(), c.expected.size()) << c.label;
    for (int i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].Path, c.expected[i].Path) << c.label;
      EXPECT_EQ(found[i].Codes, c.expected[i].Codes) << c.label;
    }
  }
}

}  // namespace
