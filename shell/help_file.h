// The help file qmtessaline.chm, which lies in the directory of the plug-in module, opened with
// the shell's "open" on a click of the panel's Help button.
//
// The directory is the module's full path up to and including its last separator ('\' or '/'),
// so the path is right whatever the module file is called (renamed or copied) and also when the
// module path had to be cut to fit its 1024-character buffer within the file's own name.
//
// Errors: none are reported. A module path that cannot be told, or that holds no separator,
// opens nothing (a bare "qmtessaline.chm" would be looked for in whatever the current directory
// is); a help file that is missing or that the shell cannot open is not reported either.
#pragma once

#include <cstddef>

#include "platform/module.h"
#include "platform/window.h"

constexpr const char kHelpFileName[] = "qmtessaline.chm";
// The buffer the module path is read into, as the system's call is given it.
constexpr size_t kModulePathBufferSize = 1024;

// Writes the module directory of `module_path` followed by kHelpFileName into `out` (at most
// `size` bytes, NUL included) and returns its length; 0 when the path has no separator or the
// result does not fit.
size_t help_path_from_module_path(const char* module_path, char* out, size_t size) noexcept;

// The help path of `module` (module_file_path into 1024 characters, then as above); 0 when it
// cannot be told.
size_t help_file_path(ModuleHandle module, char* out, size_t size) noexcept;

// Shell "open" of the help file beside g_module_instance with `owner` as owner window and
// SW_SHOW. Nothing is returned or reported.
void open_help_file(WindowHandle owner) noexcept;
