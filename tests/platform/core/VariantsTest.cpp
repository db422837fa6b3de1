// TVariant: conversions between its kinds, in the locale, and the ones that fail.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/Locale.h"
#include "platform/core/Variants.h"

namespace ampwise {
namespace {

TEST(Variants, ConversionsBetweenKinds)
{
  // Has to be in place before the conversions: the decimal comma and the day.month.year order
  // expected below come from this locale.
  TLocaleGuard guard("de_DE");
  const TDateTime day = EncodeDate(2003, 3, 1);
  EXPECT_EQ(TVariant(2.5).AsString(), "2,5");
  EXPECT_EQ(TVariant(-7).AsString(), "-7");
  EXPECT_EQ(TVariant(true).AsString(), "True");
  EXPECT_EQ(TVariant().AsString(), "");
  EXPECT_EQ(TVariant::FromDateTime(day).AsString(), "01.03.2003");
  EXPECT_EQ(TVariant("1,5").AsDouble(), 1.5);
  // True is -1 as a number, all bits set, following the convention of OLE variants.
  EXPECT_EQ(TVariant(true).AsDouble(), -1);
  EXPECT_EQ(TVariant().AsDouble(), 0);
  EXPECT_EQ(TVariant(2.5).AsInteger(), 2);  // halves to even
  EXPECT_EQ(TVariant(3.5).AsInteger(), 4);
  // Text is read with the locale's decimal comma and then rounded like a number: "3,5" becomes
  // 3.5, then 4.
  EXPECT_EQ(TVariant("3,5").AsInteger(), 4);
  EXPECT_EQ(TVariant(" 12 ").AsInteger(), 12);
  EXPECT_EQ(TVariant("01.03.2003").AsDateTime(), day);
  // A plain number is taken as a date: whole days plus a fraction of a day, so 0.5 is noon.
  EXPECT_EQ(TVariant(day + 0.5).AsDateTime(), day + 0.5);
  EXPECT_TRUE(TVariant().IsClear());
  EXPECT_TRUE(TVariant::Null().IsClear());
  EXPECT_FALSE(TVariant(0).IsClear());
}

TEST(Variants, ValuesThatDoNotConvertRaiseNamingBothTypes)
{
  struct Case {
    TVariant value;
    std::function<void(const TVariant&)> convert;
    const char* message;
  };
  // 3e9 is above the largest 32-bit integer, 2147483647, and 31 February has the right form but is
  // no real day. Null refuses conversions that an empty variant answers with "" or 0.
  const Case cases[] = {
    {"abc", [](const TVariant& v) { v.AsDouble(); }, "Could not convert variant of type (String) into type (Double)"},
    {"1.5.", [](const TVariant& v) { v.AsInteger(); }, "Could not convert variant of type (String) into type (Integer)"},
    {3e9, [](const TVariant& v) { v.AsInteger(); }, "Could not convert variant of type (Double) into type (Integer)"},
    {"31.02.2003", [](const TVariant& v) { v.AsDateTime(); }, "Could not convert variant of type (String) into type (Date)"},
    {TVariant::Null(), [](const TVariant& v) { v.AsString(); }, "Could not convert variant of type (Null) into type (String)"},
    {TVariant::Null(), [](const TVariant& v) { v.AsInteger(); }, "Could not convert variant of type (Null) into type (Integer)"},
  };
  TLocaleGuard guard("de_DE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.convert(c.value);
      // Does not stop the loop, so the remaining cases still run. An exception of another type is
      // not caught here and fails the test.
      ADD_FAILURE() << "converted";
    } catch (const EVariantTypeCastError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
}  // namespace ampwise
