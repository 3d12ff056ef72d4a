// Dismera: stops the Firebird server of this machine and removes it. Usage (as root):
//   dismera [SERVER_DIR]
// SERVER_DIR is the folder of a tarball installation (/opt/firebird when not given); the
// distribution's package comes first when it is installed.
#include "companions/dismera/uDismera.h"
#include "companions/uCompanion.h"

int main(int argc, char** argv) {
  return companion::Run(argc, argv, {"Dismera", false, [](const QStringList& arguments) {
                                       return dismera::Remove(arguments);
                                     }});
}
