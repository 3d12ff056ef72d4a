// Every product line of the catalogue, found from the catalogue, through every drawing the
// program makes for it: each creation option its piping drawing menu offers (the automatic
// layout, each empty drawing of several main branches), the split-system drawing, the control
// system and the power supply, each reached as the user reaches it. Each piping drawing is
// left with NEXT without a refusal; on each control drawing every indoor unit is cabled, every
// cable on pins its connectors have, and a packaged line's units to their outdoor unit.
#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/uDataModule_Project.h"
#include "app/ui/uForm_Draw.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "tests/drawing_steps/DrawingStepsFixture.h"

namespace qvtest {
namespace {

constexpr int kEachDrawingLimitMs = 30000;
constexpr int kFirstCatalogueGroup = 11;

// A grouping of a product line as the catalogue offers it.
struct TCatalogueLine {
  QString category;
  int bit = 0;
  QString outdoor;  // empty: the line has no outdoor unit (a control bus)
  struct Unit {
    QString code, type;
    int powerMode = 1, combinationGroup = 0;
  };
  QList<Unit> units;
  QString chBox;  // the line's change-over box, when it uses them
  int mainBranches = 0;  // TC_MAX_NB_BRANCH
};

QString quoted(const QString& text) { return QLatin1Char('\'') + QString(text).replace('\'', "''") + QLatin1Char('\''); }

// Each product line twice, from the catalogue: with two units and with four (the automatic
// layout of four units is a layout of its own). A packaged line takes its first combination of
// that many units, on the smallest outdoor unit that has one (two: else its first combination of
// more than one unit, else its first), with the combination's groups and power modes; any other
// line its smallest outdoor unit and that many of its first indoor unit in the catalogue's order
// of types, ordinary units before DX interfaces and heat exchangers (taken when the line has only
// those); a line using change-over boxes its first box, its units in one box group.
QList<TCatalogueLine> readCatalogueLines(const QString& ref) {
  QList<TCatalogueLine> lines;
  const auto rows = [&](const QString& sql) { return AppDbTest::ReadRows(ref, sql); };
  for (const QVariantList& c : rows("SELECT TC_CODE, TC_SELECTION, TC_USE_CHBOX, TC_MAX_NB_BRANCH FROM TECHNOLOGY_CATEGORY "
                                    "WHERE TC_REF_STATE = 0 ORDER BY TC_SORT_ORDER, TC_CODE")) {
    const QString category = c[0].toString().trimmed();
    // The outdoor units a grouping can take (not the modules of a combined one).
    const QList<QVariantList> outdoors = rows(QStringLiteral("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE TC_CODE = %1 AND "
                                                             "OU_REF_STATE = 0 AND OU_MODULE IS NULL AND "
                                                             "OU_NOMINAL_HORSE_POWER IS NOT NULL "
                                                             "ORDER BY OU_NOMINAL_HORSE_POWER, OU_CODE")
                                                  .arg(quoted(category)));
    QString box;
    if (c[2].toInt() == 1) {
      const QList<QVariantList> b =
          rows(QStringLiteral("SELECT FIRST 1 CH_CODE FROM CH_TC WHERE TC_CODE = %1 ORDER BY CH_CODE").arg(quoted(category)));
      if (!b.isEmpty()) box = b[0][0].toString().trimmed();
    }
    QSet<QString> made;
    for (const int size : {2, 4}) {
      TCatalogueLine l;
      l.category = category;
      l.bit = c[1].toInt();
      l.chBox = box;
      l.mainBranches = c[3].toInt();
      l.outdoor = outdoors.isEmpty() ? QString() : outdoors[0][0].toString().trimmed();
      bool packaged = false;
      for (const QVariantList& ou : outdoors) {
        const QString code = ou[0].toString().trimmed();
        // A combination is (CB_COMB, CB_COMB_SUB); its rows of one capacity and group are one
        // place, each row a model that may take it: the first model of each place is taken.
        const QList<QVariantList> combination =
            rows(QStringLiteral("SELECT C.CB_COMB, C.CB_COMB_SUB, C.IU_CODE, C.CB_NB_IU, C.CB_IU_POWER_MODE, C.CB_COMB_GROUP, "
                                "I.IT_CODE, C.CB_IU_COOL_CAP FROM COMBINATION C JOIN INDOOR_UNIT I ON I.IU_CODE = C.IU_CODE "
                                "WHERE C.OU_CODE = %1 AND C.TC_CODE = %2 ORDER BY C.CB_SORT_ORDER")
                     .arg(quoted(code), quoted(category)));
        if (combination.isEmpty()) continue;
        packaged = true;
        QMap<QPair<int, int>, QList<QVariantList>> places;  // combination -> the first row of each place
        QList<QPair<int, int>> order;
        for (const QVariantList& r : combination) {
          const QPair<int, int> key(r[0].toInt(), r[1].toInt());
          if (!places.contains(key)) order << key;
          QList<QVariantList>& first = places[key];
          const bool known = std::any_of(first.cbegin(), first.cend(), [&](const QVariantList& f) {
            return f[5].toInt() == r[5].toInt() && qAbs(f[7].toDouble() - r[7].toDouble()) < 1e-4;
          });
          if (!known) first << r;
        }
        const auto unitsOf = [&](const QPair<int, int>& key) {
          int n = 0;
          for (const QVariantList& r : places[key]) n += r[3].toInt();
          return n;
        };
        std::optional<QPair<int, int>> chosen;
        for (const auto& key : order)
          if (!chosen && unitsOf(key) == size) chosen = key;
        if (!chosen && size == 2 && code == outdoors[0][0].toString().trimmed()) {
          for (const auto& key : order)
            if (!chosen && unitsOf(key) >= 2) chosen = key;
          if (!chosen) chosen = order.first();
        }
        if (!chosen) continue;
        l.outdoor = code;
        for (const QVariantList& r : places[*chosen])
          for (int n = 0; n < r[3].toInt(); ++n)
            l.units << TCatalogueLine::Unit{r[2].toString().trimmed(), r[6].toString().trimmed(), r[4].toInt(), r[5].toInt()};
        break;
      }
      if (!packaged) {
        const QList<QVariantList> unit =
            rows(QStringLiteral("SELECT FIRST 1 I.IU_CODE, I.IT_CODE FROM INDOOR_UNIT I JOIN IU_TC T ON T.IU_CODE = I.IU_CODE "
                                "LEFT JOIN INDOOR_UNIT_TYPE Y ON Y.IT_CODE = I.IT_CODE WHERE T.TC_CODE = %1 AND "
                                "I.IU_REF_STATE = 0 ORDER BY COALESCE(Y.IT_HEAT_EXCHANGER, 0), "
                                "COALESCE(Y.IT_DX_INTERFACE, 0), Y.IT_SORT_ORDER, I.IU_CODE")
                     .arg(quoted(category)));
        if (!unit.isEmpty())
          for (int n = 0; n < size; ++n)
            l.units << TCatalogueLine::Unit{unit[0][0].toString().trimmed(), unit[0][1].toString().trimmed(), 1, 0};
      }
      // A packaged line without a combination of four units is checked with two only.
      if (packaged && l.units.isEmpty() && size == 4) continue;
      QStringList key{l.outdoor};
      for (const TCatalogueLine::Unit& u : l.units) key << u.code;
      if (made.contains(key.join('|'))) continue;
      made.insert(key.join('|'));
      lines << l;
    }
  }
  return lines;
}

// The drawings checked for a line, for the report at the end.
struct TChecked {
  QString grouping;
  QStringList drawings;
};

class EveryLineEveryDrawingTest : public DrawingStepsTest {
 protected:
  EveryLineEveryDrawingTest() { extraSql << "UPDATE SELECTION SET SE_SELECTION_TCS = 2047 WHERE SE_ID = 1"; }
  QStringList rowsFromCatalogue(const QString& referencePath) override {
    lines = readCatalogueLines(referencePath);
    QStringList sql;
    int group = kFirstCatalogueGroup, id = 100;
    for (const TCatalogueLine& l : lines) {
      sql << QStringLiteral("INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER, GR_CALCULATED) "
                            "VALUES (%1, %2, %3, %1, 1)")
                 .arg(group)
                 .arg(quoted(l.category), quoted(l.outdoor))
          << QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, %2, %3)")
                 .arg(group)
                 .arg(quoted(QStringLiteral("Room %1 %2").arg(l.category).arg(l.units.size())))
                 .arg(l.units.size());
      for (const TCatalogueLine::Unit& u : l.units)
        sql << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                              "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE, IS_SS_CODE, IS_COMBINATION_GROUP, IS_CHBOX_GROUP, "
                              "IS_CH_CODE) VALUES (%1, %2, %2, %3, %4, %5, %6, 1, %7, %8, %9)")
                   .arg(++id)
                   .arg(group)
                   .arg(quoted(u.type), quoted(u.code), quoted(l.category))
                   .arg(u.powerMode)
                   .arg(u.combinationGroup > 0 ? QString::number(u.combinationGroup) : QStringLiteral("NULL"))
                   .arg(l.chBox.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("1"))
                   .arg(l.chBox.isEmpty() ? QStringLiteral("NULL") : quoted(l.chBox));
      ++group;
    }
    return sql;
  }
  void TearDown() override {
    if (Form_Piping_Drawing) Form_Piping_Drawing->Drawing->Document().CalculationWork = nullptr;
    DrawingStepsTest::TearDown();
  }
  TForm_Main* current() const { return Form_Draw->CurrentPage.data(); }
  // A click on a button's box or circle, where it takes it whatever its caption's width.
  static void clickRadio(QAbstractButton* r) {
    ASSERT_TRUE(r);
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
    QApplication::processEvents();
  }
  static bool idle(TDrawingDocument& doc) {
    return !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive() && !doc.CalculationAgain && !doc.Busy();
  }
  QStringList refusalsSince(qsizetype from) const {
    QStringList said;
    for (qsizetype i = from; i < dialogs.size(); ++i)
      if (dialogs[i].contains("refused", Qt::CaseInsensitive)) said << dialogs[i];
    return said;
  }
  bool settlePipingPage() {
    TForm_Piping_Drawing* page = Form_Piping_Drawing;
    if (!page || current() != page) return false;
    if (!QTest::qWaitFor([&] { return page->MessageShown; }, kEachDrawingLimitMs)) return false;
    delete Form_Piping_Drawing_Legend.data();
    return QTest::qWaitFor([&] { return idle(page->Drawing->Document()); }, kEachDrawingLimitMs);
  }
  void backToMenu() {
    delete Form_Piping_Drawing_Legend.data();
    // A drawing its page refused (a failure already said) is let go, so that the table goes on.
    if (current() == Form_Piping_Drawing.data()) Form_Piping_Drawing->Drawing->Document().MaxBranches = 1000;
    if (current() != Form_Piping_Drawing_Menu.data()) Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, false);
    QApplication::processEvents();
  }
  // The grouping chosen on the menu, as the user clicks it; its drawing the last one made.
  void chooseGrouping(int group) {
    if (current() != Form_Piping_Drawing_Menu.data()) {
      ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
    }
    ASSERT_TRUE(DataModule_Selection->IBQ_Groups->Locate("GR_ID", group));
    QApplication::processEvents();
    TIBQuery* drawings = Datamodule_Drawing->IBQ_Drawing;
    ASSERT_TRUE(drawings->Active() && !drawings->IsEmpty()) << "the menu makes a grouping's first drawing";
    int newest = 0;
    for (drawings->First(); !drawings->Eof(); drawings->Next())
      newest = std::max(newest, drawings->FieldByName("DR_ID")->AsInteger());
    ASSERT_TRUE(drawings->Locate("DR_ID", newest));
    QApplication::processEvents();
  }
  // The creation options the menu offers for a drawing without items: the automatic layout,
  // then each empty drawing of several main branches that can be chosen.
  QList<int> offeredOptions() const {
    TForm_Piping_Drawing_Menu* menu = Form_Piping_Drawing_Menu;
    QList<int> options{-1};
    // The automatic layout again with the other choice of headers, where the line offers it.
    if (menu->DBCheckBox_Use_Header->isVisibleTo(menu) && menu->DBCheckBox_Use_Header->isEnabled()) options << -2;
    if (menu->RadioButton_Multi_Branch->isVisibleTo(menu) && menu->RadioButton_Multi_Branch->isEnabled())
      for (int i = 0; i < 3; ++i)
        if (menu->rdgrpBranch[i]->isEnabled()) options << i;
    // A copy of one of the project's drawings, last: the drawings made before are its models.
    if (menu->RadioButton_From_Drawing->isVisibleTo(menu) && menu->RadioButton_From_Drawing->isEnabled()) options << -3;
    return options;
  }
  static QString optionName(int option) {
    static const char* names[] = {"2 branches horizontal", "2 branches vertical", "3 branches"};
    return option == -3   ? QStringLiteral("from an existing drawing")
           : option == -2 ? QStringLiteral("automatic, other headers choice")
           : option < 0 ? QStringLiteral("automatic")
                        : QString::fromLatin1(names[option]);
  }
  // Every indoor unit of the control drawing cabled; every cable on pins its connectors have;
  // a packaged line's units each cabled to the outdoor unit; with the units placed, some drawn.
  void checkControlWiring(const TCatalogueLine& line, bool unitsPlaced) {
    TForm_Electrical_Drawing_2* page = Form_Electrical_Drawing_2;
    TGO_Manager* m = page->GOManager();
    TMemTable* items = page->Document()->Document().Items();
    ASSERT_TRUE(items && items->Active());
    const auto kindOf = [&](const TGO_Entity* e) {
      QVariant v = e ? items->Lookup("DI_ID", e->Identifier, "DI_TYPE") : QVariant();
      return v.isValid() && !v.isNull() ? v.toInt() : -1;
    };
    const auto owner = [](const TGO_Connector* c) {
      return c ? dynamic_cast<const TGO_Entity*>(const_cast<TGO_Connector*>(c)->Outermost()) : nullptr;
    };
    for (TGO_Cable* c : m->Cables) {
      for (const auto& [connector, pins] : {std::pair{c->Connector1, c->PinSet1}, std::pair{c->Connector2, c->PinSet2}}) {
        ASSERT_TRUE(connector);
        EXPECT_NE(pins, 0);
        EXPECT_EQ(pins & 1u, 0u);
        if (connector->PinCount > 0) {
          EXPECT_EQ(unsigned(pins) >> (connector->PinCount + 1), 0u)
              << "pins " << pins << " of a connector of " << connector->PinCount << " pins, on item "
              << (owner(connector) ? owner(connector)->Identifier : -1);
        }
      }
    }
    const bool packaged = line.bit == 8 || line.bit == 32 || line.bit == 64 || line.bit == 256 || line.bit == 512;
    int indoor = 0;
    for (TGO* o : m->Objects) {
      auto* e = dynamic_cast<TGO_Entity*>(o);
      // The unit's own symbol (kinds 1 to 14), not its comment box or accessory symbols.
      if (!e || !e->TopLevel || e->Kind < 1 || e->Kind > 14 || kindOf(e) != ikIndoorUnit) continue;
      ++indoor;
      bool cabled = false, toOutdoor = false;
      for (TGO_Cable* c : m->Cables) {
        const TGO_Entity* a = owner(c->Connector1);
        const TGO_Entity* b = owner(c->Connector2);
        if (a != e && b != e) continue;
        cabled = true;
        if (kindOf(a == e ? b : a) == ikOutdoorUnit) toOutdoor = true;
      }
      EXPECT_TRUE(cabled) << "indoor unit " << e->Identifier << " (" << e->Text1.toStdString() << ") has no cable";
      if (packaged) {
        EXPECT_TRUE(toOutdoor) << "indoor unit " << e->Identifier << " is not cabled to its outdoor unit";
      }
    }
    if (unitsPlaced) {
      EXPECT_GT(indoor, 0) << "no indoor unit on the control drawing";
    }
  }

  void drawOne(const TCatalogueLine& line, int groupId, int option, bool fresh, QStringList& checked);

  QList<TCatalogueLine> lines;
};

// One drawing of the line made from the menu's option and walked through its pages; what it
// checked goes into the report. A fatal failure ends this drawing only.
void EveryLineEveryDrawingTest::drawOne(const TCatalogueLine& line, int groupId, int option, bool fresh,
                                        QStringList& checked) {
  SCOPED_TRACE(optionName(option).toStdString());
  const auto leave = qScopeGuard([this] { backToMenu(); });
  chooseGrouping(groupId);
  if (!fresh) {
    click(Form_Piping_Drawing_Menu->AA_ButtonEx_New_Drawing);
    chooseGrouping(groupId);
  }
  TForm_Piping_Drawing_Menu* menu = Form_Piping_Drawing_Menu;
  ASSERT_TRUE(menu);
  int copied = -1;  // the junctions of the chosen model's copy
  if (option == -3) {
    // The model the import dialog lists whose copy holds the most junctions.
    bool answered = false;
    modals->Expect("TForm_Import_Drawing", [&](QWidget* w) {
      auto* dialog = qobject_cast<TForm_Import_Drawing*>(w);
      if (!dialog) return;
      QTreeWidgetItem* best = nullptr;
      for (QTreeWidgetItemIterator it(dialog->TreeView_Drawing); *it; ++it) {
        if (!(*it)->parent() || !(*it)->parent()->parent()) continue;
        const int junctions = TForm_Import_Drawing::CopiedJunctions((*it)->data(0, Qt::UserRole).toInt());
        if (!best || junctions > copied) best = *it, copied = junctions;
      }
      if (best) dialog->TreeView_Drawing->setCurrentItem(best);
      answered = best && dialog->DrawingId > 0;
      if (answered) {
        dialog->AA_Button_OKClick(nullptr);
      } else {
        dialog->AA_Button_CancelClick(nullptr);
      }
    });
    clickRadio(menu->RadioButton_From_Drawing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !Form_Import_Drawing; }, kEachDrawingLimitMs))
        << "no model drawing chosen";
    ASSERT_TRUE(menu->RadioButton_From_Drawing->isChecked());
    ASSERT_LE(copied, std::max(0, line.mainBranches - 1)) << "the dialog lists a model the line cannot hold";
  } else if (option < 0) {
    if (option == -2) {
      const bool before = menu->DBCheckBox_Use_Header->isChecked();
      clickRadio(menu->DBCheckBox_Use_Header);
      ASSERT_NE(menu->DBCheckBox_Use_Header->isChecked(), before);
    }
    if (menu->RadioButton_Auto->isVisibleTo(menu) && menu->RadioButton_Auto->isEnabled()) clickRadio(menu->RadioButton_Auto);
  } else {
    clickRadio(menu->RadioButton_Multi_Branch);
    ASSERT_TRUE(menu->rdgrpBranch[option]->isVisibleTo(menu));
    clickRadio(menu->rdgrpBranch[option]);
    ASSERT_TRUE(menu->rdgrpBranch[option]->isChecked());
  }
  qsizetype said = dialogs.size();
  click(Form_Draw->AA_Button_Next);
  if (line.outdoor.isEmpty()) {
    ASSERT_EQ(current(), Form_Electrical_Drawing_2.data()) << "a control bus goes to its control system";
  } else {
    ASSERT_TRUE(settlePipingPage()) << "not on the piping page";
    TDrawingDocument& doc = Form_Piping_Drawing->Drawing->Document();
    const QString layout =
        option == -3  ? QStringLiteral("copy of a drawing of %1 junctions").arg(copied)
        : option < 0 ? (doc.UseHeaders ? QStringLiteral("automatic, headers") : QStringLiteral("automatic"))
                     : optionName(option);
    const QString piping = doc.Bit8 ? QStringLiteral("split-system piping") : QStringLiteral("piping (%1)").arg(layout);
    said = dialogs.size();
    click(Form_Draw->AA_Button_Next);
    EXPECT_TRUE(refusalsSince(said).isEmpty()) << refusalsSince(said).join(" | ").toStdString();
    ASSERT_EQ(current(), Form_Electrical_Drawing_2.data()) << piping.toStdString() << ": the piping page was not left";
    checked << piping;
  }
  // An empty drawing of several main branches leaves the units on the palette bar, and so does
  // a box of more than one unit.
  checkControlWiring(line, option < 0 && line.chBox.isEmpty());
  if (!checked.contains(QStringLiteral("control system"))) checked << QStringLiteral("control system");
  said = dialogs.size();
  click(Form_Draw->AA_Button_Next);
  EXPECT_TRUE(refusalsSince(said).isEmpty()) << refusalsSince(said).join(" | ").toStdString();
  ASSERT_EQ(current(), Form_Electrical_Drawing_1.data()) << "the control system was not left";
  EXPECT_GT(Form_Electrical_Drawing_1->kbmMemTable_Power_Supply->RecordCount(), 0);
  if (!checked.contains(QStringLiteral("power supply"))) checked << QStringLiteral("power supply");
}

TEST_F(EveryLineEveryDrawingTest, EachDrawingOfEachLineIsAcceptedAndWired) {
  openProject();
  ASSERT_FALSE(lines.isEmpty());
  QList<TChecked> report;
  int group = kFirstCatalogueGroup;
  for (const TCatalogueLine& line : lines) {
    const QString grouping =
        QStringLiteral("%1 %2 x %3")
            .arg(line.category, line.outdoor.isEmpty() ? QStringLiteral("(no outdoor unit)") : line.outdoor)
            .arg(line.units.size());
    SCOPED_TRACE(grouping.toStdString());
    TChecked checked{grouping, {}};
    const int groupId = group++;
    if (line.units.isEmpty()) {
      ADD_FAILURE() << "the catalogue gives the line no indoor unit";
      report << checked;
      continue;
    }
    chooseGrouping(groupId);
    const QList<int> options = offeredOptions();
    // The empty drawings of several main branches: offered to the lines that choose their
    // layout (bit 1, with an outdoor unit), each within the line's number of main branches.
    if (line.bit == 1 && !line.outdoor.isEmpty()) {
      QList<int> expected;
      for (int i = 0; i < 3; ++i)
        if ((i == 2 ? 3 : 2) <= line.mainBranches) expected << i;
      QList<int> templates = options;
      templates.removeIf([](int o) { return o < 0; });
      EXPECT_EQ(templates, expected) << "main branches " << line.mainBranches;
    }
    for (int n = 0; n < options.size(); ++n) drawOne(line, groupId, options[n], n == 0, checked.drawings);
    report << checked;
  }
  for (const TChecked& c : report)
    std::printf("%-36s %s\n", qPrintable(c.grouping), qPrintable(c.drawings.join(", ")));
}

}  // namespace
}  // namespace qvtest
