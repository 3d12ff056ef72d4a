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
  if (!options.testFlag(mtcpoAppend)) EmptyTable();
  else CheckBrowseMode();

  // Source field for each definition, matched by name.
  std::vector<TField*> from;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TField* own = FindField(FieldDefs()[i].Name);
    TField* src = source->FindField(FieldDefs()[i].Name);
    from.push_back(own && own->FieldKind() == fkData ? src : nullptr);
    if (own && src && options.testFlag(mtcpoProperties)) {
      own->SetDisplayLabel(src->DisplayLabel());
      own->SetDisplayFormat(src->DisplayFormat());
      own->SetDisplayWidth(src->DisplayWidth());
      own->SetVisible(src->Visible());
      own->SetEditMask(src->EditMask());
    }
  }

  const TBookmark mark = source->Bookmark();
  source->DisableControls();
  try {
    source->First();
    while (!source->Eof()) {
      QVariantList values;
      values.reserve(int(from.size()));
      for (TField* src : from) values << (src ? src->Value() : QVariant());
      AddRecord(values);
      source->Next();
    }
    if (source->BookmarkValid(mark)) source->GotoBookmark(mark);
  } catch (...) {
    source->EnableControls();
    RecordsChanged();
    throw;
  }
  source->EnableControls();
  RecordsChanged();
  First();
}
