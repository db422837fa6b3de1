// Text positions of the print unit: stepping a (paragraph, line, position) place one character at a
// time over the whole text, and reading the character at a place.
#pragma once

#include "richtext/model/WPDefs.h"

namespace ampwise {

// Every paragraph has one position more than its characters: the paragraph end after the last
// character of its last line. Lines before the last have no end position of their own; their last
// character is followed by the next line's first.
//
// Moves the place to the next position: inside the line, else the next line's first position, from
// the last line's last character to the paragraph end, and from there to the next paragraph's first
// position. False, with the place unchanged, at the end of the text or without a place.
bool WPIncPos(TParagraph*& par, TLine*& line, int& pos);
// The reverse of WPIncPos: from a paragraph's first position to the previous paragraph's end. False
// at the start of the text or without a place.
bool WPDecPos(TParagraph*& par, TLine*& line, int& pos);
// The character at the position, or a carriage return (13) outside 0 .. length - 1 and without line.
char WPGetChar(const TLine* line, int pos);

}  // namespace ampwise
