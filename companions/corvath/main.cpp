// Corvath: registers the system's two databases with the Firebird server of this machine and
// writes the server's host name for the workstations. Usage:
//   corvath INSTALL_DIR [SERVER_DIR]
// INSTALL_DIR is the installation's data folder (Data/ holds the databases, firebird/ the
// program's own Firebird root, Inst/ receives the host file); SERVER_DIR is the server's
// configuration folder, else $FIREBIRD, else the distribution's or the tarball's.
#include "companions/corvath/uCorvath.h"
#include "companions/uCompanion.h"

int main(int argc, char** argv) {
  return companion::Run(argc, argv, {"Corvath", true, [](const QStringList& arguments) {
                                       return corvath::Configure(arguments);
                                     }});
}
