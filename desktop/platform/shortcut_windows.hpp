#pragma once

// What only the Windows shortcut has (shortcut_windows.cpp).

#include <filesystem>

namespace zantrel {

// Windows PowerShell in the system folder (GetSystemDirectoryW, then
// WindowsPowerShell\v1.0\powershell.exe).
std::filesystem::path powershell_program();

}  // namespace zantrel
