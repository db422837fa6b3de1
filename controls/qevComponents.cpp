/*
 * Builds the type information that gives the ordinals of the two enumerations their names.
 */
#include "controls/qevComponents.h"

namespace ampwise {

const TTypeInfo* TypeInfoqevDataType()
{
  // No ordinals are passed, so a name's position is its value (qevPercent is 6) and must follow
  // the enum's declaration.
  static const TTypeInfo t = EnumTypeInfo("qevDataType", {"qevNone", "qevDate", "qevDateTime", "qevFloat", "qevInteger",
                                                          "qevCurrency", "qevPercent", "qevEncrypted", "qevDiscount"});
  return &t;
}

const TTypeInfo* TypeInfoqevDatenForm()
{
  static const TTypeInfo t = EnumTypeInfo("qevDatenForm", {"dfNone", "dfBetreiber", "dfAdresse", "dfKontakt", "dfBezirk",
                                                           "dfFilm", "dfOrt", "dfTheater", "dfKonzern"});
  return &t;
}

}  // namespace ampwise
