#pragma once
// The first step of the selection: which product lines the revision's selection uses, how the
// Tessaly lines are chosen (by load or by reference), the correction factors and the fan speed;
// and the two sub-dialogs that choose the variants of the two-variant product lines.

#include <QPointer>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uFormTexts.h"

class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;
class TAA_DBCheckBox;
class TDataSource;

// A product line's check box and its clickable logo.
struct TProductLineControls {
  int Bits = 0;                // the bits the line stands for (2|1024, 4|128 or one bit)
  QStringList Codes;           // TECHNO_CAT_DOCUMENT codes that make it offered; empty: always
  QCheckBox* CheckBox = nullptr;
  QLabel* Logo = nullptr;
};

class TForm_Selection_Type : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Selection_Type(QWidget* parent = nullptr);
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  QLabel* Label_Technologies = nullptr;
  QLabel* Label_Selection_Type = nullptr;
  // Shown while no language is chosen: the product lines offered follow the language's market.
  QLabel* Label_No_Language = nullptr;
  QCheckBox* AA_CheckBox_TessalySelection = nullptr;
  QCheckBox* AA_CheckBox_SolvaneSelection = nullptr;
  QCheckBox* AA_CheckBox_KELDASelection = nullptr;
  QCheckBox* AA_CheckBox_QJSelection = nullptr;
  QCheckBox* AA_CheckBox_DAVRELSelection = nullptr;
  QCheckBox* AA_CheckBox_BRAVENTOLSelection = nullptr;
  QCheckBox* AA_CheckBox_MULTISelection = nullptr;
  QCheckBox* AA_CheckBox_KORVALENTISSelection = nullptr;
  QCheckBox* AA_CheckBox_BRAVENTOLSSelection = nullptr;
  QRadioButton* AA_RadioButton_By_Load = nullptr;
  QRadioButton* AA_RadioButton_By_Reference = nullptr;
  QFrame* Panel_Sensible = nullptr;
  QRadioButton* AA_RadioButton_Fan_High = nullptr;
  QRadioButton* AA_RadioButton_Fan_Medium = nullptr;
  QRadioButton* AA_RadioButton_Fan_Low = nullptr;
  TAA_DBCheckBox* AA_CheckBox_Sensible = nullptr;
  TAA_DBCheckBox* AA_CheckBox_Temperature = nullptr;
  TAA_DBCheckBox* AA_CheckBox_LengthAndHeight = nullptr;
  TAA_DBCheckBox* AA_CheckBox_Defrosting = nullptr;
  QFrame* Panel_Temperature = nullptr;
  QLabel* Label_Temperatures = nullptr;
  QLabel* DBText_Revision = nullptr;
  QFrame* Panel_Length_And_Height_Checked = nullptr;
  QFrame* Panel_Length_And_Height_UnCkeched = nullptr;
  QLabel* Label_Max_Len = nullptr;
  QLabel* Label_Max_Height = nullptr;
  TDataSource* DataSource_Selection = nullptr;

  // The variants chosen in the sub-dialogs.
  bool KeldaCombination = false, KeldaVrf = false, WmbCombination = false, WmbVrf = false;
  bool LoadingPage = false;

  const std::vector<TProductLineControls>& ProductLines() const { return lines_; }
  void FormCreate() override;
  void EnterPage() override;
  bool Save(bool forward) override;
  bool Leave(bool forward) override;
  void NextClick(QObject* sender) override;

  void RefreshPage();
  void UpdateLogos();
  // SE_SELECTION_TCS from the boxes and the variants; hidden lines keep their stored bits.
  int SelectedBits() const;
  // The line's box was clicked (or its logo).
  void ProductLineClick(const TProductLineControls& line);
  void ModeClick(QRadioButton* clicked);
  void SensibleClick();
  void LengthAndHeightClick();

 private:
  bool offered(const TProductLineControls& line) const;
  int storedBits_ = 0;
  // The mode the lines are in: a click on the button of this mode changes nothing.
  int linesMode_ = 0;
  // Set while a declined sensible change puts the box back, which clicks it again.
  bool revertingSensible_ = false;
  std::vector<TProductLineControls> lines_;
  TFormTexts texts_{QStringLiteral("TForm_Selection_Type")};
};
extern QPointer<TForm_Selection_Type> Form_Selection_Type;

// The variant sub-dialog of a two-variant product line: a fixed combination option that shows the
// stored state and a VRF option the user toggles. The modal result is 100 + the bits chosen;
// below 100 is a cancel.
class TForm_Selection_Type_Variant : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  TForm_Selection_Type_Variant(QWidget* parent, int combinationBit, int vrfBit, const QString& vrfLabel);
  int CombinationBit, VrfBit;
  int StoredBits = 0;  // the revision's SE_SELECTION_TCS
  QCheckBox* CombinationBox = nullptr;
  QCheckBox* VrfBox = nullptr;
  QLabel* CombinationLogo = nullptr;
  QLabel* VrfLogo = nullptr;
  QLabel* Label_HP = nullptr;
  QLabel* Label_HP_VRF = nullptr;
  void PrepareDialog() override;
  void done(int result) override;
};

class TForm_Selection_Type_KELDA : public TForm_Selection_Type_Variant {
  Q_OBJECT
 public:
  explicit TForm_Selection_Type_KELDA(QWidget* parent = nullptr);
  QLabel* Label_Micro = nullptr;
};
class TForm_Selection_Type_Centrifuge : public TForm_Selection_Type_Variant {
  Q_OBJECT
 public:
  explicit TForm_Selection_Type_Centrifuge(QWidget* parent = nullptr);
};
extern QPointer<TForm_Selection_Type_KELDA> Form_Selection_Type_KELDA;
extern QPointer<TForm_Selection_Type_Centrifuge> Form_Selection_Type_Centrifuge;

// Product-line logos: the line's coloured picture, or its greyed one.
QPixmap ProductLineLogo(int bit, bool coloured, QSize size = QSize(110, 44));
// The texts the pages show: the translated key, else the built-in text.
QString SelText(const char* key, const char* fallback);
