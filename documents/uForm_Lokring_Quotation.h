#pragma once
// The connection-piece equipment list step: the press-fitted pieces of the revision's
// quantitative drawings counted into ten sections, shown as a report in a viewer, printed and
// exported as text. The equipment list page asks it whether the revision has any such piece.

#include <QPointer>

#include <functional>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uViewerPage.h"

class TAA_ButtonEx;
class TLokringList;
class TLokringReport;
class TppJITPipeline;
class TppMemo;
class TppReport;
class TppViewer;

class TForm_Lokring_Quotation : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Lokring_Quotation(QWidget* parent = nullptr);
  ~TForm_Lokring_Quotation() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TppViewer* ppViewer_Quantitative = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Previous_Page = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Next_Page = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Print_Equipment_List = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Export_Equipment_List = nullptr;
  // The report the page shows (its parts named below as well).
  TLokringReport* Report = nullptr;
  TppReport* ppReport_Main = nullptr;
  TppMemo* ppMemoInsert = nullptr;
  TLokringList* List = nullptr;
  QList<TppJITPipeline*> Pipelines;  // one per section, in section order

  // Opens the exported file (its folder first); tests replace it.
  std::function<void(const QString& file)> OpenExportedFile;

  void FormCreate() override;
  void FormResize() override;
  void EnterPage() override;
  void NextClick(QObject* sender) override;

  // Builds the list of the current revision (filled or only asked) and marks its step visited
  // when there is something to list; true then.
  bool BuildLokringList(bool fill);
  void RefreshPage();
  void AA_ButtonEx_Print_Equipment_ListClick();
  void AA_ButtonEx_Export_Equipment_ListClick();

 private:
  TViewerPageButtons viewerButtons() const;
};

extern QPointer<TForm_Lokring_Quotation> Form_Lokring_Quotation;

// Whether the current revision has press-fitted connection pieces to list (the page's own list
// emptied, its step marked visited or not), also before the page was made.
bool RevisionHasConnectionPieces();
// Builds a connection-piece list of the current revision (filled or only asked) and marks the
// list's step visited when there is something to list; true then.
bool BuildConnectionPieceList(TLokringList* list, bool fill);
