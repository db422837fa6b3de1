// Reading the font list pdffonts prints.
#pragma once

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace ampwise::test {

// Whether a line of pdffonts' output names exactly the font `name` (after a subset's "ABCDEF+"
// prefix) and says it is embedded.
inline bool PdfFontEmbedded(const std::string& pdffonts, const std::string& name)
{
  std::istringstream lines(pdffonts);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
    // name, type (one or two words), encoding, then emb sub uni and the object's number and generation
    if (words.size() < 7)
      continue;
    const std::string& font = words.front();
    const size_t plus = font.find('+');
    if ((plus == 6 ? font.substr(7) : font) == name && words[words.size() - 5] == "yes")
      return true;
  }
  return false;
}

}  // namespace ampwise::test
