/*
 * Builds a white read-only edit for one field, places it on a card and inserts it into the record
 * grid, which must already exist.
 */
#include "selection_ui/uSelectionCardEdit.h"

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"

namespace selui {

QLineEdit* MakeCardEdit(TDbHdrCtrlGrid* grid, QWidget* parent, const char* name, const char* field, const QRect& place) {
  auto* edit = new TAA_DBEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(place);
  edit->SetDataField(QString::fromLatin1(field));
  edit->SetReadOnly(true);
  SetControlColor(edit, Qt::white);
  grid->InsertControl(edit);
  return edit;
}

}  // namespace selui
