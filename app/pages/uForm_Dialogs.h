// The welcome page's three settings dialogs: the company (with the print background and the
// header choice), the design temperatures within the reference correction-factor ranges, and the
// language.
#pragma once

#include <QSpinBox>

#include <functional>

#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Ancestor.h"

class QCheckBox;
class QLabel;
class TAA_ButtonEx;
class TAA_DBEdit;
class TAA_DBGrid;
class TAA_DBLookupComboBox;
class TDataModule_Identification;
class TDataSource;
class TIBQuery;

class TForm_Edit_Company : public TForm_Ancestor_Modal {
 public:
  explicit TForm_Edit_Company(QWidget* parent = nullptr);
  ~TForm_Edit_Company() override;

  TDataModule_Identification* DataModule;  // private, owned by the dialog
  TDataSource* DataSource_Company;
  TAA_DBEdit* AA_DBEdit_Company;
  TAA_DBEdit* AA_DBEdit_Address;
  TAA_DBEdit* AA_DBEdit_Postal_Code;
  TAA_DBEdit* AA_DBEdit_City;
  TAA_DBLookupComboBox* AA_DBLookupComboBox_Country;
  QLabel* Image_Print_Background;
  QLabel* Label_Click_Logo;
  TAA_ButtonEx* AA_ButtonEx_Clear_Logo;
  QCheckBox* AA_CheckBox_Display_Veltora_Header_On_Print;
  QLabel* Label_Legal;

  void FormCreate() override;
  void done(int result) override;
  bool Save(bool forward) override;
  void ChooseLogoClick();
  void ClearLogoClick();
  void HeaderClick();
  // Shows the picture of CO_LOGO (the click label when there is none).
  void ShowLogo();

 private:
  int closing_ = 0;
  TFormTexts texts_{QStringLiteral("TForm_Edit_Company")};
};

// A whole-number spin edit that takes any typed number and brings it within its range when it
// is left (no beep).
class TJvSpinEdit : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

class TForm_Parameters : public TForm_Ancestor_Modal {
 public:
  explicit TForm_Parameters(QWidget* parent = nullptr);

  TJvSpinEdit* JvSpinEdit_Cooling_Indoor;
  TJvSpinEdit* JvSpinEdit_Cooling_Outdoor;
  TJvSpinEdit* JvSpinEdit_Heating_Indoor;
  TJvSpinEdit* JvSpinEdit_Heating_Outdoor;
  QLabel* Label_In_Cool;
  QLabel* Label_Out_Cool;
  QLabel* Label_In_Heat;
  QLabel* Label_Out_Heat;

  void FormCreate() override;
  void done(int result) override;
  bool Save(bool forward) override;

 private:
  // The spin edits with their PARAMETERS codes, in the order they are read and written.
  QList<QPair<QString, TJvSpinEdit*>> edits() const;
  int closing_ = 0;
  TFormTexts texts_{QStringLiteral("TForm_Parameters")};
};

class TForm_Language : public TForm_Ancestor_Modal {
 public:
  explicit TForm_Language(QWidget* parent = nullptr);
  ~TForm_Language() override;

  TIBQuery* IBQuery_Translation_Language;
  TDataSource* DataSource_Language;
  TAA_DBGrid* AA_DBGrid_IU_Selection;
  QCheckBox* AA_CheckBox_Translate_Data;

  void FormCreate() override;
  void done(int result) override;

 private:
  TFormTexts texts_{QStringLiteral("TForm_Language")};
};
