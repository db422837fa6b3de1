// Fuzz target: editing scripts on small documents. The first byte picks one of six documents
// (tables with joined cells; numbered and outline paragraphs; protected text with edit fields;
// code pairs, an object and a bookmark; hidden text; a long justified paragraph with soft
// hyphens); the rest is a script of actions: typed bytes, moves with and without extending, clicks,
// selections by position, deleting, character, paragraph and table changes, Undo and Redo, with
// undo and redo on and each action its own level. After every action the invariants of the
// editing scripts hold (text checker, cursor and selection on their lines, code pairs, table
// cells, the incremental layout equal to a full one).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/richtext/engine/EditScript.h"

using namespace ampwise;

namespace {

void Check(TWPRTFTextInput& e, size_t action)
{
  const std::string problems = edit_script::EditProblems(e);
  if (!problems.empty()) {
    std::fprintf(stderr, "after action %zu: %s\n", action, problems.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  TMeasureCanvas canvas(96);
  TWPRTFTextInput e(nullptr);
  edit_script::SetUpEngine(e, canvas, data[0] % edit_script::DocumentCount);
  Check(e, 0);

  // At most 200 actions, so that every input stays well inside the time limit.
  size_t i = 1;
  for (size_t action = 1; i < size && action <= 200; ++action) {
    const uint8_t op = data[i++];
    e.AlwaysNewUndolevel();
    edit_script::RunAction(e, edit_script::ActionOfByte(op), op, [&]() -> uint8_t { return i < size ? data[i++] : 0; });
    Check(e, action);
  }
  return 0;
}
