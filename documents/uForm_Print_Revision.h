#pragma once
// The revision book dialog: the documents to put in the book (two document models, each box on
// its own, all or none), the first page number, and PRINT, which makes the book and leaves the
// dialog open; CLOSE closes it. The run's progress window names the document being made.

#include <QPointer>

#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Ancestor.h"
#include "documents/uRevisionBook.h"

class QLabel;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class TAA_CheckBox;
class TAA_RadioButton;

class TForm_Print_Revision : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  explicit TForm_Print_Revision(QWidget* parent = nullptr);
  ~TForm_Print_Revision() override;

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  TAA_RadioButton* AA_RadioButton_Project = nullptr;
  TAA_RadioButton* AA_RadioButton_Commission = nullptr;
  TAA_CheckBox* AA_CheckBox_Cover = nullptr;
  TAA_CheckBox* AA_CheckBox_Contents = nullptr;
  TAA_CheckBox* AA_CheckBox_Selection = nullptr;
  TAA_CheckBox* AA_CheckBox_Piping_Drawing = nullptr;
  TAA_CheckBox* AA_CheckBox_Regulation_Drawing = nullptr;
  TAA_CheckBox* AA_CheckBox_Power_Supply = nullptr;
  TAA_CheckBox* AA_CheckBox_Switches = nullptr;
  TAA_CheckBox* AA_CheckBox_Equipment_List = nullptr;
  TAA_CheckBox* AA_CheckBox_Product_Description = nullptr;
  TAA_CheckBox* AA_CheckBox_Appendix = nullptr;
  TAA_CheckBox* AA_CheckBox_Technical_Data = nullptr;
  TAA_CheckBox* AA_CheckBox_Check_List = nullptr;
  TAA_CheckBox* AA_CheckBox_Commissioning_Report = nullptr;
  TAA_CheckBox* AA_CheckBox_Export = nullptr;
  QPushButton* Button_Select_All = nullptr;
  QPushButton* Button_Select_None = nullptr;
  QSpinBox* JvSpinEdit_PageStart = nullptr;
  QLabel* Label_PageStart = nullptr;
  QLabel* Label_ExportDir = nullptr;
  QLabel* Label_Technical_Data = nullptr;
  QLabel* PJHotLabel_TOVRANE = nullptr;
  QProgressDialog* JvProgressDialog_Print = nullptr;

  // The revision has connection-piece recaps (read once, when the dialog is made).
  bool HasConnectionRecaps = false;
  // The book of the last run (its producers may be replaced before PRINT).
  TRevisionBook Book;
  // The file the last run made; empty when it made none.
  QString LastBook;

  void FormCreate() override;
  void AA_Button_OKClick(QObject* sender) override;
  void AA_RadioButton_ProjectClick();
  void AA_RadioButton_CommissionClick();
  void AA_CheckBox_AppendixClick();
  // Ticks or unticks every box of the dialog but the printer manager's, hidden ones included.
  void SetAllChecks(bool checked);
  // The choices as the run takes them.
  TBookOptions Options() const;
  // Runs the book with the dialog disabled and the hourglass on; false when it failed. The
  // system's request to end stops it at its next step, and closes the program once it has ended.
  bool PrintRevisionBook();
  bool Printing() const { return printing_; }
  // Closed while a book is made (the system ends the program, the connection was lost): the
  // book stops, and the dialog closes once the run has left it.
  void done(int result) override;

 private:
  TFormTexts texts_{QStringLiteral("TForm_Print_Revision")};
  bool printing_ = false;
  int closeAfterRun_ = -1;  // the result of a close asked for while printing
  // The document boxes in their order on the dialog.
  QList<TAA_CheckBox*> documentBoxes() const;
  void layoutControls();
};

extern QPointer<TForm_Print_Revision> Form_Print_Revision;
