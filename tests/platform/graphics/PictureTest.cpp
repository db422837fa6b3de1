// TPicture holding copies of graphics, and the resolution of Windows metafiles.
#include <gtest/gtest.h>

#include "WmfBuilder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/graphics/Picture.h"

namespace ampwise {
namespace {

using test::PlainWmf;

TEST(Picture, HoldsCopiesOfItsGraphic)
{
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);

  picture.Assign(&bitmap);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_NE(picture.Graphic(), &bitmap);
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.Height(), 2);
  EXPECT_EQ(&picture.Bitmap(), picture.Graphic());
  bitmap.SetSize(5, 5);
  EXPECT_EQ(picture.Width(), 3);

  TPicture other;
  other.Assign(&picture);
  EXPECT_EQ(other.Width(), 3);
  EXPECT_NE(other.Graphic(), picture.Graphic());

  // Asking for a metafile replaces the bitmap by an empty metafile.
  TMetafile& metafile = picture.Metafile();
  EXPECT_TRUE(metafile.Empty());
  EXPECT_EQ(picture.Graphic(), &metafile);

  // A graphic is assigned from a picture; nil empties it; other sources are refused.
  TBitmap back;
  back.Assign(&other);
  EXPECT_EQ(back.Width(), 3);
  picture.Assign(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
  TStringList strings;
  EXPECT_THROW(picture.Assign(&strings), EConvertError);
  EXPECT_EQ(changes, 3);
}

TEST(Picture, MetafileResolution)
{
  TMetafile metafile;
  metafile.LoadFromBytes(PlainWmf(2880, 1440));
  EXPECT_EQ(metafile.Inch(), 0);
  EXPECT_EQ(metafile.Width(), 0);
  EXPECT_EQ(metafile.UnitsWidth(), 2880);
  EXPECT_EQ(metafile.UnitsHeight(), 1440);

  metafile.SetInch(1440);
  EXPECT_EQ(metafile.Inch(), 1440);
  EXPECT_EQ(metafile.Width(), 192);
  EXPECT_EQ(metafile.Height(), 96);
  // The bytes carry it in a placeable header with a sound checksum: a reload keeps it.
  const std::string bytes = metafile.SaveToBytes();
  uint16_t sum = 0;
  for (size_t at = 0; at < 22; at += 2)
    sum ^= static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  EXPECT_EQ(sum, 0);
  TMetafile reloaded;
  reloaded.LoadFromBytes(bytes);
  EXPECT_EQ(reloaded.Inch(), 1440);
  EXPECT_EQ(reloaded.Width(), 192);

  // A placeable one takes a new resolution in place.
  reloaded.SetInch(2880);
  EXPECT_EQ(reloaded.Width(), 96);
  EXPECT_EQ(reloaded.SaveToBytes().size(), bytes.size());

  // Values out of range and metafiles without an extent keep none.
  TMetafile empty;
  empty.LoadFromBytes(PlainWmf(0, 0));
  empty.SetInch(1440);
  EXPECT_EQ(empty.Inch(), 0);
  metafile.SetInch(0);
  EXPECT_EQ(metafile.Inch(), 1440);
}

}  // namespace
}  // namespace ampwise
