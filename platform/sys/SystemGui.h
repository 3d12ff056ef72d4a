#pragma once
// The desktop services' opener for programs that run a QGuiApplication.

namespace sys {

// Makes ShellOpen use QDesktopServices (the desktop's default program for the file type).
void UseDesktopServices();

}  // namespace sys
