#pragma once
// The program's reference catalogue with a few controllers, units and options of the tests'
// own, and a user database holding one revision whose selection the test fills line by line;
// the selection module loads it, restricted to grouping 1, and the controls rules are installed
// on it as the controls page does.
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

#include "controls/core/uControlRules.h"
#include "platform/data/TMemTable.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/SelectionModulesFixture.h"

namespace qvtest {

class ControlRulesTest : public SelectionModulesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A room of the selection.
  void addRoom(int roomId, const QString& name);
  // A line; an empty unit code leaves the column null.
  void addLine(int lineId, int roomId, int groupId, const QString& type, const QString& category,
               const QString& unit, const QString& controller = QString(), const QVariant& group = QVariant());
  // User rows added after the selection's own.
  void addUserRows(const QStringList& rows) { m_userRows << rows; }
  // Reference rows added before the modules read the catalogue.
  QStringList referenceRows;
  // Creates the modules, loads the selection, restricts it to grouping 1 and installs the rules.
  void start();

  TMemTable* lines() const { return sel->MemT_Selection; }
  void goToLine(int lineId);
  QVariant value(int lineId, const char* field);
  QString text(int lineId, const char* field) { return value(lineId, field).toString(); }
  // Sets one column of the line as the grid does: edit, set, post.
  void edit(int lineId, const char* field, const QVariant& v);
  // The revision's control columns, in the tests' own revision row.
  void setRevision(const QString& central, const QString& gateway = QString(), const QString& timer = QString());

  CoreServicesStub services;
  std::unique_ptr<TControlRules> rules;
  // The balloons shown: column or panel anchor, text.
  QList<QPair<QString, QString>> balloons;
  std::unique_ptr<TMemTable> revision;
  QString revisionText(const char* field) const { return revision->FieldByName(QString::fromLatin1(field))->AsString(); }

 private:
  QStringList m_userRows;
};

}  // namespace qvtest
