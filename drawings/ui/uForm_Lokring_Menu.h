#pragma once
// The press-fitted connection options of the current drawing: default connector, flare
// connections, one-inch replacement and diameter unit; opens the fitting system's documents.

#include <QPointer>

#include <functional>

#include "app/ui/uForm_Ancestor.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TAA_DBCheckBox;
class TDataSource;

class TForm_Lokring_Menu : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Lokring_Menu(QWidget* parent = nullptr);
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  void FormCreate() override;
  void EnterBackward() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;

  TDataSource* DataSource_Drawing = nullptr;
  QLabel *Label_Lokring = nullptr, *Label_Instruction = nullptr, *ImageLokringNote = nullptr,
         *ImageLokringSite = nullptr, *PJHotLabel_LokringSite = nullptr, *Label_Lokring_Advantage = nullptr;
  QComboBox* ComboBox_Connector = nullptr;
  TAA_DBCheckBox *AA_DBCB_OUFlare = nullptr, *AA_DBCB_IUFlare = nullptr, *AA_DBCB_ReplaceInch = nullptr;
  QGroupBox* DBRadioGroup_Diameter_Unit = nullptr;
  QRadioButton *RadioButton_Metric = nullptr, *RadioButton_Imperial = nullptr;
  QGroupBox* AA_GroupBox_Advantage = nullptr;
  bool Entering = false;
  // The company's country code (CU_CODE of the identification data by default).
  std::function<QString()> CompanyCountryCode;
  int SelectionMode = 0;

  void GroupingScroll();
  // Opens the document of the prefix in the program's PDF folder (English when the language's is missing).
  void OpenShippedDocument(const QString& prefix);

 private:
  void reopenDrawings();
  // Next and the options follow whether the grouping has a drawing.
  void showDrawingOptions();
};

extern QPointer<TForm_Lokring_Menu> Form_Lokring_Menu;
