// Shared libraries loaded at run time: a bare name is looked for beside the program only, never in
// the current folder or the system's library path, so a sheet's folder cannot supply code.
#pragma once

#include <string>

namespace ampwise {

using HMODULE = void*;

// The library `name` (a bare name beside the program, a name with a "/" as given), loaded with all
// its symbols bound at once and kept private; nullptr when it cannot be loaded.
HMODULE LoadLibrary(const std::string& name);
// The address of the symbol `name`, nullptr when the library has none.
void* GetProcAddress(HMODULE module, const char* name);
// Unloads the library; nothing for nullptr.
void FreeLibrary(HMODULE module);

}  // namespace ampwise
