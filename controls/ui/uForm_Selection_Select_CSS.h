// The pickers of the equipment a revision shares: its central control, central-control gateway
// or optional central control, and the timer and the screen on the central control. Each shows
// one list of the selection data module on the revision's current choice; the caller reads the
// chosen row from that same list after OK (modal result 1), or takes the chosen code from the
// dialog's result 0. None of them writes to the revision.
#pragma once

#include <QPointer>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uFormTexts.h"

class TAA_DBGrid;
class TDataSource;
class TIBQuery;

// A picker over one list: a read-only grid of the list's pictures and references, one row
// chosen. The list belongs to the selection data module; the dialog only binds to it, so the
// list keeps the row the user moved to whatever the dialog's result.
class TForm_Select_Reference_List : public TForm_Ancestor_Modal {
  Q_OBJECT
 public:
  // What one picker shows: its texts' section and designed caption, its grid's and data
  // source's names, and the list's code, picture and reference fields.
  struct TListSpec {
    const char* Section;
    const char* Caption;
    const char* GridName;
    const char* SourceName;
    const char* CodeField;
    const char* PictureField;
    const char* ReferenceField;
  };

  TForm_Select_Reference_List(const TListSpec& spec, QWidget* parent);
  ~TForm_Select_Reference_List() override;

  TAA_DBGrid* Grid = nullptr;
  TDataSource* Source = nullptr;

  // The list shown (none: the list is empty).
  TIBQuery* List() const { return list_; }
  // The code of the list's current row; empty without a row.
  QString ChosenCode() const;
  bool HasRows() const;

  void FormCreate() override;
  // OK hands the chosen code back as result 0.
  void done(int result) override;

 protected:
  // Opens the list, puts it on its first row, then on the row whose code is the revision's
  // column (a revision without one, or with a code no longer listed, leaves the first row), and
  // binds it to the grid. A null list leaves the grid empty. OK is offered only with a row.
  void ShowList(TIBQuery* list, const char* revisionColumn);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TListSpec spec_;
  TFormTexts texts_;
  TIBQuery* list_ = nullptr;
  bool doubleClickOnRow_ = false;
};

// Parameter 0 is the kind: 1 central control, 2 gateway, 3 optional central control; any other
// kind shows an empty list.
class TForm_Selection_Select_CSS : public TForm_Select_Reference_List {
  Q_OBJECT
 public:
  explicit TForm_Selection_Select_CSS(QWidget* parent = nullptr);

  TAA_DBGrid* AA_DBGrid_CSS = nullptr;
  TDataSource* DataSource_Central_Station_System = nullptr;

  // The list of a kind and the revision column that holds its choice; null for another kind.
  static TIBQuery* ListOfKind(int kind);
  static const char* RevisionColumnOfKind(int kind);

  // The list is positioned at every preparation.
  void PrepareDialog() override;
};

class TForm_Selection_Select_Timer_CSS : public TForm_Select_Reference_List {
  Q_OBJECT
 public:
  explicit TForm_Selection_Select_Timer_CSS(QWidget* parent = nullptr);

  TAA_DBGrid* AA_DBGrid_Timer = nullptr;
  TDataSource* DataSource_CCS_Timer = nullptr;

  // The list is positioned once, when the dialog is created.
  void FormCreate() override;
};

class TForm_Selection_Select_Screen_CSS : public TForm_Select_Reference_List {
  Q_OBJECT
 public:
  explicit TForm_Selection_Select_Screen_CSS(QWidget* parent = nullptr);

  TAA_DBGrid* AA_DBGrid_Screen = nullptr;
  TDataSource* DataSource_CCS_Screen = nullptr;

  // The list is positioned once, when the dialog is created.
  void FormCreate() override;
};

extern QPointer<TForm_Selection_Select_CSS> Form_Selection_Select_CSS;
extern QPointer<TForm_Selection_Select_Timer_CSS> Form_Selection_Select_Timer_CSS;
extern QPointer<TForm_Selection_Select_Screen_CSS> Form_Selection_Select_Screen_CSS;
