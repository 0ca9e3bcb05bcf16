// Pointing a loaded module's import of one function at another: how the host shows a module's
// dialogs in its own window and records what the module asks the shell to open, without the
// module knowing.
#pragma once

#include <windows.h>

// Points the module's import-table entry of `function` from `dll` (matched ignoring case) at
// `replacement`; the entry's previous target goes to *original when `original` is not null.
// False when the module does not import the function by name, or the entry cannot be written.
bool patch_import(HMODULE module, const char* dll, const char* function, void* replacement,
                  void** original);
