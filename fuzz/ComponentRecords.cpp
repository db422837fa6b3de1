// Fuzz target: component records. The first byte picks the reader (a record read into a page, or
// the page's own record) and whether the module factory fails; the rest is the record. Test classes
// publish every property kind and define custom, binary and "Module" entries. Bad bytes must end in
// EReadError, EDedaException, EClassNotFound or the name error; whatever loaded is written back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/ProjectFuzz.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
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
    return true;
  }();
  (void)done;
}

// Non-finite values never reach a float property.
void CheckFloats(TDedaComponent* component)
{
  if (auto* control = dynamic_cast<TDedaControl*>(component))
    if (!std::isfinite(control->GetLeft()) || !std::isfinite(control->GetTop()) ||
        !std::isfinite(control->GetWidth()) || !std::isfinite(control->GetHeight()))
      __builtin_trap();
  for (int i = 0; i < component->ChildCount(); ++i)
    CheckFloats(component->GetChild(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Prepare();
  if (size == 0)
    return 0;
  const uint8_t mode = data[0];
  TScriptedMessageBox messages;
  test::TTestModuleFactory factory;
  factory.Raise = (mode & 2) != 0;

  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  page->SetName("Page1");
  page->SetParent(&project);
  TMemoryStream stream;
  stream.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
  stream.SetPosition(0);
  try {
    TStreamHelper helper(&stream);
    TDedaReader reader(&helper);
    if (mode & 1) {
      reader.ReadProjectItem(page);
    } else {
      while (!helper.AtEnd())
        reader.ReadComponent(page, page);
    }
  } catch (const EReadError& e) {
    Verbose(e);
  } catch (const EDedaException& e) {
    Verbose(e);
  } catch (const EClassNotFound& e) {
    Verbose(e);
  } catch (const EComponentError& e) {
    Verbose(e);
  }
  if (std::getenv("FUZZ_VERBOSE"))
    std::fprintf(stderr, "%d components, %zu messages\n", page->ComponentCount(), messages.Shown().size());
  project.ResolveForwardRefs();
  CheckFloats(page);

  TMemoryStream saved;
  TStreamHelper out(&saved);
  page->SaveToHelper(&out);
  return 0;
}
