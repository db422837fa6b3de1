// The locales the program knows: the report engine's charset languages plus English and German,
// with their identifiers and ANSI code pages. A bare language name takes the first entry of that
// language. The build's table generator (tools/coretables) reads the same list.
#pragma once

#include <cstdint>

namespace ampwise {

struct TLocaleEntry {
  const char* Name;
  uint32_t LCID;
  int CodePage;
};

inline constexpr TLocaleEntry kLocales[] = {
  {"en_US", 1033, 1252}, {"de_DE", 1031, 1252}, {"ru_RU", 1049, 1251}, {"ar_SA", 1025, 1256},
  {"zh_CN", 2052, 936},  {"zh_TW", 1028, 950},  {"cs_CZ", 1029, 1250}, {"el_GR", 1032, 1253},
  {"he_IL", 1037, 1255}, {"hu_HU", 1038, 1250}, {"ja_JP", 1041, 932},  {"ko_KR", 1042, 949},
  {"pl_PL", 1045, 1250}, {"ro_RO", 1048, 1250}, {"hr_HR", 1050, 1250}, {"sk_SK", 1051, 1250},
  {"th_TH", 1054, 874},  {"tr_TR", 1055, 1254}, {"sl_SI", 1060, 1250}, {"vi_VN", 1066, 1258},
};

}  // namespace ampwise
