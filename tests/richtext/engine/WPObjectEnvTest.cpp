// The object environment: inserting pictures and objects (shared names, preset sizes, ownership),
// the refusal without a picture class, object codes in paragraphs of several lines, cursor moves by
// tag, closing codes, deleting every code of an entry, undo of bounds and position modes, and the
// handles the sizing frame gets.
#include <memory>
#include <string_view>

#include "platform/core/Lists.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/WmfBuilder.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/WPObjectEnv.h"
#include "richtext/model/WPModelCheck.h"
#include "support/PictureObject.h"

namespace ampwise {

// A picture object as an application registers one: it keeps a copy of the graphic assigned.
class TTestImage : public TWPOImageObject {
  AMPWISE_CLASS(TTestImage)

  explicit TTestImage(TComponent* owner) : TWPOImageObject(owner) { ++Alive; }
  ~TTestImage() override { --Alive; }
  TGraphic* GetPicture() override { return FPicture.Graphic(); }
  void SetPicture(TGraphic* picture) override { FPicture.SetGraphic(picture); }

  static int Alive;

private:
  TPicture FPicture;
};
int TTestImage::Alive = 0;
TClass TTestImage::StaticClass() { return DefineClass<TTestImage, TWPOImageObject>("TTestImage"); }

namespace {

using test::InputText;

std::unique_ptr<TBitmap> Bitmap(int width, int height)
{
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(width, height);
  return bitmap;
}

class ObjectEnvTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitWPObjUnit();
    WPRegisterClass(TTestImage::StaticClass());
    WPORegisterFileExt("TTestImage", ".BMP");
    WPORegisterFileExt("TTestImage", ".WMF");
    T.Text.ScreenPixelsPerInch = 96;
  }
  void TearDown() override
  {
    testing_support::RestoreLibraryObjectClasses();
    T.Check();
    EXPECT_EQ(CheckModel(T.Text), "");
  }

  // Appends a paragraph whose characters 1, 2 and 3 become object codes of the given references
  // (one per code, in order); the other characters stay plain.
  TParagraph* AddCodes(std::string_view chars, std::initializer_list<int> references)
  {
    TParagraph* par = T.AddPar(chars);
    auto next = references.begin();
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i)
        if (line->Chars[i] >= 1 && line->Chars[i] <= 3 && next != references.end()) {
          line->Attrs[i].Style.Include(afsIsObject);
          line->Attrs[i].Reference = static_cast<uint32_t>(*next++);
        }
    return par;
  }

  // A code entry of its own (no object).
  int Code(const char* name) { return T.Text.ObjReferenceList.AddUnique(name, wpcoBookMark); }

  void CursorAtStart()
  {
    T.Text.CPPar = T.Text.FirstPar();
    T.Text.CPLine = T.Text.CPPar->FirstLine;
    T.Text.CPPosition = 0;
  }

  // The characters of the text, paragraphs joined by "|", codes shown as digits.
  std::string Shown() const
  {
    std::string out;
    for (const TParagraph* p = T.Text.FirstPar(); p; p = p->Next) {
      if (p != T.Text.FirstPar())
        out += '|';
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i)
          out += l->Chars[i] >= 1 && l->Chars[i] <= 3 ? static_cast<char>('0' + l->Chars[i]) : l->Chars[i];
    }
    return out;
  }

  InputText T;
  TWPObjectEnv Env{&T.Text};
};

TEST_F(ObjectEnvTest, PicturesUnderOneNameShareTheFirstObject)
{
  T.AddPar("ab");
  T.Text.ReformatAll();
  CursorAtStart();
  const int first = Env.InsertName(Bitmap(20, 10), "pic", 7);
  ASSERT_GT(first, 0);
  auto* object = dynamic_cast<TTestImage*>(Env.Get(first));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ObjName, "pic");
  EXPECT_EQ(object->GetWidthTW(), 300);  // 20 pixels at 96 per inch
  EXPECT_EQ(object->GetHeightTW(), 150);
  EXPECT_EQ(Env.TextObjectGet(first)->Tag, 7);

  const int second = Env.InsertName(Bitmap(40, 30), "PIC", 8);
  ASSERT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(Env.Get(second), object);
  ASSERT_NE(object->GetPicture(), nullptr);
  EXPECT_EQ(object->GetPicture()->Width(), 40);
  EXPECT_EQ(object->GetPicture()->Height(), 30);
  EXPECT_EQ(TTestImage::Alive, 1);
  EXPECT_EQ(Shown(), "11ab");
  EXPECT_EQ(Env.FindName("pic"), object);
  EXPECT_EQ(Env.Count(), 2);
  EXPECT_EQ(Env.GetTextObject(1), object);
  EXPECT_EQ(Env.GetTextObject(2), nullptr);

  // Deleting the entries frees the shared object once, with the last entry.
  Env.DeleteObject(Env.TextObjectGet(first));
  EXPECT_EQ(TTestImage::Alive, 1);
  Env.DeleteObject(Env.TextObjectGet(second));
  EXPECT_EQ(TTestImage::Alive, 0);
  EXPECT_EQ(Shown(), "ab");
}

TEST_F(ObjectEnvTest, PresetSizesKeepTheContentsRatio)
{
  // 200 x 100 pixels at 144 per inch: contents of 2000 x 1000 twips.
  T.Text.ScreenPixelsPerInch = 144;
  struct Case {
    int width, height;
    int expectedWidth, expectedHeight;
  } cases[] = {
      {2000, -1, 2000, 1000},
      {-1, 500, 1000, 500},
      {3001, -1, 3001, 1500},  // 1500.5: halves round to even
  };
  T.AddPar("x");
  T.Text.ReformatAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    CursorAtStart();
    const int number = Env.InsertNameLinkWH(Bitmap(200, 100), "", "", 0, c.width, c.height);
    ASSERT_GT(number, 0);
    EXPECT_EQ(Env.Get(number)->GetWidthTW(), c.expectedWidth);
    EXPECT_EQ(Env.Get(number)->GetHeightTW(), c.expectedHeight);
    EXPECT_EQ(Env.TextObjectGet(number)->Width, c.expectedWidth);
    EXPECT_EQ(Env.TextObjectGet(number)->Height, c.expectedHeight);
  }
  // The preset serves one insertion only.
  CursorAtStart();
  const int plain = Env.Insert(Bitmap(200, 100));
  EXPECT_EQ(Env.Get(plain)->GetWidthTW(), 2000);
}

TEST_F(ObjectEnvTest, EmptyContentsKeepTheObjectsOwnSize)
{
  T.AddPar("x");
  T.Text.ReformatAll();
  for (bool byWidth : {true, false}) {
    SCOPED_TRACE(byWidth ? "width given" : "height given");
    auto image = std::make_unique<TTestImage>(nullptr);
    image->RTFText = &T.Text;
    TBitmap empty;
    image->Assign(&empty);
    image->SetWidthTW(1234);
    image->SetHeightTW(700);
    ASSERT_EQ(image->ContentsWidth(), 0);
    CursorAtStart();
    const int number = Env.InsertNameLinkWH(std::move(image), "", "", 0, byWidth ? 3000 : -1, byWidth ? -1 : 900);
    ASSERT_GT(number, 0);
    EXPECT_EQ(Env.Get(number)->GetWidthTW(), byWidth ? 3000 : 1234);
    EXPECT_EQ(Env.Get(number)->GetHeightTW(), byWidth ? 700 : 900);
  }
}

TEST_F(ObjectEnvTest, RefusedObjectsAreFreed)
{
  T.AddPar("x");
  T.Text.ReformatAll();
  CursorAtStart();
  // No class for pictures: the graphic support message; the bitmap is freed (leak check).
  WPOClearClassLists();
  try {
    Env.Insert(Bitmap(5, 5));
    FAIL() << "no exception";
  } catch (const EWPIOClassError& e) {
    EXPECT_STREQ(e.what(), "Graphic support was not linked. Please include unit WPEmOBJ to project.");
  }
  std::unique_ptr<TObject> strings = std::make_unique<TStringList>();
  EXPECT_THROW(
      {
        try {
          Env.MakeEmbeddableObject(strings);
        } catch (const EWPIOClassError& e) {
          EXPECT_STREQ(e.what(), "Cannot use other objects than of type TWPObject.");
          throw;
        }
      },
      EWPIOClassError);
  // The control refuses the change: nothing is inserted and the object is freed.
  Env.OnChanging = [] { return false; };
  EXPECT_EQ(Env.Insert(std::make_unique<TTestImage>(nullptr)), 0);
  EXPECT_EQ(TTestImage::Alive, 0);
  EXPECT_EQ(Shown(), "x");
}

TEST_F(ObjectEnvTest, MetafilesAndPicturesBecomePictureObjects)
{
  T.AddPar("x");
  T.Text.ReformatAll();
  CursorAtStart();
  auto picture = std::make_unique<TPicture>();
  picture->Bitmap().SetSize(12, 6);
  const int number = Env.Insert(std::move(picture));
  ASSERT_GT(number, 0);
  EXPECT_EQ(Env.Get(number)->GetWidthTW(), 180);
  // A metafile of more than 1000 units without a resolution is taken to be in twips.
  auto metafile = std::make_unique<TMetafile>();
  metafile->LoadFromBytes(test::PlainWmf(2880, 1440));
  T.Text.CPPosition = T.Text.CPLine->Length;  // after "x": an object code is not typed over
  const int wmf = Env.Insert(std::move(metafile));
  ASSERT_GT(wmf, 0);
  auto* image = dynamic_cast<TTestImage*>(Env.Get(wmf));
  ASSERT_NE(image, nullptr);
  auto* held = dynamic_cast<TMetafile*>(image->GetPicture());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Inch(), 1440);
  EXPECT_EQ(image->GetWidthTW(), 2880);
  EXPECT_EQ(image->GetHeightTW(), 1440);
  // A picture of any other graphic is not inserted.
  auto icon = std::make_unique<TPicture>();
  TIcon empty;
  icon->SetGraphic(&empty);
  EXPECT_EQ(Env.Insert(std::move(icon)), 0);
  EXPECT_EQ(Shown(), "1x1");
}

TEST_F(ObjectEnvTest, CodePositionsCountThroughTheLines)
{
  const int a = Code("a"), b = Code("b");
  std::string chars(200, 'w');
  for (size_t i = 7; i < chars.size(); i += 8)
    chars[i] = ' ';
  chars[150] = '\1';
  TParagraph* par = AddCodes(chars, {a});
  T.Text.ReformatAll();
  ASSERT_GE(T.LineLengths(par).size(), 3u);
  EXPECT_EQ(Env.ReferenceCheckInPar(par, a), 150);
  EXPECT_EQ(Env.ReferenceCheckInPar(par, b), -1);

  Env.ReferenceSetInPar(par, b, 100, true, false);
  EXPECT_EQ(Env.ReferenceCheckInPar(par, b), 100);
  EXPECT_EQ(Env.ReferenceCheckInPar(par, a), 151);
  EXPECT_EQ(Env.ReferenceDeleteInPar(par, b), 100);
  EXPECT_EQ(Env.ReferenceCheckInPar(par, b), -1);
  EXPECT_EQ(Env.ReferenceCheckInPar(par, a), 150);
  T.Text.ReformatAll();
  EXPECT_TRUE(Env.UpdateParWithObject(a));
  EXPECT_FALSE(Env.UpdateParWithObject(b));
}

// A code set into a line that is full goes in all the same, the rest of the line carried on.
TEST_F(ObjectEnvTest, CodeGoesIntoAFullLine)
{
  const int b = Code("b");
  TParagraph* par = AddCodes(std::string(60000, 'w'), {});
  const std::string more(WPMaxLineCapacity - 7 - 60000, 'w');  // as far as the line grows at once
  T.Text.SetBufferAt(par, par->FirstLine, 60000, 0, more.data(), static_cast<int>(more.size()), nullptr);
  while (T.Text.PutCharAt(par, par->FirstLine, par->FirstLine->Length, 'w', nullptr) &&
         !par->FirstLine->Next) {
  }
  const int full = T.Text.GetParLength(par);
  ASSERT_GT(full, 65000);
  Env.ReferenceSetInPar(par, b, 100, false, false);
  EXPECT_EQ(Env.ReferenceCheckInPar(par, b), 100);
  EXPECT_EQ(T.Text.GetParLength(par), full + 1);
}

TEST_F(ObjectEnvTest, CursorMovesByTag)
{
  const int outer = Code("outer"), inner = Code("inner"), single = Code("single");
  AddCodes("ab", {});
  AddCodes("c\2d\2e\3f\3g\1h", {outer, inner, inner, outer, single});
  T.Text.ReformatAll();
  CursorAtStart();
  // Tag 0 without a list: the first code of the text.
  ASSERT_TRUE(Env.GotoWithTag(0, false, nullptr));
  EXPECT_EQ(test::Cursor(T.Text), std::make_pair(1, 1));
  EXPECT_EQ(Env.TextObjectAtCP(), Env.TextObjectGet(outer));
  // The partner of the outer pair, across the nested one; selected with `select`.
  TTextObj* closing = Env.TextObjectFindClosing(nullptr, true);
  EXPECT_EQ(closing, Env.TextObjectGet(outer));
  int start = 0, length = 0;
  ASSERT_TRUE(T.Text.GetSelPosLen(start, length));
  EXPECT_EQ(start, 4);  // "ab" and its paragraph end come first
  EXPECT_EQ(length, 7);
  EXPECT_EQ(Env.TextObjectFindClosing(Env.TextObjectGet(inner), false), Env.TextObjectGet(inner));

  struct Case {
    int tag;
    bool closing;
    std::initializer_list<int> list;
    bool useList;
    int expectedPos;  // in the second paragraph, -1: not found
  } cases[] = {
      {inner, false, {}, false, 3},
      {inner, true, {}, false, 5},
      {single, false, {}, false, 9},
      {single, true, {}, false, -1},
      {0, true, {}, false, 5},
      {0, false, {single}, true, 9},  // with a list, 0 stands for no entry
      {outer, true, {inner}, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << (c.closing ? " closing" : ""));
    TList list;
    for (int n : c.list)
      list.Add(reinterpret_cast<void*>(static_cast<intptr_t>(n)));
    CursorAtStart();
    const bool found = Env.GotoWithTag(c.tag, c.closing, c.useList ? &list : nullptr);
    EXPECT_EQ(found, c.expectedPos >= 0);
    if (found) {
      EXPECT_EQ(test::Cursor(T.Text), std::make_pair(1, c.expectedPos));
    }
  }

  // Next goes past the code under the cursor; Prior goes back to single objects only.
  CursorAtStart();
  ASSERT_TRUE(Env.GotoNext());
  EXPECT_EQ(test::Cursor(T.Text), std::make_pair(1, 1));
  ASSERT_TRUE(Env.GotoNext());
  EXPECT_EQ(test::Cursor(T.Text), std::make_pair(1, 3));
  EXPECT_EQ(T.Text.ActAttr.Reference, static_cast<uint32_t>(inner));
  ASSERT_TRUE(Env.GotoNext());
  EXPECT_EQ(test::Cursor(T.Text), std::make_pair(1, 9));
  EXPECT_FALSE(Env.GotoNext());
  T.Text.CPPosition = 11;
  ASSERT_TRUE(Env.GotoPrior());
  EXPECT_EQ(test::Cursor(T.Text), std::make_pair(1, 9));
  EXPECT_FALSE(Env.GotoPrior());
}

TEST_F(ObjectEnvTest, DeleteObjectRemovesEveryCodeOfTheEntry)
{
  const int twice = Code("twice"), pair = Code("pair"), other = Code("other");
  AddCodes("a\1b\2c", {twice, pair, other});
  AddCodes("d\1e\3f", {twice, pair});
  T.Text.ReformatAll();
  CursorAtStart();
  Env.DeleteObject(Env.TextObjectGet(twice));
  EXPECT_EQ(Shown(), "ab2c|de3f");
  EXPECT_EQ(Env.TextObjectGet(twice), nullptr);
  Env.DeleteObject(Env.TextObjectGet(pair));
  EXPECT_EQ(Shown(), "abc|def");
  EXPECT_NE(Env.TextObjectGet(other), nullptr);
  // DeleteAllInPar takes the remaining codes of the cursor paragraph.
  AddCodes("g\1", {other});
  T.Text.CPPar = T.Text.FirstPar()->Next->Next;
  T.Text.CPLine = T.Text.CPPar->FirstLine;
  Env.DeleteAllInPar();
  EXPECT_EQ(Shown(), "abc|def|g");
}

// A deleted object's entry lives on while an undo record refers to it: Undo brings the object
// back (painted from its entry, written to the saved text) and Redo takes it again.
TEST_F(ObjectEnvTest, UndoOfADeletedObjectBringsItBack)
{
  T.AddPar("ab");
  T.Text.ReformatAll();
  CursorAtStart();
  T.Text.CPPosition = 1;
  const int number = Env.Insert(std::make_unique<TWPOHorzLine>(nullptr));
  ASSERT_GT(number, 0);
  ASSERT_NE(T.Rtf().find("TWPOHorzLine"), std::string::npos);
  Env.Get(number)->ObjName = "rule";
  T.ExpectUndoRestores([&] {
    T.Text.SelectTextObject(Env.TextObjectGet(number));
    Env.DeleteSelected();
    EXPECT_EQ(Shown(), "ab");
    // Kept only for the undo record, it is none of the text's objects.
    EXPECT_EQ(Env.Count(), 0);
    EXPECT_EQ(Env.TextObjectGet(number), nullptr);
    EXPECT_EQ(Env.Get(number), nullptr);
    EXPECT_EQ(Env.FindName("rule"), nullptr);
    EXPECT_EQ(T.Rtf().find("TWPOHorzLine"), std::string::npos);
  });
  T.Text.Undo();
  EXPECT_EQ(Shown(), "a1b");
  ASSERT_NE(Env.TextObjectGet(number), nullptr);
  EXPECT_NE(dynamic_cast<TWPOHorzLine*>(Env.Get(number)), nullptr);
  EXPECT_EQ(Env.FindName("rule"), Env.Get(number));
  ASSERT_EQ(Env.Count(), 1);
  EXPECT_EQ(Env.GetTextObject(0), Env.Get(number));
  EXPECT_NE(T.Rtf().find("TWPOHorzLine"), std::string::npos);
  T.Text.Redo();
  EXPECT_EQ(Shown(), "ab");
  EXPECT_EQ(Env.Count(), 0);
}

// A frame shown while the view scrolls moves with the text, upwards no further than the text
// lies above the window.
TEST_F(ObjectEnvTest, TheFrameScrollsUpNoFurtherThanTheTextAboveTheWindow)
{
  T.AddPar("ab");
  T.Text.ReformatAll();
  CursorAtStart();
  const int number = Env.Insert(std::make_unique<TWPOHorzLine>(nullptr));
  T.Text.ReformatAll();
  Env.ShowFrame(Env.TextObjectGet(number));
  ASSERT_TRUE(Env.Frame().FrameVisible());
  const TRect start = Env.Frame().FrameBounds();
  T.Text.TopOffset = T.Text.ScreenToTwip(30);
  ASSERT_EQ(T.Text.TwipToScreen(T.Text.TopOffset), 30);
  T.Text.ScrollFrame(0, -100);
  EXPECT_EQ(Env.Frame().FrameBounds().Top, start.Top - 30);
  T.Text.ScrollFrame(4, 100);
  EXPECT_EQ(Env.Frame().FrameBounds().Top, start.Top + 70);
  EXPECT_EQ(Env.Frame().FrameBounds().Left, start.Left + 4);
}

TEST_F(ObjectEnvTest, UndoRestoresBoundsPositionAndMode)
{
  T.AddPar("ab");
  T.Text.ReformatAll();
  CursorAtStart();
  const int number = Env.Insert(Bitmap(20, 10));
  ASSERT_GT(number, 0);
  TTextObj* entry = Env.TextObjectGet(number);
  T.Text.EditOptions += TWPEditOptions{wpActivateUndo};
  T.Text.ReformatAll();

  T.Text.AlwaysNewUndolevel();
  Env.TextObjectBounds(entry, 2000, 1000);
  EXPECT_EQ(entry->Width, 2000);
  T.Text.Undo();
  EXPECT_EQ(entry->Width, 300);
  EXPECT_EQ(entry->Height, 150);

  T.Text.AlwaysNewUndolevel();
  const int x = entry->PositionX, y = entry->PositionY;
  Env.MoveTextObjectTo(entry, x + 500, y + 700);
  EXPECT_EQ(entry->Typ, wpotPar);
  EXPECT_EQ(entry->PositionY, y + 700);
  T.Text.Undo();
  EXPECT_EQ(entry->Typ, wpotChar);
  EXPECT_EQ(entry->PositionX, x);
  EXPECT_EQ(entry->PositionY, y);

  T.Text.AlwaysNewUndolevel();
  int movedX = -1;
  Env.OnMoveObjectToXY = [&](TTextObj*, int x, int) { movedX = x; };
  Env.ChangePositionMode(entry, wpotPar, wpwrLeft);
  EXPECT_EQ(entry->Mode, wpwrLeft);
  EXPECT_GE(movedX, 0);
  T.Text.Undo();
  EXPECT_EQ(entry->Typ, wpotChar);
  EXPECT_EQ(entry->Mode, wpwrAutomatic);
  T.Text.ReformatAll();
}

TEST_F(ObjectEnvTest, InsertAtXYPlacesOnTheParagraphForThatInsertionOnly)
{
  T.AddPar("ab");
  T.Text.ReformatAll();
  CursorAtStart();
  const int number = Env.InsertAtXY(Bitmap(8, 8), 96, 48);
  ASSERT_GT(number, 0);
  TTextObj* entry = Env.TextObjectGet(number);
  EXPECT_EQ(entry->Typ, wpotPar);
  EXPECT_EQ(entry->PositionX, 1440);
  EXPECT_EQ(entry->PositionY, 720);
  EXPECT_EQ(Env.DefaultType, wpotChar);
  EXPECT_EQ(Env.DefaultPositionX, 0);
}

// The frame has the object's own screen size (GetWidth, GetHeight) at every zoom, whatever size an
// earlier paint (at another zoom) left in the entry.
TEST_F(ObjectEnvTest, FrameHasTheObjectsScreenSizeAtEveryZoom)
{
  T.AddPar("ab");
  T.Text.ReformatAll();
  CursorAtStart();
  const int picture = Env.Insert(Bitmap(20, 10));  // 300 x 150 twips at 96 pixels per inch
  T.Text.ReformatAll();
  TTextObj* entry = Env.TextObjectGet(picture);
  auto* object = dynamic_cast<TWPObject*>(entry->Obj);
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->GetWidthTW(), 300);
  for (int zoom : {100, 200, 50}) {
    SCOPED_TRACE(zoom);
    T.Text.Zoom = zoom;
    entry->ScreenW = 7;
    entry->ScreenH = 5;
    ASSERT_GT(object->GetWidth(), 7);
    Env.ShowFrame(entry);
    const TRect& b = object->Bounds;
    EXPECT_EQ(b.Right - b.Left, object->GetWidth());
    EXPECT_EQ(b.Bottom - b.Top, object->GetHeight());
    EXPECT_EQ(Env.Frame().FrameBounds(), Rect(b.Left - 4, b.Top - 4, b.Right + 4, b.Bottom + 4));
    Env.HideFrame();
  }
  T.Text.Zoom = 100;
}

TEST_F(ObjectEnvTest, FrameHandlesFollowTheOptions)
{
  T.AddPar("ab");
  T.Text.ReformatAll();
  CursorAtStart();
  const int picture = Env.Insert(Bitmap(20, 10));
  CursorAtStart();
  auto rule = std::make_unique<TWPOHorzLine>(nullptr);
  const int line = Env.Insert(std::move(rule));
  CursorAtStart();
  auto field = std::make_unique<TWPObjectField>(nullptr);
  const int fieldNumber = Env.Insert(std::move(field));
  T.Text.ReformatAll();
  struct Case {
    int number;
    TWPEditOptions options;
    TWPObjectEnvIcons icons;
  } cases[] = {
      {picture, {wpObjectResizingWidth}, WPWidthIcons},
      {picture, {wpObjectResizingHeight, wpObjectResizingKeepRatio}, WPHeightIcons + WPCornerIcons},
      {line, {wpObjectResizingWidth, wpObjectResizingHeight, wpObjectResizingKeepRatio}, WPHeightIcons},
      {fieldNumber, {wpObjectResizingWidth, wpObjectResizingHeight}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    T.Text.EditOptions = c.options;
    Env.ShowFrame(Env.TextObjectGet(c.number));
    EXPECT_TRUE(Env.Frame().FrameVisible());
    EXPECT_EQ(Env.Frame().Icons(), c.icons);
    EXPECT_EQ(Env.Frame().FrameTextObject(), Env.TextObjectGet(c.number));
    const TRect& b = Env.TextObjectGet(c.number)->Obj->Bounds;
    EXPECT_EQ(Env.Frame().FrameBounds(), Rect(b.Left - 4, b.Top - 4, b.Right + 4, b.Bottom + 4));
    Env.HideFrame();
    EXPECT_FALSE(Env.Frame().FrameVisible());
  }
  // Not while hidden by the view options, nor without a selection.
  T.Text.ViewOptions += wpHideObjectFrame;
  Env.ShowFrame(Env.TextObjectGet(picture));
  EXPECT_FALSE(Env.Frame().FrameVisible());
  T.Text.ViewOptions -= wpHideObjectFrame;
  Env.ShowFrame(nullptr);
  EXPECT_EQ(T.Text.SelectedTextObj, nullptr);
  EXPECT_FALSE(Env.Frame().FrameVisible());
}

}  // namespace
}  // namespace ampwise
