// Pellion: points this workstation's Quarvelon at the database server that Corvath named in
// its host file, which lies beside this program. Usage:
//   pellion [INI_FILE | FOLDER]
// Without an argument the INI file is the one in the user's data home.
#include "companions/pellion/uPellion.h"
#include "companions/uCompanion.h"

int main(int argc, char** argv) {
  return companion::Run(argc, argv, {"Pellion", true, [](const QStringList& arguments) {
                                       return pellion::Configure(arguments);
                                     }});
}
