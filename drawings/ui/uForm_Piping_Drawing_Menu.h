#pragma once
// The first page of the piping drawing section: the groupings of the revision and the drawings
// of the current one, creating and deleting drawings, their name, equipment-list mark, connection
// kind and creation options, the piping limits written on save; and the dialog that picks an
// existing drawing of the project as the model of a new one.

#include <QPixmap>
#include <QPointer>

#include "app/ui/uForm_Ancestor.h"
#include "drawings/ui/uPipingDrawingRules.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TAA_ButtonEx;
class TAA_DBCheckBox;
class TAA_DBEdit;
class TAA_DBGrid;
class TDataSet;
class TDataSource;
class TDrawingObject;
class TIBQuery;

// Paints a drawing's cell sheet into a bitmap fitting the size, on the colour.
QPixmap RenderDrawingPreview(TDrawingObject* drawing, int drawingId, const QSize& size, const QColor& background);

class TForm_Piping_Drawing_Menu : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Piping_Drawing_Menu(QWidget* parent = nullptr);
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  void FormCreate() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;
  void FormResize() override;

  // "Export to CAD File": the CAD export dialog over the menu (PipingDrawingServices().ShowCadExport).
  void ExportCadClick();

  TAA_DBGrid *AA_DBGrid_Grouping = nullptr, *AA_DBGrid_Drawing_Revision_Number = nullptr;
  TDataSource *DataSource_Grouping = nullptr, *DataSource_Drawing = nullptr;
  TAA_ButtonEx *AA_ButtonEx_New_Drawing = nullptr, *AA_ButtonEx_Delete_Drawing = nullptr,
               *AA_ButtonEx_Export_CAD = nullptr, *AA_ButtonEx_Back1 = nullptr, *AA_ButtonEx_Back2 = nullptr,
               *AA_ButtonEx_Select_Import_Drawing = nullptr;
  QFrame *PnlProperties = nullptr, *Panel_New_Drawing_Revision_Number = nullptr, *Panel_Creation_options = nullptr,
         *Panel_Creation_Options_Main = nullptr, *Panel_Create_Multi_Branch_Drawing = nullptr,
         *Panel_Create_From_Drawing = nullptr;
  TAA_DBEdit* DBEdit_Drawing_Name = nullptr;
  TAA_DBCheckBox *DBCheckBox_Quantitative = nullptr, *DBCheckBox_Use_Header = nullptr;
  QRadioButton *RadioButton_Multikit = nullptr, *RadioButton_Lokring = nullptr;
  QLabel *Image_Multikit = nullptr, *Image_Lokring = nullptr, *Image_Vulkan = nullptr;
  QRadioButton *RadioButton_Auto = nullptr, *RadioButton_From_Drawing = nullptr, *RadioButton_Multi_Branch = nullptr;
  QRadioButton* rdgrpBranch[3] = {nullptr, nullptr, nullptr};
  QLabel *Label_Import_Drawing_Reference = nullptr, *Image_Drawing = nullptr, *Label_Warn_NoLengthAndHeight = nullptr;

  // Page state.
  int NonHeatExchangerUnits = 0;
  int ModelDrawingId = 0;
  QString ModelDrawingText;
  QPixmap ModelDrawingPicture;
  bool Entering = false, OptionClicking = false, Deleting = false;
  // Set while a drawing is created: a creation that failed is not tried again by the refresh
  // that follows it.
  bool Creating = false;
  // The technology bit of the grouping's lines (the current line of the selection).
  int LinesBit() const;
  // Its technology category code (empty without a current line).
  static QString LinesTechnologyCode();
  // TC_MAX_NB_BRANCH of the lines' product line (0 when unknown).
  int LineMainBranches() const;

  // The chosen model drawing is forgotten: its key, text and picture.
  void ForgetModelDrawing();
  // Whether a copy of the drawing stays within the junctions of the current grouping's line.
  bool ModelFitsLine(int drawingId) const;
  void GroupingScroll();
  void RefreshDrawings();
  void DrawingScroll();
  void UpdateDrawingOptions();
  void NewDrawingClick();
  void DeleteDrawingClick();
  void MultiBranchClick();
  void FromDrawingClick();
  void SelectImportDrawingClick();
  void BackClick();
  void ConnectionKindChanged(bool lokring);
  // Opens the import dialog; true on OK with its choice taken over.
  bool OpenImportDialog();
  // The creation option code of the chosen option; empty when none.
  std::optional<int> CreationOption() const;
  // Waits the time with the message loop running.
  static void Wait(int ms);

 private:
  void setOptionsPanel(bool enabled);
  void showPanel(QFrame* panel);
  void recordStep(bool force);
};

// Picks a drawing of the project (other than the one being created, with items, of a grouping
// with an outdoor unit) with a preview.
class TForm_Import_Drawing : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  explicit TForm_Import_Drawing(QWidget* parent = nullptr);
  void FormCreate() override;
  void PrepareDialog() override;
  void AA_Button_OKClick(QObject* sender) override;
  void AA_Button_CancelClick(QObject* sender) override;
  bool Leave(bool forward) override;

  TIBQuery* IBQ_Project_Drawings = nullptr;
  QTreeWidget* TreeView_Drawing = nullptr;
  QLabel *Image_Drawing = nullptr, *Label_Preview = nullptr, *Label_DrawingName = nullptr;
  QTimer* Timer_SetFocus = nullptr;
  TDrawingObject* Preview = nullptr;
  // Results.
  int DrawingId = 0;
  QString DrawingText;
  QPixmap Picture;
  QSize ResultSize{300, 220};
  bool Busy = false;

  // The junctions the new drawing may hold (the line's main branches less one); a negative
  // number lists every drawing.
  int MaxJunctions = -1;

  void CursorChange(QTreeWidgetItem* item);
  // Fills the tree from the project's drawings (other than excludedDrawing, and other than those
  // whose copy would hold more than MaxJunctions junctions: the piping page would refuse it);
  // the node of selectId is remembered.
  void FillTree(int projectId, int excludedDrawing, int selectId);
  // The junctions of a copy of the drawing: its headers, change-over boxes and planned units
  // become placeholders and what hangs below them is not copied.
  static int CopiedJunctions(int drawingId);

 private:
  QTreeWidgetItem* remembered_ = nullptr;
};

extern QPointer<TForm_Piping_Drawing_Menu> Form_Piping_Drawing_Menu;
extern QPointer<TForm_Import_Drawing> Form_Import_Drawing;
