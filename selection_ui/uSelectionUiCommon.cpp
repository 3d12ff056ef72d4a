#include "selection_ui/uSelectionUiCommon.h"

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/uManager.h"
#include "app/uTechnology.h"
#include "app/ui/uForm_Ancestor.h"
#include "platform/data/TDataSet.h"
#include "selection/uDataModule_Selection.h"

namespace selui {

QString Text(const char* key, const char* fallback) { return TDataModule_Selection::Text(key, fallback); }

QString FormatG(const QString& text, std::initializer_list<double> values) {
  QString result;
  auto value = values.begin();
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'g' && value != values.end()) {
      result += QString::number(*value++, 'g', 6);
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

TColumn* AddColumn(TAA_DBGrid* grid, const char* field, const QString& caption, int width, bool readOnly) {
  TColumn* c = grid->Columns().Add();
  c->SetFieldName(QString::fromLatin1(field));
  c->Title().SetCaption(caption);
  c->SetWidth(width);
  c->SetReadOnly(readOnly);
  return c;
}

void UseNarrowFont(TAA_DBGrid* grid) {
  QFont font = grid->font();
  font.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")});
  grid->setFont(font);
  QFont title = grid->TitleFont();
  title.setFamilies(font.families());
  grid->SetTitleFont(title);
}

void SetLineIndex(TDataSet* lines) {
  const QString name = QStringLiteral("MemT_Selection_Index_1");
  if (lines && lines->IndexDefs().Find(name)) lines->SetIndexName(name);
}

void ShowChBoxColumns(TAA_DBGrid* grid) {
  const bool shown = DataModule_Selection && DataModule_Selection->ChBoxColumnsVisible();
  if (TColumn* c = ColumnByFieldName(grid, QStringLiteral("lkup_CHBox"))) {
    c->SetVisible(shown);
    if (shown) c->SetWidth(55);
  }
  if (TColumn* c = ColumnByFieldName(grid, QStringLiteral("IS_CHBOX_GROUP"))) {
    c->SetVisible(shown);
    if (shown) c->SetWidth(40);
  }
}

QString ProductLineName(int bit) {
  const TTechnologyInfo* info = TechnologyOfBit(bit);
  return info ? QString::fromLatin1(info->ShortName).toUpper() : QString();
}

TForm_Main* StepPage(int stepId) {
  if (!Manager) return nullptr;
  for (TStep* step : Manager->Sections->AllSteps())
    if (step->StepId == stepId) return qobject_cast<TForm_Main*>(step->Page());
  return nullptr;
}

}  // namespace selui
