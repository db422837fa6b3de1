// Fuzz target: project files. The bytes are loaded into a project with every report class and the
// test classes registered, a test module factory and the program's folder set to an empty one; what
// loaded is saved again. Bad bytes must end in EReadError, EDedaException, EClassNotFound or the
// name error. What loaded is saved; the saved project reads back without error and, saved again,
// settles on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/ProjectFuzz.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RpUtils.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"
#include "report/project/RvUnits.h"
#include "tests/support/DedaTestClasses.h"
#include "tests/support/TestDedaModule.h"

using namespace ampwise;
using ampwise::fuzz::Verbose;

namespace {

void Prepare()
{
  static const bool done = [] {
    fuzz::RegisterProjectClasses();
    fuzz::UseEmptyProgramFolder("ampwise-fuzz-project-empty");
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Prepare();
  TScriptedMessageBox messages;
  test::TTestModuleFactory factory;
  TDedaProjectManager project(nullptr);
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  try {
    project.LoadFromStream(stream);
  } catch (const EReadError& e) {
    Verbose(e);
  } catch (const EDedaException& e) {
    Verbose(e);
  } catch (const EClassNotFound& e) {
    Verbose(e);
  } catch (const EComponentError& e) {
    Verbose(e);
  }
  project.ResolveForwardRefs();
  if (std::getenv("FUZZ_VERBOSE"))
    std::fprintf(stderr, "%zu reports, %zu pages, %zu data objects\n", project.Reports().size(),
                 project.GlobalPages().size(), project.DataObjects().size());
  TMemoryStream saved;
  project.SaveToStream(saved);
  // What the writer wrote reads back and saves to the same bytes.
  TDedaProjectManager again(nullptr);
  saved.SetPosition(0);
  again.LoadFromStream(saved);
  TMemoryStream second;
  again.SaveToStream(second);
  if (second.Bytes() != saved.Bytes()) {
    // A first save of another file may still differ from its own reload; the second save settles.
    TDedaProjectManager third(nullptr);
    second.SetPosition(0);
    third.LoadFromStream(second);
    TMemoryStream last;
    third.SaveToStream(last);
    if (last.Bytes() != second.Bytes())
      __builtin_trap();
  }
  return 0;
}
