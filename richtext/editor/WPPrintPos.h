// Text positions of the print unit: stepping a (paragraph, line, position) place one character at a
// time over the whole text, reading the character and the attribute at a place, and appending text
// with one attribute to a buffer of characters and attributes.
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
// The attribute of the character at the position (which also becomes the last attribute read).
// Outside 0 .. length - 1, without line or in a line without attributes: a scratch attribute shared
// by all callers that holds the last attribute read.
TAttr* WPGetAttr(const TLine* line, int pos);
// Appends the zero-terminated `src` to the zero-terminated `dest` while dest holds fewer than `max`
// characters, and gives every appended character and the terminator a copy of `attr`. Both buffers
// hold max + 1 entries (`destAttrs` at least as many as dest has characters); nothing is written
// beyond them. Returns dest's new length; nothing happens for a negative max or missing buffers.
int WPStrLCatAttr(char* dest, const char* src, TAttr* destAttrs, const TAttr& attr, int max);

}  // namespace ampwise
