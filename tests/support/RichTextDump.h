// A readable dump of a rich-text document: paragraphs, lines, attribute runs, cells and object
// characters, for comparing documents in tests.
#pragma once

#include <string>

#include "richtext/model/WPRtfTxt.h"

namespace ampwise::testing_support {

inline std::string DumpAttr(const TAttr& a)
{
  return "style=" + std::to_string(a.Style.ToBits()) + " font=" + std::to_string(a.Font) +
         " size=" + std::to_string(a.Size) + " color=" + std::to_string(a.Color) +
         " bg=" + std::to_string(a.Background) + (a.Reference ? " ref=" + std::to_string(a.Reference) : "");
}

// One line per paragraph, line and attribute run:
//   P<index> [cell w=.. s=.. table=..]
//    L "text" (object characters as <obj n>, <code n>, </code n>)
//     <from>-<to> <attribute>
inline std::string DumpRichText(const TWPRTFText& text)
{
  std::string out;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    out += "P" + std::to_string(p->Index);
    if (p->NumberStyle)
      out += " number=" + std::to_string(p->NumberStyle) + "/" + std::to_string(p->NumberLevel) + ":" +
             std::to_string(p->NumberValue);
    if (p->Cell)
      out += " cell w=" + std::to_string(p->Cell->Width) + " s=" + std::to_string(p->Cell->Start) +
             " table=" + std::to_string(p->Cell->TableNr);
    out += "\n";
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      out += " L \"";
      for (int i = 0; i < l->Length; ++i) {
        const char c = l->Chars[i];
        const bool object = l->Attrs && l->Attrs[i].Style.Contains(afsIsObject) && c >= 1 && c <= 3;
        if (object) {
          const std::string n = std::to_string(l->Attrs[i].Reference);
          out += c == 1 ? "<obj " + n + ">" : c == 2 ? "<code " + n + ">" : "</code " + n + ">";
        } else if (static_cast<unsigned char>(c) < 32) {
          out += "\\x" + std::to_string(static_cast<unsigned char>(c));
        } else {
          out += c;
        }
      }
      out += "\"\n";
      if (!l->Attrs)
        continue;
      int from = 0;
      for (int i = 1; i <= l->Length; ++i) {
        if (i == l->Length || !WPSameAttrForOutput(l->Attrs[i], l->Attrs[from]) ||
            l->Attrs[i].Reference != l->Attrs[from].Reference) {
          if (i > from)
            out += "  " + std::to_string(from) + "-" + std::to_string(i - 1) + " " + DumpAttr(l->Attrs[from]) + "\n";
          from = i;
        }
      }
    }
  }
  return out;
}

// The characters of the document, paragraphs separated by "\n" (lines joined).
inline std::string PlainText(const TWPRTFText& text)
{
  std::string out;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    if (p != text.FirstPar())
      out += "\n";
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      out.append(l->Chars, l->Length);
  }
  return out;
}

}  // namespace ampwise::testing_support
