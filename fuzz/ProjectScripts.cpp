// Fuzz target: project files read with the script run time the program installs, so that the
// file's shared modules and item modules are real compiled modules importing one another (a file
// may name a module twice, replacing one that another imports). What loaded is prepared for a run,
// written as every report's execution copy and saved; the saved bytes load again. Bad bytes must
// end in an Exception, never in a read of freed memory or outside a buffer. The byte-for-byte
// round trip of the format is ProjectFile's.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ProjectFuzz.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"
#include "report/script/RvScriptModule.h"

using namespace ampwise;
using ampwise::fuzz::Verbose;

namespace {

void Prepare()
{
  static const bool done = [] {
    fuzz::RegisterProjectClasses();
    fuzz::UseEmptyProgramFolder("ampwise-fuzz-project-scripts-empty");
    InitScriptRuntime();
    return true;
  }();
  (void)done;
}

void Load(TDedaProjectManager& project, const void* data, size_t size)
{
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  try {
    project.LoadFromStream(stream);
  } catch (const Exception& e) {
    Verbose(e);
  }
  project.ResolveForwardRefs();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Prepare();
  TScriptedMessageBox messages;
  std::string saved;
  {
    TDedaProjectManager project(nullptr);
    Load(project, data, size);
    project.InitModuleData();
    for (TDedaReport* report : project.Reports()) {
      TMemoryStream copy;
      project.WriteExecutionCopy(report, copy);
    }
    TMemoryStream stream;
    project.SaveToStream(stream);
    saved = std::string(stream.Bytes());
  }
  TDedaProjectManager again(nullptr);
  Load(again, saved.data(), saved.size());
  TMemoryStream stream;
  again.SaveToStream(stream);
  return 0;
}
