#pragma once
// The outdoor-unit box of the combinations dialog, kept in a unit of its own: the data
// controls' header and the data grid's header cannot be included together.

#include <QVariant>

#include <functional>

class QWidget;
class TAA_DBLookupComboBox;
class TDataSource;

TAA_DBLookupComboBox* NewOutdoorUnitBox(QWidget* parent);
QWidget* OutdoorUnitBoxWidget(TAA_DBLookupComboBox* box);
// Lists OU_CODE of the list source; onClick runs when a unit is chosen, onClear when the box is cleared.
void BindOutdoorUnitBox(TAA_DBLookupComboBox* box, TDataSource* list, std::function<void()> onClick,
                        std::function<void()> onClear);
QVariant OutdoorUnitBoxKey(TAA_DBLookupComboBox* box);
void SetOutdoorUnitBoxKey(TAA_DBLookupComboBox* box, const QVariant& key);
void UnbindOutdoorUnitBox(TAA_DBLookupComboBox* box);
