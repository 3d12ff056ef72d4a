// The other workstation of the project lock tests, a process of its own running the project
// data module. Reads from standard input: database, user, password; then commands, each
// answered on one line:
//   LOCK <key>   takes the project lock             -> "LOCKED" or "ERROR <code> <text>"
//   CHECK <key>  the lock test                       -> "FREE" or "HELD"
//   UNLOCK       releases the lock                   -> "UNLOCKED"
//   EXIT         ends                                -> "DONE"
#include <iostream>
#include <string>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"

int main() {
  std::string database, user, password;
  if (!std::getline(std::cin, database) || !std::getline(std::cin, user) || !std::getline(std::cin, password)) {
    std::cout << "ERROR input" << std::endl;
    return 2;
  }
  try {
    TDataModule_Main main(nullptr, false);
    DataModule_Main = &main;
    main.IBDatabase_User->SetDatabaseName(QString::fromStdString(database));
    main.IBDatabase_User->Params() << "user_name=" + QString::fromStdString(user);
    if (!password.empty()) main.IBDatabase_User->Params() << "password=" + QString::fromStdString(password);
    main.IBDatabase_User->Open();
    TDataModule_Project project(nullptr, false);
    std::cout << "READY" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
      const QString command = QString::fromStdString(line).trimmed();
      const int key = command.section(u' ', 1, 1).toInt();
      try {
        if (command.startsWith(u"LOCK")) {
          project.LockProject(key);
          std::cout << "LOCKED" << std::endl;
        } else if (command.startsWith(u"CHECK")) {
          std::cout << (project.IsProjectLocked(key, true) ? "HELD" : "FREE") << std::endl;
        } else if (command == u"UNLOCK") {
          project.UnlockProject();
          std::cout << "UNLOCKED" << std::endl;
        } else if (command == u"EXIT") {
          break;
        }
      } catch (const EIBError& e) {
        std::cout << "ERROR " << e.IBErrorCode() << " " << e.Message().simplified().toStdString() << std::endl;
      }
    }
    std::cout << "DONE" << std::endl;
    DataModule_Main = nullptr;
    return 0;
  } catch (const std::exception& e) {
    std::cout << "ERROR " << e.what() << std::endl;
    return 1;
  }
}
