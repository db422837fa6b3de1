// qevDataType: the kind of value a control of the control library holds, and its type information.
#pragma once

#include <cstdint>

#include "platform/core/TypInfo.h"

namespace ampwise {

// Ordinals are stored in form resources and read by the data-binding panel: keep the order.
enum qevDataType : uint8_t {
  qevNone,
  qevDate,
  qevDateTime,
  qevFloat,
  qevInteger,
  qevCurrency,
  qevPercent,
  qevEncrypted,
  qevDiscount,
};

// The enumeration type of published qevDataType properties.
const TTypeInfo* TypeInfoqevDataType();

// The data form an owner opens when a lookup control asks for a new record or to edit one.
enum qevDatenForm : uint8_t {
  dfNone,
  dfBetreiber,
  dfAdresse,
  dfKontakt,
  dfBezirk,
  dfFilm,
  dfOrt,
  dfTheater,
  dfKonzern,
};

const TTypeInfo* TypeInfoqevDatenForm();

}  // namespace ampwise
