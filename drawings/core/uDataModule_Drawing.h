#pragma once
// The DRAWING rows of the grouping that is current in the selection data module: the
// query every drawing page reads and edits, and the three operations on these rows:
// creating a drawing with its defaults, deleting one with everything that hangs off it,
// and keeping at most one drawing per grouping marked for the equipment lists.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/uDataModule_Ancestor.h"

class TField;
class TIBQuery;
class TIBUpdateSQL;

// Services of modules built elsewhere that the drawing rows call; each has a plain default.
struct TDrawingServices {
  // The current grouping's GR_ID and GR_OU_CODE: by default the current row of the
  // selection data module's IBQ_Groups (0 and empty while it is closed).
  std::function<int()> CurrentGroupId;
  std::function<QString()> CurrentOutdoorUnitCode;
  // The message dialog: an error with OK (by default written to the program log).
  std::function<void(const QString& text)> ShowError;
};
TDrawingServices& DrawingServices();

class TDatamodule_Drawing : public TDataModule_Ancestor {
 public:
  explicit TDatamodule_Drawing(QObject* owner = nullptr);
  ~TDatamodule_Drawing() override;

  // Joins start-up after the selection module; called once by start-up.
  static void Register();

  // The columns of DRAWING as the query declares them.
  static const QStringList& Columns();

  // The drawings of one grouping (parameters GR_ID and DR_TYPE), ordered by DR_ID.
  TIBQuery* IBQ_Drawing;
  TIBUpdateSQL* IBUSQL_Drawing;
  // Draws from DRAWING_ID.
  qint64 IBGen_Drawing() const;

  // Opens IBQ_Drawing on the grouping's drawings of the type.
  void OpenDrawings(int groupId, int drawingType = 1);

  // Appends, stores and leaves current a new drawing of the current grouping. A failure
  // rolls the user transaction back (retaining) and shows "_MsgErr1003".
  void NewDrawing(int drawingType, int useHeaders);
  // Deletes the current drawing with its switch settings, press-fitted piece list and
  // items, all in one transaction: a failed step rolls all of it back and shows
  // "_MsgErr1004".
  void DeleteDrawing();
  // Change handler of DR_QUANTITATIVE: a drawing marked for the equipment lists clears the
  // mark on the grouping's other drawings (in the user transaction, committed by the page).
  void IBQ_DrawingDR_QUANTITATIVEChange(TField* field);

 private:
  std::unique_ptr<TIBUpdateSQL> update_;
  bool quantitativeGuard_ = false;
};

extern TDatamodule_Drawing* Datamodule_Drawing;
