/*
 * Wraps dlopen, dlsym and dlclose; a name without a slash gets the program's folder put in front,
 * since dlopen searches the system's library path for a name that has none.
 */
#include "platform/core/Libraries.h"

#include <dlfcn.h>

#include "platform/core/SysUtils.h"

namespace ampwise {

HMODULE LoadLibrary(const std::string& name)
{
  if (name.empty())
    return nullptr;
  std::string path = name;
  if (name.find('/') == std::string::npos) {
    const std::string folder = ProgramDirectory();
    if (folder.empty())
      return nullptr;
    path = folder + "/" + name;
  }
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(HMODULE module, const char* name)
{
  return module && name ? dlsym(module, name) : nullptr;
}

void FreeLibrary(HMODULE module)
{
  if (module)
    dlclose(module);
}

}  // namespace ampwise
