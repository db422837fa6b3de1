// TWPTextReader: the reader framework that buffers input and builds paragraphs and lines, and at
// the same time the plain ANSI text reader (CR, LF and CR LF each end a paragraph, zero ends).
#pragma once

#include <array>

#include "richtext/model/WPDefs.h"

namespace ampwise {

class TWPTextReader : public TWPCustomTextReader {
  AMPWISE_CLASS(TWPTextReader)

  TWPTextReader();
  ~TWPTextReader() override;

  void ParseEscapeCode(int c) override;
  bool ParseChar(int c) override;
  void PrintChar(int c) override;
  void PrintAChar(char c) override;
  void Init(TStream* stream) override;
  // Raises EWPEngineModeError without header or text; an exception while parsing leaves
  // ErrorCode ecInternError and passes on.
  int Parse(TStream* stream, TParagraph*& first) override;

  TWPRTFTextIo* FMemo() const { return Text; }
  // Next byte (0-255) or -1 at the end of the data.
  int ReadChar();
  void UnReadChar();
  int64_t BufferPosition() const;
  // Puts the stream right after the last byte used and empties the buffer.
  void ResetReadBuffer();
  // Skips bytes 1-32, then reads decimal digits; `defaultValue` when none follows.
  static int ReadInteger(const char*& p, int defaultValue);
  void NewParagraph();
  void ReallocParagraph();
  // Stores an embedded code character; `number` gets its object reference number.
  void MakeCode(TTextObjCodes code, int value, const AnsiString& name, const AnsiString& command, bool pair,
                bool isEnd, bool unique, int& number);

  int NewParSize = 60;            // requested size of a new paragraph's line
  bool MarkNextHyphen = false;    // the next stored character is a hyphenation point
  bool CharStored = false;
  std::array<char, 1024> Scratch{};

protected:
  // Stores one byte (not 0) with the current attribute.
  void StoreChar(char c);
  // Stores bytes as StoreChar would, a line's worth at a time.
  void StoreRun(const char* run, int count);
  // Points the cursors at the start of the current paragraph's first line.
  void StartAtParagraph();

private:
  void ParsePlainRuns();
  void StoreParagraphRun(const char* run, int count);
  int NextFirstLineLength(int lineEnd) const;
  int FNextFirst = 0;   // characters the next paragraph's first line will hold; 0 = not known
  int FSizedFirst = 0;  // the current paragraph's first line was made for that many characters
  TParagraph* FFilledFirst = nullptr;  // the paragraph Parse started with
  bool FAfterCR = false;               // the byte before was CR, so an LF completes its line end
  bool FNumbered = false;              // a paragraph made so far is numbered
};

// Registers TWPTextReader by class name (idempotent).
void InitWpread2Unit();

}  // namespace ampwise
