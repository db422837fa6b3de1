// TWPTextWriter: the writer framework that walks paragraphs, lines and attribute runs of a range,
// and at the same time the plain ANSI text writer (CR LF paragraph ends, optional zero byte).
#pragma once

#include <vector>

#include "richtext/model/WPDefs.h"

namespace ampwise {

class TWPTextWriter : public TWPCustomTextWriter {
  AMPWISE_CLASS(TWPTextWriter)

  TWPTextWriter();
  ~TWPTextWriter() override;

  ecErrCode WriteHeader(TStream* stream) override;
  // Walks the range; a non-zero result of any step ends the walk and is the result.
  ecErrCode WriteText(TStream* stream) override;
  // The terminating zero byte unless NoNULLChar.
  ecErrCode WriteFooter(TStream* stream) override;

  // Steps of the walk; the plain text writer fills some of them.
  virtual ecErrCode WriteAttributes() { return ecOK; }
  virtual ecErrCode WriteAttributesClosing() { return ecOK; }
  // `count` characters from TextPtr.
  virtual ecErrCode WriteChar(int count);
  virtual ecErrCode WriteLine(int from, int to);
  virtual ecErrCode WriteLineEnd();
  virtual ecErrCode WriteParagraphEnd();
  virtual ecErrCode WriteLineStart() { return ecOK; }
  virtual ecErrCode WriteParagraphStart();
  virtual ecErrCode WriteObject(char code, int number, TTextObj* object) { return ecOK; }
  virtual ecErrCode WriteCode(char code, int number, TTextObj* object) { return ecOK; }
  virtual ecErrCode WriteFootnote(int number) { return ecOK; }

  // The target of the hyperlink that starts at the current position (rich memory format only).
  void ReadNextURL(AnsiString& url);
  // Copies the string's characters to dest; returns the place after them.
  static char* StrEPCopy(char* dest, const AnsiString& text);
  // Escapes backslash and braces, writes bytes 0-32 as \'hh (0 as a blank's escape).
  static void StrToRTFStr(const AnsiString& text, AnsiString& result);

  bool ParFollows = false;       // a paragraph follows the current one
  bool InsideOneCell = false;    // the range lies inside one table cell paragraph
  std::vector<int> OpenCodes;    // reference numbers of codes opened and not yet closed
  TAttr RunAttr;                 // the attribute of the current run, cleared at each paragraph start
  int CharPos = 0;               // position of the current character in the current line

protected:
  // Writes bytes; ecEndOfFile when the stream takes fewer.
  ecErrCode Put(const void* data, int count);
  ecErrCode Put(std::string_view text) { return Put(text.data(), static_cast<int>(text.size())); }
  // CR LF, or LF in UTF-8.
  ecErrCode PutLineBreak();

  // The characters go out as UTF-8 with LF line ends instead of the ANSI code page with CR LF.
  bool Utf8 = false;
};

// The plain text writer for the desktop: UTF-8 without a byte order mark, LF line ends and no
// terminating zero byte. A program chooses it for text files by naming it as the text writer:
//   DefaultReaderWriter.TextWriter = "TWPUTF8TextWriter";
class TWPUTF8TextWriter : public TWPTextWriter {
  AMPWISE_CLASS(TWPUTF8TextWriter)

  TWPUTF8TextWriter();
  ecErrCode WriteFooter(TStream* stream) override;
};

// Registers TWPTextWriter by class name (idempotent).
void InitWpwrite2Unit();

}  // namespace ampwise
