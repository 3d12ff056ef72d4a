#pragma once
// The CAD export dialog: the products of the drawing's grouping with their quantities, editable,
// and the export of their block files into the grouping's folder.

#include <QPointer>
#include <QTimer>

#include <memory>

#include "app/ui/uForm_Ancestor.h"
#include "app/uCommonRoutines.h"
#include "drawings/core/uCAD_Export.h"

class QLabel;
class QProgressBar;
class TAA_DBGrid;
class TDataSource;
class TMemTable;

class TForm_CAD_Export : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  explicit TForm_CAD_Export(QWidget* parent = nullptr);
  ~TForm_CAD_Export() override;

  TMemTable* kbmMemTable_OU = nullptr;
  TMemTable* kbmMemTable_IU = nullptr;
  TMemTable* kbmMemTable_CH = nullptr;
  TMemTable* kbmMemTable_DK = nullptr;
  TAA_DBGrid* AA_DBGrid_OU = nullptr;
  TAA_DBGrid* AA_DBGrid_IU = nullptr;
  TAA_DBGrid* AA_DBGrid_CH = nullptr;
  TAA_DBGrid* AA_DBGrid_DK = nullptr;
  TAA_ButtonEx* AA_Button_Reset_Selection = nullptr;
  TAA_ButtonEx* AA_Button_Save_To_File = nullptr;
  QLabel* Label_Export = nullptr;
  QProgressBar* ProgressBar_Export = nullptr;
  QString CADDir;
  bool Cancelled = false;
  TCadExportResult LastResult;
  // Where the export goes (default: the current grouping's folder); tests replace it.
  std::function<TCadExportOptions(const QString& cadDir)> OptionsFor;
  // Opens the export folder, then the list (default: their default programs).
  std::function<void(const QString& listFile)> OpenListFile = [](const QString& f) { OpenDocument(f, true); };
  // The drawing whose grouping is counted (default: the drawing list's current row).
  int DrawingId = -1;

  void FormCreate() override;
  void PrepareDialog() override;
  void FormResize() override;
  void FillQuantities();
  // Once the dialog shows: each list on its quantity column, the outdoor units' list focused.
  QTimer Timer_SetFocus;
  void Timer_SetFocusTimer();
  void AA_Button_Reset_SelectionClick();
  void AA_Button_Save_To_FileClick();
  // The four tables' products with a quantity, in the export's order.
  QList<QList<TCadProduct>> Products() const;

 private:
  void loadTable(TMemTable* table, TMemTable* source, const char* code, const char* reference, const char* state);
  void fitReferenceColumns();
  std::vector<std::unique_ptr<TDataSource>> sources_;
};

extern QPointer<TForm_CAD_Export> Form_CAD_Export;
