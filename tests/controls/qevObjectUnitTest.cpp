// TqevObjectList over plain value objects: the common value of several objects, writing that leaves
// differing objects alone, and the equality of values it rests on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qevObjectUnitRecord.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

using TRecord = test::TValueRecord;

TEST(QevObjectList, ReadValueGivesTheCommonValueAndStopsAtTheFirstDifference)
{
  TRecord ten({{"Price", 10}}), tenDouble({{"Price", 10.0}}), twelve({{"Price", 12}}), last({{"Price", 10}});
  TqevObjectList list;
  MVV v = list.ReadValue("Price");
  EXPECT_FALSE(v.Multi);
  EXPECT_FALSE(v.Differs);
  // An empty list yields an empty string, not an unassigned value.
  EXPECT_EQ(v.Value, TVariant(AnsiString()));

  list.Add(&ten);
  v = list.ReadValue("Price");
  EXPECT_FALSE(v.Multi);
  EXPECT_EQ(v.Value, TVariant(10));

  list.Add(&tenDouble);
  // Multi tells that there are several objects, Differs that their values disagree. The integer 10
  // and the double 10.0 are equal as numbers, and the value returned is the first object's.
  v = list.ReadValue("Price");
  EXPECT_TRUE(v.Multi);
  EXPECT_FALSE(v.Differs);
  EXPECT_EQ(v.Value, TVariant(10));

  list.Add(&twelve);
  list.Add(&last);
  // The count is cleared so that it covers the next ReadValue alone. The twelve before it already
  // settles the answer, so this fourth object must not be asked.
  last.Reads = 0;
  v = list.ReadValue("Price");
  EXPECT_TRUE(v.Multi);
  EXPECT_TRUE(v.Differs);
  EXPECT_EQ(v.Value, TVariant(AnsiString()));
  EXPECT_EQ(last.Reads, 0);

  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Items(2), &twelve);
  EXPECT_THROW(list.Items(4), EListError);
  // The records live on the stack, so the list must forget them without deleting them.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Reading differing objects gives an empty text. If writing that text back were carried out, it
// would wipe both 10 and 12. Zero is a value and not empty, so it is written, and objects that
// agree can be emptied.
TEST(QevObjectList, AnEmptyValueLeavesDifferingObjectsAlone)
{
  struct Case {
    const char* name;
    TVariant second;  // the first object holds 10
    TVariant written;
    bool expectWrite;
  };
  const Case cases[] = {
    {"differing, empty text", 12, AnsiString(), false},
    {"differing, unassigned", 12, TVariant(), false},
    {"differing, null", 12, TVariant::Null(), false},
    {"differing, a text", 12, "15", true},
    {"differing, zero", 12, 0, true},
    {"agreeing, empty text", 10, AnsiString(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecord first({{"Price", 10}}), second({{"Price", c.second}});
    TqevObjectList list;
    list.Add(&first);
    list.Add(&second);
    list.WriteValue("Price", c.written);
    EXPECT_EQ(first.Writes.size(), c.expectWrite ? 1u : 0u);
    EXPECT_EQ(second.Writes.size(), c.expectWrite ? 1u : 0u);
    if (c.expectWrite) {
      // The last object is given the value itself: the one before still gets all of it.
      EXPECT_EQ(first.Values["Price"], c.written);
      EXPECT_EQ(second.Values["Price"], c.written);
    } else
      EXPECT_EQ(second.Values["Price"], c.second);
  }
}

TEST(QevObjectList, AnObjectThatEmptiesTheListWhileWrittenEndsTheWrite)
{
  TqevObjectList list;
  struct TClearing : TRecord {
    TqevObjectList* List = nullptr;
    void SetFieldValue(const AnsiString& fieldName, TVariant value) override
    {
      // The value is stored before the list is cleared, so the first object keeps its 15 although
      // it ends the write.
      TRecord::SetFieldValue(fieldName, std::move(value));
      List->Clear();
    }
  } first;
  first.List = &list;
  TRecord second, third;
  list.Add(&first);
  list.Add(&second);
  list.Add(&third);
  // Once the first object returns, the list is empty, so WriteValue may not go on with a count or
  // position taken before the call.
  list.WriteValue("Price", 15);
  EXPECT_EQ(first.Values["Price"], TVariant(15));
  EXPECT_TRUE(second.Writes.empty());
  EXPECT_TRUE(third.Writes.empty());
}

// 9007199254740993 is 2 to the power of 53 plus 1, which a double cannot hold; turned into one it
// would round to 9007199254740992 and seem equal. A true value counts as -1, so it differs from 1,
// and a number does not equal its own text.
TEST(QevObjectList, ValuesCompareAsNumbersTextsOrEmpty)
{
  struct Case {
    TVariant a;
    TVariant b;
    bool same;
  };
  const Case cases[] = {
    {TVariant(), TVariant::Null(), true},
    {TVariant(), AnsiString(), true},
    {TVariant::Null(), AnsiString(), true},
    {AnsiString(), 0, false},
    {10, 10.0, true},
    {10, 10.5, false},
    {int64_t{9007199254740993}, 9007199254740992.0, false},
    {TVariant::FromDateTime(45000), 45000, true},
    {true, -1, true},
    {true, 1, false},
    {false, 0.0, true},
    {"10", 10, false},
    {"abc", "abc", true},
    {"abc", "ABC", false},
    {1e300, int64_t{1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.VarType() * 10 + c.b.VarType());
    EXPECT_EQ(SameVariantValue(c.a, c.b), c.same);
    // The comparison must give the same answer with the sides exchanged.
    EXPECT_EQ(SameVariantValue(c.b, c.a), c.same);
  }
}

TEST(QevObjectList, BooleansReadFromNumbersAndTheirOwnTexts)
{
  TLocaleGuard guard("en_US");
  EXPECT_TRUE(TVariant(true).AsBoolean());
  EXPECT_TRUE(TVariant(2).AsBoolean());
  EXPECT_FALSE(TVariant(0.0).AsBoolean());
  EXPECT_FALSE(TVariant().AsBoolean());
  // A boolean's text must read back as the same boolean, whatever words AsString uses.
  EXPECT_TRUE(TVariant(TVariant(true).AsString()).AsBoolean());
  EXPECT_FALSE(TVariant(TVariant(false).AsString()).AsBoolean());
  EXPECT_TRUE(TVariant("true").AsBoolean());
  EXPECT_TRUE(TVariant("-1").AsBoolean());
  EXPECT_FALSE(TVariant("0.0").AsBoolean());
  EXPECT_THROW(TVariant("yes").AsBoolean(), EVariantTypeCastError);
  EXPECT_THROW(TVariant("").AsBoolean(), EVariantTypeCastError);
  // Unassigned reads as false, but null and the empty text raise, although SameVariantValue holds
  // all three equal.
  EXPECT_THROW(TVariant::Null().AsBoolean(), EVariantTypeCastError);
}

}  // namespace
}  // namespace ampwise
