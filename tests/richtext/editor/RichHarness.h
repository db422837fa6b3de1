// The editor test harness with the full rich-text component on its offscreen form.
#pragma once

#include "EditorHarness.h"
#include "richtext/editor/WPRich.h"

namespace ampwise::test {

class RichHarness : public EditorHarness {
public:
  // A form with one TWPRichText of `width` x `height` client pixels at (10, 10), shown and focused.
  explicit RichHarness(int width = 400, int height = 300);

  TWPRichText& Rich() const { return static_cast<TWPRichText&>(Edit()); }
};

}  // namespace ampwise::test
