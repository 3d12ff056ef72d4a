/*
 * Builds small in-memory tables and reads them back for the dataset tests. MakeTable defines the
 * columns, creates the table and posts one record per row; Fruits calls it with fixed rows whose
 * names, prices and groups differ enough to tell filters and orders apart. Ids turns the rows a
 * dataset currently shows into a list that a test can compare. EventLog hooks a dataset's events
 * and gathers their names until Take empties it.
 */
#pragma once
// Small tables for the dataset tests.

#include <QStringList>

#include <memory>

#include "platform/data/TMemTable.h"

#include "tests/support/QtPrinters.h"

namespace datatest {

struct Row {
  int id;
  const char* name;
  double price;
  int group;
};

// ID, NAME (string 20), PRICE, GRP filled with rows, opened, on the first row.
inline std::unique_ptr<TMemTable> MakeTable(std::initializer_list<Row> rows) {
  auto t = std::make_unique<TMemTable>();
  t->FieldDefs().Add("ID", ftInteger, 0, true);
  t->FieldDefs().Add("NAME", ftString, 20);
  t->FieldDefs().Add("PRICE", ftFloat);
  t->FieldDefs().Add("GRP", ftInteger);
  t->CreateTable();
  for (const Row& r : rows) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(r.id);
    // A null name leaves NAME unassigned, so the record has a null there.
    if (r.name) t->FieldByName("NAME")->SetAsString(QString::fromUtf8(r.name));
    t->FieldByName("PRICE")->SetAsFloat(r.price);
    t->FieldByName("GRP")->SetAsInteger(r.group);
    t->Post();
  }
  // The loop leaves the cursor on the last record posted.
  t->First();
  return t;
}

inline std::unique_ptr<TMemTable> Fruits() {
  return MakeTable({{1, "apple", 1.5, 1},
                    {2, "Banana", 0.5, 1},
                    {3, "cherry", 4.0, 2},
                    {4, "apricot", 2.0, 2},
                    {5, "blueberry", 3.0, 3}});
}

// The IDs of the visible rows, walking from the first.
inline QList<int> Ids(TDataSet& t) {
  QList<int> ids;
  t.First();
  while (!t.Eof()) {
    ids << t.FieldByName("ID")->AsInteger();
    t.Next();
  }
  return ids;
}

// Records the names of the events a dataset fires.
struct EventLog {
  QStringList events;
  void Attach(TDataSet& t) {
    // Each handler holds a pointer to this log, so the log must stay in place and outlive any
    // event the dataset fires.
    auto add = [this](const char* name) { return [this, name](TDataSet*) { events << QString::fromLatin1(name); }; };
    t.BeforeInsert = add("BeforeInsert");
    t.AfterInsert = add("AfterInsert");
    t.BeforeEdit = add("BeforeEdit");
    t.AfterEdit = add("AfterEdit");
    t.BeforePost = add("BeforePost");
    t.AfterPost = add("AfterPost");
    t.BeforeCancel = add("BeforeCancel");
    t.AfterCancel = add("AfterCancel");
    t.BeforeDelete = add("BeforeDelete");
    t.AfterDelete = add("AfterDelete");
    t.BeforeScroll = add("BeforeScroll");
    t.AfterScroll = add("AfterScroll");
    t.OnNewRecord = add("OnNewRecord");
    t.BeforeOpen = add("BeforeOpen");
    t.AfterOpen = add("AfterOpen");
    t.BeforeClose = add("BeforeClose");
    t.AfterClose = add("AfterClose");
  }
  // Clearing after the join means each call returns just the events since the previous one, in
  // firing order.
  QString Take() {
    const QString s = events.join(QLatin1Char(','));
    events.clear();
    return s;
  }
};

}  // namespace datatest
