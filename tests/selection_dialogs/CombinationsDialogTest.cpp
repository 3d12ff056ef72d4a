// The combinations dialog of a packaged line over the catalogue, driven through its widgets.
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "Comp/ui/AA_ButtonEx.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection_ui/uForm_Selection_KELDA.h"
#include "tests/selection_dialogs/DialogFixture.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/Waits.h"

namespace qvtest {
namespace {

class CombinationsDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    LoadSelection();
  }
  int open(const TForm_Params& params, std::function<void(TForm_Selection_KELDA*)> steps) {
    During([steps] {
      Activate(Form_Selection_KELDA);
      EXPECT_TRUE(TimersFired({Form_Selection_KELDA->Timer_SetFocus}));  // the focus timer and the legend
      steps(Form_Selection_KELDA);
    });
    infos = TForm_Infos(params);
    return draw->ShowModalForm(Form_Selection_KELDA, nullptr, &infos);
  }
  static QStringList outdoorUnits(TDataSet* t, const char* field) {
    QStringList out;
    for (t->First(); !t->Eof(); t->Next()) {
      const QString u = t->FieldByName(field)->AsString();
      if (!out.contains(u)) out << u;
    }
    t->First();
    return out;
  }
  TForm_Infos infos;
};

TEST_F(CombinationsDialogTest, WithoutALineItShowsKeldaAndAnEmptyPositionKeepsItOpen) {
  const int result = open({}, [this](TForm_Selection_KELDA* d) {
    EXPECT_EQ(d->Bit, 4);
    EXPECT_EQ(d->Label_Title->text(), "KELDA COMBINATIONS");
    EXPECT_TRUE(d->AA_DBGrid_Combination_HeatExchanger->isVisible());
    EXPECT_FALSE(d->AA_RadioButton_MONO->isVisible());
    // The legend opened by itself once, under the dialog's detail grids.
    ASSERT_TRUE(d->Legend);
    EXPECT_EQ(d->Legend->pos(), d->pos() + QPoint(630, 450));
    // The detail starts on its power column (read only again), the heat exchangers on their room.
    EXPECT_EQ(d->AA_DBGrid_Combination_Detail->GetSelectedIndex(), 0);
    EXPECT_TRUE(d->AA_DBGrid_Combination_Detail->Columns()[0]->ReadOnly());
    EXPECT_EQ(d->AA_DBGrid_Combination_HeatExchanger->GetSelectedIndex(), 1);
    Click(d->AA_ButtonEx_Legend);
    EXPECT_FALSE(d->Legend);
    // Moving to another combination rewrites the result.
    const QString first = infos.Result<QString>(0);
    ClickCell(d->AA_DBGrid_Combination, "FI_1", 3);
    EXPECT_TRUE(TimersFired({d->Timer_SetFocus}));
    EXPECT_FALSE(d->Legend);
    EXPECT_NE(infos.Result<QString>(0), QString());
    TMemTable* t = sel->CombinationTable(4);
    EXPECT_EQ(infos.Result<QString>(0), t->FieldByName("FI_OUTDOOR_UNIT")->AsString());
    EXPECT_EQ(first, "KEO-2.5KE1");
    // The positions of the combination, one per unit.
    EXPECT_EQ(sel->kbmMemTable_Combination_Detail->RecordCount(), t->FieldByName("FI_COMBINATION")->AsInteger());
    // OK with an empty position: the warning, and the dialog stays.
    TMemTable* detail = sel->kbmMemTable_Combination_Detail;
    detail->Last();
    detail->Edit();
    detail->FieldByName("FI_IU_CODE")->Clear();
    detail->Post();
    detail->First();
    detail->Edit();
    detail->FieldByName("FI_IU_CODE")->SetAsString("KEI-2.0QJXE");
    detail->Post();
    Click(d->AA_Button_OK);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(services.Warnings.value(0), "The selection must be finished to proceed to the next step.");
    Grab(d, "combinations-kelda");
    Click(d->AA_Button_Cancel);
  });
  EXPECT_EQ(result, 2);
  // Closing gives the tables back.
  EXPECT_FALSE(sel->CombinationTable(4)->AfterScroll);
  EXPECT_FALSE(sel->kbmMemTable_IU_Reference_Selection_Process->Filtered());
}

TEST_F(CombinationsDialogTest, MonoShowsOnlyTheSingleSplitUnits) {
  open({QVariant(), 8}, [this](TForm_Selection_KELDA* d) {
    EXPECT_EQ(d->Label_Title->text(), "MULTI COMBINATIONS");
    EXPECT_TRUE(d->AA_RadioButton_MONO->isVisible());
    EXPECT_FALSE(d->AA_DBGrid_Combination_HeatExchanger->isVisible());
    TMemTable* t = sel->CombinationTable(8);
    for (const QString& u : outdoorUnits(t, "FI_OUTDOOR_UNIT")) EXPECT_TRUE(u.contains("VUQ")) << u.toStdString();
    Click(d->AA_RadioButton_MONO);
    const QStringList mono = outdoorUnits(t, "FI_OUTDOOR_UNIT");
    EXPECT_EQ(mono, (QStringList{"RVO-25VUNZB1", "RVO-35VUNZB1", "RVO-50VUNZC7"}));
    const QStringList listed = outdoorUnits(sel->IBQ_OU_KELDA_MULTI, "OU_CODE");
    EXPECT_EQ(listed, mono);
    // A unit chosen in the box shows its combinations only; MULTI again clears it.
    d->ChosenOutdoorUnit.clear();
    d->FilterMultiCombinations("RVO-35VUNZB1");
    EXPECT_EQ(outdoorUnits(t, "FI_OUTDOOR_UNIT"), QStringList{"RVO-35VUNZB1"});
    Click(d->AA_RadioButton_MULTI);
    EXPECT_TRUE(d->ChosenOutdoorUnit.isEmpty());
    EXPECT_TRUE(outdoorUnits(t, "FI_OUTDOOR_UNIT").first().contains("VUQ"));
    Grab(d, "combinations-multi");
    Click(d->AA_Button_Cancel);
  });
}

TEST_F(CombinationsDialogTest, OkCommitsAFullCombination) {
  const int result = open({QVariant(), 16}, [](TForm_Selection_KELDA* d) {
    // QJ: each position has exactly one unit, chosen at once.
    ClickCell(d->AA_DBGrid_Combination, "FI_1", 1);
    Click(d->AA_Button_OK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(infos.Result<QString>(0), "QCO-4QJ1");
  EXPECT_TRUE(sel->ValidateCombinationDetail());
}

// The dialog as its form gives it: combinations chosen by whole rows, the detail's editor always
// shown, rows of 18 pixels between lines of 2 in the form's colours, the labels clear of the
// grids under them, and the legend with its picture.
TEST_F(CombinationsDialogTest, TheGridsLabelsAndLegendAreAsTheFormGivesThem) {
  open({}, [](TForm_Selection_KELDA* d) {
    EXPECT_TRUE(d->AA_DBGrid_Combination->Options() & dgRowSelect);
    EXPECT_TRUE(d->AA_DBGrid_Combination_Detail->Options() & dgAlwaysShowEditor);
    for (TAA_DBGrid* g : {d->AA_DBGrid_Combination, d->AA_DBGrid_Combination_Detail, d->AA_DBGrid_Combination_HeatExchanger}) {
      SCOPED_TRACE(g->objectName().toStdString());
      EXPECT_EQ(g->AA_TitleHeight(), 40);
      EXPECT_EQ(g->DefaultRowHeight(), 18);
      EXPECT_EQ(g->GridLineWidth(), 2);
      EXPECT_EQ(g->AA_AlternateColor(), QColor(0xD3, 0xD4, 0xD5));
    }
    // The outdoor-unit bands: 1 and 2, 3 and 4, 5 and 6.
    const QColor bands[] = {QColor(0xFA, 0xFA, 0xFA), QColor(0xED, 0xEC, 0xE8), QColor(0xB1, 0xB2, 0xB5)};
    int rules = 0;
    for (const TAA_DBGridKeyField& rule : d->AA_DBGrid_Combination->AA_KeyFields()) {
      if (rule.FieldName != "FI_COLOR") continue;
      ++rules;
      for (const TAA_Field& entry : rule.Fields)
        EXPECT_EQ(entry.Color, bands[(rule.KeyValue.toInt() - 1) / 2]) << rule.KeyValue.toStdString();
    }
    EXPECT_GE(rules, 6);
    EXPECT_EQ(d->Label_SelectComb->pos(), QPoint(16, 92));
    EXPECT_EQ(d->Label_SelectIU->pos(), QPoint(574, 92));
    for (QWidget* label : {static_cast<QWidget*>(d->Label_SelectComb), static_cast<QWidget*>(d->Label_SelectIU)})
      EXPECT_LE(label->geometry().bottom(), d->AA_DBGrid_Combination->y()) << label->objectName().toStdString();
    ASSERT_TRUE(d->Legend);
    EXPECT_FALSE(d->Legend->Image_Icon->pixmap().isNull());
    Click(d->AA_Button_Cancel);
  });
}

// Each line's outdoor unit and the capacities' titles show whole, for KELDA and MULTI, in each
// language: the grid's columns are as wide as the catalogue's longest code and the titles' words.
TEST_F(CombinationsDialogTest, TheCodesAndTitlesOfTheCombinationsShowWhole) {
  ShippedLanguages languages;
  for (const quint32 language : {i18n::DefaultLanguageID, 1036u, 1031u})
    for (const int bit : {4, 8}) {
      SCOPED_TRACE(QStringLiteral("language %1, kind %2").arg(language).arg(bit).toStdString());
      ASSERT_TRUE((*languages).SetLanguageID(language));
      open({QVariant(), bit}, [](TForm_Selection_KELDA* d) {
        TAA_DBGrid* grid = d->AA_DBGrid_Combination;
        TDataSet* rows = grid->GetDataSource()->DataSet();
        ASSERT_GT(rows->RecordCount(), 0);
        TColumn* units = ColumnByFieldName(grid, QStringLiteral("FI_OUTDOOR_UNIT"));
        ASSERT_TRUE(units);
        const QFontMetrics cell(units->Font().resolve(grid->viewport()->font()), grid->viewport());
        for (rows->First(); !rows->Eof(); rows->Next()) {
          const QString code = rows->FieldByName(QStringLiteral("FI_OUTDOOR_UNIT"))->AsString();
          EXPECT_LE(cell.horizontalAdvance(code) + 4, units->Width()) << code.toStdString();
        }
        rows->First();
        for (const char* field : {"FI_OUTDOOR_UNIT", "FI_OU_MAX_COOLING_CAPACITY", "FI_OU_MAX_HEATING_CAPACITY"}) {
          TColumn* column = ColumnByFieldName(grid, QString::fromLatin1(field));
          ASSERT_TRUE(column);
          const QFontMetrics title(column->Title().Font().resolve(grid->viewport()->font()), grid->viewport());
          // The title's two lines: each word whole on one of them.
          for (const QString& word : column->Title().Caption().split(u' ', Qt::SkipEmptyParts))
            EXPECT_LE(title.horizontalAdvance(word) + 4, column->Width()) << field << ": " << word.toStdString();
          EXPECT_LE(title.boundingRect(QRect(0, 0, column->Width() - 4, 1000), Qt::TextWordWrap, column->Title().Caption()).height(),
                    grid->AA_TitleHeight() - 4)
              << field;
        }
        Click(d->AA_Button_Cancel);
      });
    }
}

// The detail follows every move of the combinations, to no row as well: an outdoor unit without
// combinations leaves no positions and no outdoor unit, and OK then keeps the dialog open; a
// move past the last combination keeps that combination's detail and outdoor unit.
TEST_F(CombinationsDialogTest, TheDetailFollowsTheCombinationsToNoRowAndOkNeedsOne) {
  QString last;
  int lastPositions = 0;
  const int result = open({QVariant(), 16}, [&](TForm_Selection_KELDA* d) {
    TMemTable* t = sel->CombinationTable(16);
    TMemTable* detail = sel->kbmMemTable_Combination_Detail;
    ClickCell(d->AA_DBGrid_Combination, "FI_1", 1);
    ASSERT_GT(detail->RecordCount(), 0);
    ASSERT_TRUE(sel->ValidateCombinationDetail());

    d->FilterMultiCombinations("NO-SUCH-UNIT");
    t->First();
    ASSERT_TRUE(t->IsEmpty());
    EXPECT_EQ(detail->RecordCount(), 0) << "the previous combination's positions stayed";
    EXPECT_EQ(infos.Result<QString>(0), QString());
    services.Warnings.clear();
    Click(d->AA_Button_OK);
    EXPECT_TRUE(d->isVisible()) << "OK closed the dialog without a combination";

    // Every combination again; the last one, then a move past it.
    d->AA_DBLkpCB_OUAA_OnClear();
    t->Last();
    last = t->FieldByName("FI_OUTDOOR_UNIT")->AsString();
    lastPositions = detail->RecordCount();
    ASSERT_FALSE(last.isEmpty());
    ASSERT_GT(lastPositions, 0);
    d->AA_DBGrid_Combination->setFocus();
    QTest::keyClick(d->AA_DBGrid_Combination, Qt::Key_Down);
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(infos.Result<QString>(0), last);
    EXPECT_EQ(detail->RecordCount(), lastPositions);
    Click(d->AA_Button_OK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(infos.Result<QString>(0), last);
}

// The horse powers of the combinations and of the chosen combination's positions show with the
// user's decimal separator, in KELDA and MULTI, beside the capacities; the keys that match them
// to the lines keep "." (OK still finds the combination).
TEST_F(CombinationsDialogTest, HorsePowersShowWithTheUsersDecimalSeparator) {
  const QRegularExpression dotDecimal(QStringLiteral("\\d\\.\\d"));
  for (const char* locale : kNumberLocales) {
    const ScopedLocale scoped(locale);
    const QChar separator = QLocale().decimalPoint().at(0);
    for (const int bit : {4, 8}) {
      SCOPED_TRACE(testing::Message() << locale << ", line bit " << bit);
      open({QVariant(), bit}, [&](TForm_Selection_KELDA* d) {
        int decimals = 0;
        const auto check = [&](TField* field) {
          const QString key = field->AsString();
          for (const QString& shown : {field->DisplayText(), field->Text()}) {
            EXPECT_EQ(shown, QString(key).replace(u'.', separator)) << field->FieldName().toStdString();
            if (separator != u'.') {
              EXPECT_FALSE(shown.contains(dotDecimal)) << shown.toStdString();
            }
          }
          if (key.contains(u'.')) ++decimals;
        };
        TMemTable* t = sel->CombinationTable(bit);
        for (t->First(); !t->Eof(); t->Next()) {
          for (int k = 1; k <= 6; ++k) {
            if (TField* f = t->FindField(QStringLiteral("FI_%1").arg(k))) check(f);
          }
        }
        t->First();
        ClickCell(d->AA_DBGrid_Combination, "FI_1", 1);
        TMemTable* detail = sel->kbmMemTable_Combination_Detail;
        ASSERT_GT(detail->RecordCount(), 0);
        for (detail->First(); !detail->Eof(); detail->Next()) check(detail->FieldByName("FI_IU_HP"));
        EXPECT_GT(decimals, 0) << "horse powers with decimals were shown";
        Click(d->AA_Button_Cancel);
      });
    }
  }
}

}  // namespace
}  // namespace qvtest
