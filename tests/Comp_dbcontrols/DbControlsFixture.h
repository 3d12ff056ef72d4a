/*
 * Gives each test two in-memory tables, countries and people, joined by a lookup field, with a
 * data source over each and a form to hold the controls. A derived fixture calls this SetUp first
 * and then adds its controls to the form, since they need the form and the source. Controls and
 * tests share the current record of people, which starts on the first row in browse state.
 */
#pragma once
// A form on the offscreen platform over in-memory tables: people with a country (a lookup
// field into a table of countries), a note, a flag and a day.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "tests/support/WindowActivation.h"

namespace dbctest {

class Form : public ::testing::Test {
 protected:
  void SetUp() override {
    countries = std::make_unique<TMemTable>();
    countries->FieldDefs().Add("CU_CODE", ftString, 10);
    countries->FieldDefs().Add("CU_NAME", ftString, 40);
    countries->FieldDefs().Add("CU_ISO", ftString, 4);
    countries->CreateTable();
    for (auto [code, name, iso] : {std::tuple{"BE", "Belgium", "BEL"}, {"FR", "France", "FRA"}, {"DE", "Germany", "DEU"}})
      AppendRow(countries.get(), {code, name, iso});
    countries->First();

    people = std::make_unique<TMemTable>();
    people->FieldDefs().Add("ID", ftInteger);
    people->FieldDefs().Add("NAME", ftString, 20, true);
    people->FieldDefs().Add("NOTE", ftMemo);
    people->FieldDefs().Add("FLAG", ftInteger);
    people->FieldDefs().Add("ACTIVE", ftBoolean);
    people->FieldDefs().Add("DAY", ftDate);
    people->FieldDefs().Add("CU_CODE", ftString, 10);
    auto* country = new TField(people.get(), "COUNTRY", ftString, 40, fkLookup);
    country->SetKeyFields("CU_CODE");
    country->SetLookupDataSet(countries.get());
    country->SetLookupKeyFields("CU_CODE");
    country->SetLookupResultField("CU_NAME");
    people->CreateTable();
    AppendRow(people.get(), {1, "Alice", "first note", 1, true, QDate(2026, 3, 4), "FR"});
    AppendRow(people.get(), {2, "Bob", QVariant(), 0, false, QVariant(), "DE"});
    // The nulls and the 7 are deliberate: FLAG is neither 0 nor 1 here and ACTIVE has no value,
    // which gives the check box tests their grey state.
    AppendRow(people.get(), {3, "Carol", "third", 7, QVariant(), QDate(1899, 12, 31), QVariant()});
    people->First();
    source = std::make_unique<TDataSource>();
    source->SetDataSet(people.get());
    countrySource = std::make_unique<TDataSource>();
    countrySource->SetDataSet(countries.get());

    form = std::make_unique<QWidget>();
    form->setObjectName("Form");
    form->resize(480, 360);
  }
  void TearDown() override {
    // The form goes first, taking its child controls with it while their sources and tables still
    // exist; countries goes last because the lookup field of people points to it.
    form.reset();
    source.reset();
    countrySource.reset();
    people.reset();
    countries.reset();
  }

  static void AppendRow(TDataSet* ds, const QVariantList& values) {
    ds->Append();
    // Values go in by position, so their order must match the field definitions; fields beyond the
    // list stay unset.
    for (int i = 0; i < values.size(); ++i) ds->Fields()[i]->SetValue(values[i]);
    ds->Post();
  }

  // Shows the form and makes it the active window, so the focus moves as it does for a user.
  void ShowForm() {
    // A failed ASSERT returns from this helper only; the calling test records the failure and runs
    // on.
    ASSERT_TRUE(qvtest::ShowActive(form.get()));
  }

  static void Click(QWidget* w, QPoint at = QPoint(-1, -1)) {
    if (at.x() < 0) at = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
  }

  TField* F(const char* name) { return people->FieldByName(name); }

  std::unique_ptr<TMemTable> countries, people;
  std::unique_ptr<TDataSource> source, countrySource;
  std::unique_ptr<QWidget> form;
};

}  // namespace dbctest
