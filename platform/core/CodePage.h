// Code pages: conversion between ANSI code-page bytes and UTF-8, lead-byte tables and 1-based character stepping.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/AnsiString.h"

namespace ampwise {

// Code page 0 stands for the locale object's ANSI code page (see Locale.h).
constexpr int CP_ACP = 0;

// Supported code pages: 874, 1250-1258 and 10000 (Mac Roman) (single byte) and 932, 936, 949, 950
// (double byte).
bool IsSupportedCodePage(int codePage);
// True for the double-byte code pages 932, 936, 949 and 950.
bool IsDoubleByteCodePage(int codePage);
// True when `byte` opens a two-byte character in the code page (never for a single-byte page).
bool IsLeadByte(unsigned char byte, int codePage = CP_ACP);

// Code-page bytes to UTF-8. Every byte of a single-byte page converts: bytes the page leaves undefined
// become U+0080+byte (0x80-0x9F) or U+F000+byte (0xA0-0xFF), so they come back unchanged. A double-byte
// sequence the page does not define becomes U+FFFD. An unsupported code page raises EConvertError.
std::string AnsiToUtf8(std::string_view text, int codePage = CP_ACP);

// UTF-8 to code-page bytes. A character the page cannot hold (or a malformed UTF-8 byte) becomes '?';
// a precomposed letter missing from the page is written as its base letter and combining mark when the
// page holds both (Vietnamese, Hebrew points).
AnsiString Utf8ToAnsi(std::string_view utf8, int codePage = CP_ACP);
// As Utf8ToAnsi, but returns false (leaving `out` unspecified) when any character cannot be held.
bool TryUtf8ToAnsi(std::string_view utf8, AnsiString& out, int codePage = CP_ACP);

// Appends one Unicode character (below 0x110000) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Kind of the byte at a 1-based index, scanning from the start of the text.
enum TMbcsByteType { mbSingleByte, mbLeadByte, mbTrailByte };
TMbcsByteType ByteType(std::string_view text, int index, int codePage = CP_ACP);

// 1-based index of the character after the one starting at `index`: index + 2 for a lead byte with its
// trail byte, else index + 1; never beyond Length(text) + 1. An index below 1 counts as 1.
int CharNext(std::string_view text, int index, int codePage = CP_ACP);

// Number of characters (a lead byte with its trail byte counts once).
int CharCount(std::string_view text, int codePage = CP_ACP);

// Equality of two code-page texts ignoring the case of every letter the page holds, not only ASCII.
bool AnsiSameText(std::string_view a, std::string_view b, int codePage = CP_ACP);
// A total order of code-page texts whose equal texts are exactly those AnsiSameText finds equal:
// compares the case-folded characters one by one, a proper prefix first. <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b, int codePage = CP_ACP);

// The text with every single-byte letter upper-cased where the code page holds its upper-case form
// as one byte; double-byte characters are left as they are, so the length never changes.
AnsiString AnsiUpperCase(std::string_view text, int codePage = CP_ACP);
// The same towards lower case.
AnsiString AnsiLowerCase(std::string_view text, int codePage = CP_ACP);

}  // namespace ampwise
