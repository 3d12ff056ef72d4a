// A translation of the reference database in a process of its own, which stops part-way
// (after the given number of message-loop turns) and waits there to be killed. Arguments:
// database, language, turns. Prints "STOPPED" when it waits, "DONE <result>" if it ends.
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <iostream>

#include "app/uDataModule_Main.h"
#include "app/uTranslation.h"
#include "platform/ibx/IBDatabase.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 4) {
    std::cout << "usage: database language turns" << std::endl;
    return 2;
  }
  TDataModule_Main dm(nullptr, false);
  DataModule_Main = &dm;
  dm.IBDatabase_Reference->SetDatabaseName(args[1]);
  dm.IBDatabase_Reference->Params() = QStringList{"user_name=sysdba"};
  dm.IBDatabase_Reference->Open();
  const int turns = args[3].toInt();
  int turn = 0;
  QTimer stop;
  stop.callOnTimeout([&] {
    if (++turn < turns) return;
    std::cout << "STOPPED" << std::endl;
    for (;;) QThread::sleep(1);
  });
  stop.start(0);
  const int result = TranslateReferenceDatabase(args[2]);
  std::cout << "DONE " << result << std::endl;
  return 0;
}
