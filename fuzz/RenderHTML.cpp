// Fuzz target: arbitrary bytes as a page snapshot stream, exported by the HTML exporter into memory
// and into page files, with its colour and picture files in a scratch directory of its own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/core/Streams.h"
#include "report/render/RpRenderHTML.h"

using namespace ampwise;

namespace {

const std::filesystem::path& ScratchDirectory()
{
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ampwise_fuzz_html_" + std::to_string(::getpid()));
  return dir;
}

void Play(TMemoryStream& input, bool serverMode, bool toFiles)
{
  const std::filesystem::path& dir = ScratchDirectory();
  TRvRenderHTML render(nullptr);
  render.CacheDir = (dir / "cache").string();
  render.ServerMode = serverMode;
  // Pictures of a named type decode to a small bitmap.
  render.OnDecodeImage = [](TObject*, TStream&, const AnsiString&, TBitmap& bitmap) { bitmap.SetSize(3, 2); };
  input.SetPosition(0);
  TMemoryStream output;
  try {
    if (toFiles) {
      render.RenderToFile(&input, (dir / "page.html").string());
    } else {
      render.SetOutputStream(&output);
      render.RenderStream(&input);
    }
  } catch (const Exception&) {
    // Damaged input is refused with an error; anything else is a finding.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::filesystem::path& dir = ScratchDirectory();
  std::filesystem::create_directories(dir / "cache");
  TMemoryStream input;
  input.WriteBuffer(data, static_cast<int64_t>(size));
  Play(input, false, false);
  Play(input, true, true);
  std::filesystem::remove_all(dir);
  return 0;
}
