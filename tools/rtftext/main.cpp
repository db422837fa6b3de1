// rtftext: converts an RTF file to plain text (Windows-1252 bytes, CR LF between paragraphs).
//
//   rtftext INPUT.rtf [OUTPUT.txt]
//
// Without OUTPUT the text goes to standard output. Exit status 0 on success, 1 when the file cannot
// be read or is no RTF the reader accepts, 2 for a usage error.
#include <cstdio>
#include <exception>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WpReader.h"

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: rtftext INPUT.rtf [OUTPUT.txt]\n");
    return 2;
  }
  try {
    ampwise::InitWpReaderUnit();
    ampwise::TWPRTFTextIo text(nullptr);
    {
      // Read straight from the file: the reader buffers, so no copy of the whole file is needed.
      ampwise::TFileStream input(argv[1], ampwise::fmOpenRead);
      text.TextLoadFormat = "RTF";
      text.LoadFromStream(input);
    }
    if (text.LastResult != ampwise::ecOK) {
      std::fprintf(stderr, "rtftext: %s is no readable RTF (error %d)\n", argv[1], static_cast<int>(text.LastResult));
      return 1;
    }
    // The writer hands over small pieces: collect them, then write once.
    ampwise::TMemoryStream output;
    text.TextSaveFormat = "ANSI";
    text.SaveToStream(output);
    if (argc == 3) {
      output.SaveToFile(argv[2]);
    } else {
      const std::string_view bytes = output.Bytes();
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "rtftext: cannot write the text\n");
        return 1;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rtftext: %s\n", error.what());
    return 1;
  }
  return 0;
}
