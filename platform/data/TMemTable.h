#pragma once
// TMemTable: an in-memory dataset defined at run time, with named indexes, copying from
// another dataset and emptying.

#include "platform/data/TDataSet.h"

enum TMemTableCopyOption {
  mtcpoStructure = 0x1,   // take the source's field definitions
  mtcpoAppend = 0x2,      // keep the rows already held
  mtcpoProperties = 0x4,  // copy display properties of matching fields
  mtcpoCalculated = 0x8,  // calculated fields of the source become data fields
  mtcpoLookup = 0x10      // lookup fields of the source become data fields
};
Q_DECLARE_FLAGS(TMemTableCopyOptions, TMemTableCopyOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMemTableCopyOptions)

class TMemTable : public TDataSet {
 public:
  explicit TMemTable(QObject* owner = nullptr);

  // Makes the fields from FieldDefs (or FieldDefs from the fields) and opens the table empty.
  void CreateTable();
  // Deletes every row without events.
  void EmptyTable();
  // Copies rows (and with mtcpoStructure the structure) from the visible rows of
  // source, matching fields by name; source keeps its position.
  void LoadFromDataSet(TDataSet* source, TMemTableCopyOptions options);
  void CopyStructure(TDataSet* source);

 protected:
  void InternalOpen() override;
};
