/*
 * Wraps the outdoor-unit lookup box in free functions, so callers create, bind, read, set and
 * unbind it through a pointer to a type they need not see in full.
 */
#include "selection_ui/uOutdoorUnitBox.h"

#include "Comp/AA_DBControls/AA_DBControls.h"

TAA_DBLookupComboBox* NewOutdoorUnitBox(QWidget* parent) { return new TAA_DBLookupComboBox(parent); }

void BindOutdoorUnitBox(TAA_DBLookupComboBox* box, TDataSource* list, std::function<void()> onClick,
                        std::function<void()> onClear) {
  // The handlers hold their own copies of the callbacks, so whatever those capture must outlive
  // the binding.
  box->AA_OnClear = [onClear](QObject*) { onClear(); };
  box->OnClick = [onClick](QObject*) { onClick(); };
  box->SetAA_AllowClear(true);
  box->SetListSource(list);
  box->SetKeyField(QStringLiteral("OU_CODE"));
  box->SetListField(QStringLiteral("OU_CODE"));
}

QWidget* OutdoorUnitBoxWidget(TAA_DBLookupComboBox* box) { return box; }
QVariant OutdoorUnitBoxKey(TAA_DBLookupComboBox* box) { return box->KeyValue(); }
void SetOutdoorUnitBoxKey(TAA_DBLookupComboBox* box, const QVariant& key) { box->SetKeyValue(key); }
// Detaches only the list; both handlers stay installed.
void UnbindOutdoorUnitBox(TAA_DBLookupComboBox* box) { box->SetListSource(nullptr); }
