// Fuzz target: plain text loaded into a rich-text document (empty and with text) and the format
// sniffer, whose binary data a load in the "AUTO" format refuses. The plain reader's run loop gives
// the same lines as the byte-by-byte loop. For the empty document the text written back as ANSI
// without the zero byte is the input cut at its first zero byte, with form feeds dropped and each
// line end (CR, LF or CR LF) as CR LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPRtfIOFormat.h"
#include "platform/core/TypInfo.h"
#include "richtext/model/Wpread2.h"
#include "tests/support/RichTextChecker.h"
#include "tests/support/RichTextDump.h"

using namespace ampwise;

// The reader framework's byte-by-byte loop, which the plain reader's run loop must match.
class TByteTextReader : public TWPTextReader {
  AMPWISE_CLASS(TByteTextReader)
};
TClass TByteTextReader::StaticClass() { return DefineClass<TByteTextReader, TWPTextReader>("TByteTextReader"); }

namespace {

std::string Shape(TWPRTFText& text)
{
  std::string out = testing_support::DumpRichText(text);
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next)
      out += std::to_string(l->Length) + "/" + std::to_string(l->Capacity) + " ";
  return out;
}

void Check(TWPRTFText& text)
{
  testing_support::TRichTextCheckOptions options;
  options.ConsecutiveIndexes = false;
  if (!testing_support::CheckRichText(text, options).empty())
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);

  // The sniffer alone.
  {
    TMemoryStream stream;
    stream.WriteString("xy");
    stream.WriteString(input);
    stream.Seek(2, TSeekOrigin::soBeginning);
    WPSniffReaderClass(stream);
    const bool binary = WPSniffBinaryData(stream);
    if (stream.Position() != 2)
      abort();
    // Binary: no RTF opening, and a zero byte followed by another byte within the sniffed bytes.
    const std::string sniffed = input.substr(0, 2000);
    const size_t opening = sniffed.find_first_not_of(std::string(" \n\r\t\b"));
    const bool rtf = opening != std::string::npos && sniffed.compare(opening, 5, "{\\rtf") == 0;
    const size_t zero = sniffed.find('\0');
    const bool expected =
        !rtf && zero != std::string::npos && sniffed.find_first_not_of('\0', zero) != std::string::npos;
    if (binary != expected)
      abort();

    // Refused data in the "AUTO" format leaves a text as it was.
    if (binary) {
      TWPRTFTextIo text(nullptr);
      TMemoryStream first;
      first.WriteString("kept");
      first.Seek(0, TSeekOrigin::soBeginning);
      text.TextLoadFormat = "ANSI";
      text.LoadFromStream(first);
      text.TextLoadFormat = "AUTO";
      stream.Seek(2, TSeekOrigin::soBeginning);
      text.LoadFromStream(stream);
      if (text.LastResult != ecInvalidFile || stream.Position() != 2 || !text.FirstPar() || text.FirstPar()->Next ||
          text.GetParLength(text.FirstPar()) != 4)
        abort();
    }
  }

  // Into an empty text.
  {
    TWPRTFTextIo text(nullptr);
    TMemoryStream stream;
    stream.WriteString(input);
    stream.Seek(0, TSeekOrigin::soBeginning);
    text.TextLoadFormat = "ANSI";
    text.LoadFromStream(stream);
    Check(text);
    std::string expected;
    char before = 0;
    for (char c : input) {
      if (c == 0)
        break;
      if (c == '\r' || (c == '\n' && before != '\r'))
        expected += "\r\n";
      else if (c != '\n' && c != '\f')
        expected += c;
      before = c;
    }
    text.Header().StoreOptions.Include(soNoNULLChar);
    TMemoryStream out;
    text.TextSaveFormat = "ANSI";
    text.SaveToStream(out);
    if (out.Bytes() != expected)
      abort();

    WPRegisterClass(TByteTextReader::StaticClass());
    TWPRTFTextIo bytes(nullptr);
    TMemoryStream again;
    again.WriteString(input);
    again.Seek(0, TSeekOrigin::soBeginning);
    bytes.TextLoadFormat = "TByteTextReader";
    bytes.LoadFromStream(again);
    if (Shape(bytes) != Shape(text) || again.Position() != stream.Position())
      abort();
  }

  // Into a text that has some, at its cursor.
  {
    TWPRTFTextIo text(nullptr);
    TMemoryStream first;
    first.WriteString("one\r\ntwo");
    first.Seek(0, TSeekOrigin::soBeginning);
    text.TextLoadFormat = "ANSI";
    text.LoadFromStream(first);
    text.CPPar = text.FirstPar();
    text.CPLine = text.CPPar->FirstLine;
    text.CPPosition = 1;
    text.Header().LoadOptions.Include(loANSIFormfeedCode);
    TMemoryStream stream;
    stream.WriteString(input);
    stream.Seek(0, TSeekOrigin::soBeginning);
    text.LoadFromStream(stream);
    Check(text);
  }
  return 0;
}
