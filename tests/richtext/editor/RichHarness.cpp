// The editor test harness with the full rich-text component.
#include "RichHarness.h"

namespace ampwise::test {

RichHarness::RichHarness(int width, int height)
    : EditorHarness([](TComponent* owner) { return new TWPRichText(owner); }, width, height)
{
}

}  // namespace ampwise::test
