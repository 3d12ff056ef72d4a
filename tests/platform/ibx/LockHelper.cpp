// The other workstation of the lock tests, a process of its own. Reads from standard
// input: database, user, password, row key; holds the row the way the project lock
// does (an unchanged update in a read_committed, no_rec_version, nowait transaction),
// prints "LOCKED", and ends the transaction on "COMMIT" or "ROLLBACK" ("DONE").
#include <iostream>
#include <string>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"

int main() {
  std::string database, user, password, key;
  if (!std::getline(std::cin, database) || !std::getline(std::cin, user) || !std::getline(std::cin, password) ||
      !std::getline(std::cin, key)) {
    std::cout << "ERROR input" << std::endl;
    return 2;
  }
  try {
    TIBDatabase db;
    db.SetDatabaseName(QString::fromStdString(database));
    db.Params() << "user_name=" + QString::fromStdString(user);
    if (!password.empty()) db.Params() << "password=" + QString::fromStdString(password);
    TIBTransaction tra(&db);
    tra.Params() << "read_committed" << "no_rec_version" << "nowait";
    db.SetDefaultTransaction(&tra);
    db.Open();
    TIBSQL q(&db);
    q.SetSQL("UPDATE PROJECT SET PR_LABEL = PR_LABEL WHERE PR_ID = :PR_ID");
    q.ParamByName("PR_ID").SetAsString(QString::fromStdString(key));
    q.ExecQuery();
    std::cout << "LOCKED " << q.RowsAffected() << std::endl;
    std::string command;
    std::getline(std::cin, command);
    if (command == "COMMIT")
      tra.Commit();
    else
      tra.Rollback();
    std::cout << "DONE" << std::endl;
    return 0;
  } catch (const EIBError& e) {
    std::cout << "ERROR " << e.IBErrorCode() << " " << e.Message().toStdString() << std::endl;
    return 1;
  }
}
