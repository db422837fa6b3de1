// The model side of the RTF import benchmark (run by rtf_import.sh): loads an RTF file from memory
// three times and prints the best reading rate of the library itself (no process start, no file
// reading, no heap reservation), the bytes its model holds, then writes the model back as RTF into
// memory three times and prints the best rate.
//
//   rtf_import_model INPUT.rtf
//
// Output, one figure per line: "model-bytes N", "paragraphs N", "lines N", "characters N",
// "rtf-bytes N", "write-mb-per-s X", "read-mb-per-s X".
#include <chrono>
#include <cstdio>
#include <exception>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "tests/support/RichTextModelSize.h"

int main(int argc, char** argv)
{
  using namespace ampwise;
  if (argc != 2) {
    std::fprintf(stderr, "usage: rtf_import_model INPUT.rtf\n");
    return 2;
  }
  try {
    InitWpReaderUnit();
    InitWPwrtRTFUnit();
    TMemoryStream input;
    input.LoadFromFile(argv[1]);
    double bestRead = 0;
    for (int round = 0; round < 3; ++round) {
      TWPRTFTextIo scratch(nullptr);
      input.SetPosition(0);
      scratch.TextLoadFormat = "RTF";
      const auto start = std::chrono::steady_clock::now();
      scratch.LoadFromStream(input);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double rate = seconds > 0 ? static_cast<double>(input.Size()) / 1048576.0 / seconds : 0;
      bestRead = rate > bestRead ? rate : bestRead;
    }
    TWPRTFTextIo text(nullptr);
    input.SetPosition(0);
    text.TextLoadFormat = "RTF";
    text.LoadFromStream(input);
    if (text.LastResult != ecOK) {
      std::fprintf(stderr, "rtf_import_model: %s is no readable RTF\n", argv[1]);
      return 1;
    }
    const testing_support::TRichTextModelSize size = testing_support::RichTextModelSize(text);
    std::printf("model-bytes %zu\nparagraphs %zu\nlines %zu\ncharacters %zu\n", size.Bytes, size.Paragraphs, size.Lines,
                size.Characters);
    double best = 0;
    size_t bytes = 0;
    for (int round = 0; round < 3; ++round) {
      TMemoryStream output;
      text.TextSaveFormat = "RTF";
      const auto start = std::chrono::steady_clock::now();
      text.SaveToStream(output);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      bytes = static_cast<size_t>(output.Size());
      const double rate = seconds > 0 ? static_cast<double>(bytes) / 1048576.0 / seconds : 0;
      best = rate > best ? rate : best;
    }
    std::printf("rtf-bytes %zu\nwrite-mb-per-s %.1f\nread-mb-per-s %.1f\n", bytes, best, bestRead);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rtf_import_model: %s\n", error.what());
    return 1;
  }
  return 0;
}
