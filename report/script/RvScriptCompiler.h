// The script source of a project item's module, the registry of script compilers that add-ons
// register, and the compile and bind steps of the project's compile pass.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Streams.h"

namespace ampwise {

class TDedaEvent;
class TRCPUModule;
class TStrings;

// A script compiler: compiles the generated source of one module in two phases.
class TScriptCompiler {
public:
  virtual ~TScriptCompiler() = default;
  // Compiles `source` as the module `moduleName` in `phase` (1, then 0) and fills `module`: its
  // name, scope, code, the scope's data size, stack size, entry position and fixups. Compile errors
  // raise EDedaCompiler.
  virtual void Compile(TStream& source, const AnsiString& moduleName, int32_t phase, TRCPUModule& module) = 0;
};

using TScriptCompilerFactory = std::function<std::unique_ptr<TScriptCompiler>()>;

// The name the compile step looks the compiler up by.
inline constexpr const char* ScriptCompilerName = "ScriptCompiler";

// Appends a compiler class to the registry (an add-on does so; the program registers none).
void RegisterScriptCompiler(const AnsiString& name, TScriptCompilerFactory factory);
// Removes the first compiler of that name (ignoring case); nothing when there is none.
void UnregisterScriptCompiler(const AnsiString& name);
// Clears `list` and adds the name of every registered compiler in registry order.
void EnumCompilers(TStrings* list);

// What a module keeps from BuildSource until it is freed: the source text, the generated events
// by name (component name "_" event property name) in generation order, the lines written so far
// and the compiler between the two phases.
struct TScriptModuleSource {
  TMemoryStream Text;
  std::vector<std::pair<AnsiString, TDedaEvent*>> EventNames;
  std::vector<TDedaEvent*> Events;
  int32_t LineCount = 0;
  std::unique_ptr<TScriptCompiler> Compiler;
};

}  // namespace ampwise
