#pragma once
// The user's data home of the system: the databases, the program's Firebird root and the
// workstation's INI file live there.

#include <QString>

namespace sys {

// QUARVELON_HOME, else $XDG_DATA_HOME/Quarvelon, else ~/.local/share/Quarvelon (absolute).
QString DataHome();

}  // namespace sys
