#include "platform/data/TMemTable.h"

TMemTable::TMemTable(QObject* owner) : TDataSet(owner) {}

void TMemTable::InternalOpen() {
  // Persistent data fields define the table when no definitions were given.
  for (TField* f : Fields())
    if (f->FieldKind() == fkData && FieldDefs().IndexOf(f->FieldName()) < 0)
      FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
  if (FieldDefs().Count() == 0)
    DatabaseError(objectName().isEmpty() ? QStringLiteral("The table has no fields")
                                         : QStringLiteral("Table '%1' has no fields").arg(objectName()));
}

void TMemTable::CreateTable() {
  Close();
  Open();
}

void TMemTable::EmptyTable() {
  if (!Active()) return;
  if (IsEditMode(State())) Cancel();
  ClearRecords();
  RecordsChanged();
}

void TMemTable::CopyStructure(TDataSet* source) {
  if (!source) DatabaseError(QStringLiteral("No source dataset"));
  LoadFromDataSet(source, mtcpoStructure);
  EmptyTable();
}

void TMemTable::LoadFromDataSet(TDataSet* source, TMemTableCopyOptions options) {
  if (!source) DatabaseError(QStringLiteral("No source dataset"));
  if (source == this) DatabaseError(QStringLiteral("A table cannot be loaded from itself"));
  source->CheckActive();

  if (options.testFlag(mtcpoStructure)) {
    Close();
    FieldDefs().Clear();
    for (TField* f : source->Fields()) {
      if (f->FieldKind() == fkCalculated && !options.testFlag(mtcpoCalculated)) continue;
      if (f->FieldKind() == fkLookup && !options.testFlag(mtcpoLookup)) continue;
      // A calculated or lookup field of this table keeps its own definition.
      TField* own = FindField(f->FieldName());
      if (own && own->FieldKind() != fkData) continue;
      FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->FieldKind() == fkData && f->Required());
    }
  }
  if (!Active()) Open();
  CheckBrowseMode();

  // Source field for each definition, matched by name.
  std::vector<TField*> from, own;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TField* mine = FindField(FieldDefs()[i].Name);
    TField* src = source->FindField(FieldDefs()[i].Name);
    const bool copied = mine && mine->FieldKind() == fkData && src;
    from.push_back(copied ? src : nullptr);
    own.push_back(copied ? mine : nullptr);
    if (mine && src && options.testFlag(mtcpoProperties)) {
      mine->AssignDisplayLabel(*src);
      mine->SetDisplayFormat(src->DisplayFormat());
      mine->SetDisplayWidth(src->DisplayWidth());
      mine->SetVisible(src->Visible());
      mine->SetEditMask(src->EditMask());
    }
  }

  // Read and convert every row before touching this table's rows: a value that does not
  // fit raises while the old rows are still there.
  std::vector<QVariantList> rows;
  const TBookmark mark = source->Bookmark();
  source->DisableControls();
  try {
    source->First();
    while (!source->Eof()) {
      QVariantList values;
      values.reserve(int(from.size()));
      for (std::size_t i = 0; i < from.size(); ++i)
        values << (from[i] ? own[i]->Convert(from[i]->Value()) : QVariant());
      rows.push_back(std::move(values));
      source->Next();
    }
    if (source->BookmarkValid(mark)) source->GotoBookmark(mark);
  } catch (...) {
    try {
      if (source->BookmarkValid(mark)) source->GotoBookmark(mark);
    } catch (...) {
      // The copy's own failure is the one passed on.
    }
    source->EnableControls();
    throw;
  }
  source->EnableControls();

  if (!options.testFlag(mtcpoAppend)) ClearRecords();
  for (const QVariantList& values : rows) AddRecord(values);
  RecordsChanged();
  First();
}
