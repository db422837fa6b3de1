// Member natives on real objects (the report printing interface on a snapshot writer, controls,
// pages, data views), the object checks of every member native, and the module source, compiler
// registry and event binding of the compile pass.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "report/project/RvCsBars.h"
#include "report/project/RvCsData.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderText.h"
#include "report/project/RvCsDraw.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"
#include "report/script/RvScriptCompiler.h"
#include "support/DedaTestClasses.h"
#include "support/RowBlockView.h"
#include "tests/report/output/NdrListing.h"
#include "tests/report/script/NativeScript.h"

namespace ampwise::test {
namespace {

// Runs one script native by its module and member name through CallScriptNative and hands back the
// outcome. A script error ends up in the outcome as Failed, Message or Rethrow, so a test can
// check either the text or the exception class.
NativeOutcome Call(const std::string& module, const std::string& name, const std::vector<NativeArg>& args,
                   int kind = NoResult)
{
  // Initialising a function-local static runs the lambda on the first call only, so the
  // registration procedures run once however many natives are called and whichever test comes
  // first.
  static const bool registered = [] {
    RunRegistrationProcs("RVCL");
    return true;
  }();
  (void)registered;
  return CallScriptNative(module, name, args, kind);
}

// The four edges as 32 raw bytes, in the order left, top, right, bottom. It serves both as a
// by-value rectangle argument and as the expected content of a `var` rectangle.
std::string Rect(double left, double top, double right, double bottom)
{
  const double values[4] = {left, top, right, bottom};
  // The length is passed because doubles such as 1.0 contain zero bytes, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<const char*>(values), sizeof values);
}

// All drawing happens in the OnPrint callback, which Execute runs. The stream it fills is then
// checked twice: as a list of records, and as the text page made from them.
TEST(ReportNatives, PrintThroughASnapshotWriterWithoutPrinters)
{
  TPrinterBackendGuard backend(std::make_unique<TRecordingPrinterBackend>());
  // The global device is dropped after the backend is swapped, so that none made under the former
  // backend is used here. It is dropped again below while the guard still holds the recording
  // backend.
  FreeGlobalDevice();
  TRvNDRWriter writer(nullptr);
  TMemoryStream stream;
  writer.SetStreamMode(smUser);
  writer.SetStream(&stream);
  writer.OnPrint = [&](TObject*) {
    // Takes the arguments by value so that it can put the writer in front of them as the object
    // the member is called on. Each call is also checked for failure here, so the lines below need
    // only look at results.
    auto base = [&](const std::string& name, std::vector<NativeArg> args, int kind = NoResult) {
      args.insert(args.begin(), Obj(&writer));
      NativeOutcome out = Call("RVBASE", "TBASEREPORT." + name, args, kind);
      EXPECT_FALSE(out.Failed()) << name << ": " << out.Message;
      return out;
    };
    base("SETFONT", {S("Arial"), D(12)});
    EXPECT_EQ(base("GETFONTNAME", {}, StringResult).ResultText, "Arial");
    EXPECT_EQ(base("GETFONTSIZE", {}, DoubleResult).Double(), 12);
    base("GOTOXY", {D(1.5), D(2)});
    EXPECT_EQ(base("GETXPOS", {}, DoubleResult).Double(), 1.5);
    EXPECT_EQ(base("GETYPOS", {}, DoubleResult).Double(), 2);
    base("SETTABSHADE", {W(150)});
    // Shades are held at 100: 150 goes in and 100 comes back.
    EXPECT_EQ(base("GETTABSHADE", {}, IntResult).Int(), 100);
    // Index 11 is answered with a zero byte and not with an error, since `base` would report a
    // failed call.
    EXPECT_EQ(base("SAVEPOS", {W(11)}, ByteResult).Result[0], 0);
    base("PRINTXY", {D(1), D(1), S("Hello")});
    base("RECTANGLE", {D(1), D(2), D(3), D(4)});
    // A factor of 25.4 units to the inch is recognised as millimetres. It has to follow the
    // printing calls: set earlier, the 1 given to PRINTXY would no longer mean one inch, and the
    // text page checked below would change.
    base("SETUNITSFACTOR", {D(25.4)});
    EXPECT_EQ(base("GETUNITS", {}, ByteResult).Result[0], unMM);
    // An enumeration beyond its values is refused before the member sees it.
    EXPECT_THROW(Call("RVBASE", "TBASEREPORT.SETPEN", {Obj(&writer), W(0), W(9), W(1), W(4)}).Rethrow(), ERangeError);
  };
  writer.Execute();
  FreeGlobalDevice();
  const std::string bytes(stream.Bytes());
  DumpStream(bytes);
  bool hello = false;
  bool rectangle = false;
  for (const TListedRecord& record : ListRecords(bytes)) {
    // The results are or-ed together, so that a later record of another kind cannot clear a match
    // already found.
    hello |= record.Code == ndrLeftText;
    rectangle |= record.Code == ndrRectangle;
  }
  EXPECT_TRUE(hello);
  EXPECT_TRUE(rectangle);

  // The text exporter puts "Hello", printed at 1 inch, on line 6 at column 10 (six lines and ten
  // columns per inch).
  TRvRenderText text(nullptr);
  TMemoryStream exported;
  text.SetOutputStream(&exported);
  // Writing left the position at the end of the stream; the converter needs it back at the first
  // record.
  stream.SetPosition(0);
  TRPConverter(stream, text).Generate(0);
  const std::string page(exported.Bytes());
  EXPECT_TRUE(page.starts_with("\r\n\r\n\r\n\r\n\r\n         Hello\r\n")) << page;
}

TEST(ComponentNatives, ControlGeometry)
{
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  auto* control = new TTestControl(page);
  auto member = [&](const std::string& name, std::vector<NativeArg> args, int kind = NoResult) {
    args.insert(args.begin(), Obj(control));
    NativeOutcome out = Call("RVCLASS", "TDEDACONTROL." + name, args, kind);
    EXPECT_FALSE(out.Failed()) << name << ": " << out.Message;
    return out;
  };
  // With left 1, top 2, right 4 and bottom 6 the width read back is 4 - 1 = 3, while the bottom
  // edge comes back as given.
  member("SETBOUNDSRECT", {Bytes(Rect(1, 2, 4, 6))});
  EXPECT_EQ(member("GETWIDTH", {}, DoubleResult).Double(), 3);
  EXPECT_EQ(member("GETBOTTOM", {}, DoubleResult).Double(), 6);
  // Var(32) supplies a 32-byte buffer for the native to fill; its content afterwards is in Vars[0]
  // and must match the rectangle byte for byte.
  NativeOutcome rect = member("GETBOUNDSRECT", {Var(32)});
  EXPECT_EQ(rect.Vars[0], Rect(1, 2, 4, 6));
  // A `var` rectangle of fewer than 32 bytes is refused.
  EXPECT_EQ(Call("RVCLASS", "TDEDACONTROL.GETBOUNDSRECT", {Obj(control), W(0)}).Message, "Invalid address mode");

  // The adjusted geometry is a snapshot, so it must be taken before the control moves: ADJLEFT
  // then still gives the old left edge 1 while GETLEFT gives 5. Taken after SETLEFT, both would be
  // 5 and the test would show nothing.
  control->SaveAdjusted();
  member("SETLEFT", {D(5)});
  EXPECT_EQ(member("ADJLEFT", {}, DoubleResult).Double(), 1);
  EXPECT_EQ(member("GETLEFT", {}, DoubleResult).Double(), 5);
  member("SETDISPLAYON", {W(doPreviewOnly)});
  EXPECT_EQ(control->DisplayOn, doPreviewOnly);
  // The value 4 lies outside the enumeration, so the call ends in a range error.
  EXPECT_THROW(Call("RVCLASS", "TDEDACONTROL.SETDISPLAYON", {Obj(control), W(4)}).Rethrow(), ERangeError);
  EXPECT_EQ(Call("RVCLASS", "TDEDACOMPONENT.GETVISIBLE", {Obj(control)}, ByteResult).Result[0], 1);
  Call("RVCLASS", "TDEDACOMPONENT.HIDE", {Obj(control)});
  EXPECT_FALSE(control->Visible());
}

TEST(ComponentNatives, PagesCheckTheirTargetAndSwapOnOrientation)
{
  TDedaProjectManager project(nullptr);
  auto* report = new TDedaReport(&project);
  auto* page = new TDedaPage(report);
  auto* next = new TDedaPage(report);
  EXPECT_FALSE(Call("RVCLASS", "TDEDAPAGE.SETGOTOPAGE", {Obj(page), Obj(next)}).Failed());
  EXPECT_EQ(page->GotoPage(), next);
  EXPECT_THROW(Call("RVCLASS", "TDEDAPAGE.SETGOTOPAGE", {Obj(page), Obj(report)}).Rethrow(), EInvalidCast);
  // The refused call must leave the earlier target in place, which shows that the class is checked
  // before the page is changed.
  EXPECT_EQ(page->GotoPage(), next);
  // Zero stands for nil. As an argument it is accepted and clears the target, unlike a nil object
  // to call the member on, which is an access violation.
  EXPECT_FALSE(Call("RVCLASS", "TDEDAPAGE.SETGOTOPAGE", {Obj(page), W(0)}).Failed());
  EXPECT_EQ(page->GotoPage(), nullptr);

  // Both sizes are read before the orientation changes, because afterwards each getter must return
  // what the other one gave before.
  const double width = page->PageWidth();
  const double height = page->PageHeight();
  Call("RVCLASS", "TDEDAPAGE.SETORIENTATION", {Obj(page), W(poLandScape)});
  EXPECT_EQ(Call("RVCLASS", "TDEDAPAGE.GETPAGEWIDTH", {Obj(page)}, DoubleResult).Double(), height);
  EXPECT_EQ(Call("RVCLASS", "TDEDAPAGE.GETPAGEHEIGHT", {Obj(page)}, DoubleResult).Double(), width);

  Call("RVPROJ", "TDEDAPROJECTMANAGER.SETPARAM", {Obj(&project), S("Who"), S("Me")});
  EXPECT_EQ(Call("RVPROJ", "TDEDAPROJECTMANAGER.GETPARAM", {Obj(&project), S("Who")}, StringResult).ResultText, "Me");
  Call("RVPROJ", "TDEDAREPORT.SETCOPIES", {Obj(report), W(3)});
  EXPECT_EQ(report->Copies, 3);
}

TEST(ComponentNatives, AliasesOfDrawingTextAndBarCodeMembers)
{
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  auto* line = new TDedaLine(page);
  Call("RVCSDRAW", "TDEDALINE.SETCOLOR", {Obj(line), W(0x123456)});
  EXPECT_EQ(line->GetForeColor(), 0x123456);
  // The colour of a line is its foreground colour under another name, so the value set through the
  // native is seen by GetForeColor and by the native getter alike.
  EXPECT_EQ(Call("RVCSDRAW", "TDEDALINE.GETCOLOR", {Obj(line)}, IntResult).Int(), 0x123456);
  auto* box = new TDedaRectangle(page);
  Call("RVCSDRAW", "TDEDASURFACE.SETBACKCOLOR", {Obj(box), W(0xFF)});
  EXPECT_EQ(box->GetBackColor(), 0xFF);
  // A line is no surface.
  EXPECT_THROW(Call("RVCSDRAW", "TDEDASURFACE.GETBACKCOLOR", {Obj(line)}, IntResult).Rethrow(), EInvalidCast);

  auto* text = new TDedaText(page);
  text->SetForeColor(0x00FF00);
  EXPECT_EQ(Call("RVCSSTD", "TDEDACUSTOMTEXT.GETCOLOR", {Obj(text)}, IntResult).Int(), 0x00FF00);
  NativeOutcome font = Call("RVCSSTD", "TDEDACUSTOMTEXT.GETFONT", {Obj(text)}, IntResult);
  // Objects reach a script as integer handles. Turning the handle back into a pointer shows that
  // the script gets the text's own font and not a copy.
  EXPECT_EQ(ScriptObjectOf(static_cast<uint32_t>(font.Int())), text->Font());

  auto* code = new TDedaCode39BarCode(page);
  // The native belongs to the base class of bar codes and is called on a Code 39 object: a derived
  // class passes the object check.
  Call("RVCSBARS", "TDEDABASEBARCODE.SETTEXT", {Obj(code), S("ABC")});
  EXPECT_EQ(code->GetText(), "ABC");
  EXPECT_EQ(Call("RVCSBARS", "TDEDABASEBARCODE.GETTEXT", {Obj(code)}, StringResult).ResultText, "ABC");
  Call("RVCSBARS", "TDEDACODE39BARCODE.SETEXTENDED", {Obj(code), W(1)});
  EXPECT_TRUE(code->Code39().Extended());
  EXPECT_THROW(Call("RVCSBARS", "TDEDABASEBARCODE.SETBARCODEROTATION", {Obj(code), W(4)}).Rethrow(), ERangeError);
}

TEST(ComponentNatives, CalculationsMoveExtendedValuesAndTheirTotals)
{
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  auto* op = new TDedaCalcOp(page);
  // One third has no exact binary form, so where long double is wider than double, a value that
  // passed through a double on its way would differ in the last bits and fail the exact
  // comparisons below.
  const long double third = 1.0L / 3;
  Call("RVCSDATA", "TDEDACALCOP.SETSRC1VALUE", {Obj(op), E(third)});
  EXPECT_EQ(op->Src1.Value, third);
  EXPECT_EQ(Call("RVCSDATA", "TDEDACALCOP.GETSRC1VALUE", {Obj(op)}, ExtendedResult).Extended(), third);
  Call("RVCSDATA", "TDEDACALCOP.SETSRC2FUNCTION", {Obj(op), W(cfSqrt)});
  EXPECT_EQ(op->Src2.Function, cfSqrt);
  // One past coAverage is already out of range, which pins coAverage as the last operator
  // accepted.
  EXPECT_THROW(Call("RVCSDATA", "TDEDACALCOP.SETOPERATOR", {Obj(op), W(coAverage + 1)}).Rethrow(), ERangeError);
  auto* total = new TDedaCalcText(page);
  Call("RVCSDATA", "TDEDACALCTEXT.SETCALCTYPE", {Obj(total), W(ctMax)});
  EXPECT_EQ(total->Total.CalcType, ctMax);
  EXPECT_EQ(Call("RVCSDATA", "TDEDACALCTEXT.GETCALCTYPE", {Obj(total)}, ByteResult).Result[0], ctMax);
  auto* controller = new TDedaCalcController(page);
  Call("RVCSDATA", "TDEDACALCCONTROLLER.SETINITVALUE", {Obj(controller), E(2.5L)});
  EXPECT_EQ(controller->InitValue, 2.5L);
}

// Every member native resolves its object before it touches anything: nil and freed objects are an
// access violation naming the native, an object of another class an invalid cast.
TEST(ComponentNatives, ObjectsAreResolvedAndCheckedFirst)
{
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  auto* control = new TTestControl(page);
  // The handle has to be taken while the control exists. After the delete it is a nonzero number
  // that no longer leads to an object, which is a different case from nil.
  const uint32_t stale = ScriptObjectHandle(control);
  delete control;
  struct Case {
    const char* Module;
    const char* Name;
    std::vector<NativeArg> Args;
    const char* Message;
  };
  const Case cases[] = {
      {"RVCLASS", "TDEDACONTROL.GETLEFT", {W(0)}, "Access violation in TDEDACONTROL.GETLEFT"},
      {"RVCLASS", "TDEDACONTROL.GETLEFT", {W(stale)}, "Access violation in TDEDACONTROL.GETLEFT"},
      {"RVCLASS", "TDEDACONTROL.SETLEFT", {Obj(page), D(1)}, "Invalid class typecast"},
      {"RVBASE", "TBASEREPORT.PRINT", {Obj(page), S("x")}, "Invalid class typecast"},
      {"RVCLASS", "TDEDACONTROL.SETBOUNDSRECT", {W(0), Bytes(Rect(0, 0, 1, 1))},
       "Access violation in TDEDACONTROL.SETBOUNDSRECT"},
      {"RVDATA", "TDEDABASEDATAVIEW.EOF", {Obj(page)}, "Invalid class typecast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case ends in an error, so the result kind passed here does not matter, even for
    // GETLEFT, which otherwise gives a double.
    EXPECT_EQ(Call(c.Module, c.Name, c.Args, IntResult).Message, c.Message);
  }
  // The loop compares messages only; rethrowing shows that the errors also come out as the
  // exception classes that C++ callers catch.
  EXPECT_THROW(Call("RVCLASS", "TDEDACONTROL.GETLEFT", {W(0)}, DoubleResult).Rethrow(), EAccessViolation);
  EXPECT_THROW(Call("RVCLASS", "TDEDACONTROL.GETLEFT", {Obj(page)}, DoubleResult).Rethrow(), EInvalidCast);
  EXPECT_EQ(Call("RVDATA", "TDEDADATAFIELD.ASBLOB", {Obj(page)}, IntResult).Message, "Invalid class typecast");
}

TEST(DataNatives, FieldsAndRowsOfAView)
{
  TDedaProjectManager project(nullptr);
  auto* view = new TRowBlockView(&project);
  auto* number = new TDedaIntegerField(view);
  number->SetParent(view);
  number->SetFieldName("Number");
  number->ColumnIndex = 0;
  auto* name = new TDedaStringField(view);
  name->SetParent(view);
  name->SetFieldName("Name");
  name->ColumnIndex = 1;
  // Two rows whose columns match the ColumnIndex of the fields: index 0 is the number and index 1
  // the text.
  view->Rows = {TRowBlockView::Row(7, "seven"), TRowBlockView::Row(-1, "minus one")};
  view->Columns()->AddObject("Number", number);
  view->Columns()->AddObject("Name", name);

  Call("RVDATA", "TDEDABASEDATAVIEW.FIRST", {Obj(view)});
  NativeOutcome found = Call("RVDATA", "TDEDABASEDATAVIEW.FIELDBYNAME", {Obj(view), S("Name")}, IntResult);
  ASSERT_FALSE(found.Failed()) << found.Message;
  EXPECT_EQ(ScriptObjectOf(static_cast<uint32_t>(found.Int())), name);
  // An unknown field name gives nil, not an error.
  EXPECT_EQ(Call("RVDATA", "TDEDABASEDATAVIEW.FIELDBYNAME", {Obj(view), S("None")}, IntResult).Int(), 0);
  // The handle that FIELDBYNAME returned is passed straight back as the object, the way a script
  // would chain the two calls.
  EXPECT_EQ(Call("RVDATA", "TDEDADATAFIELD.ASSTRING", {W(found.Int())}, StringResult).ResultText, "seven");
  EXPECT_EQ(Call("RVDATA", "TDEDADATAFIELD.ASINTEGER", {Obj(number)}, IntResult).Int(), 7);
  // A currency is a 64-bit integer counting ten-thousandths, so 7 is returned as 70000.
  EXPECT_EQ(Call("RVDATA", "TDEDADATAFIELD.ASCURRENCY", {Obj(number)}, CurrencyResult).Int64(), 70000);
  EXPECT_EQ(Call("RVDATA", "TDEDABASEDATAVIEW.EOF", {Obj(view)}, ByteResult).Result[0], 0);
  Call("RVDATA", "TDEDABASEDATAVIEW.NEXT", {Obj(view)});
  EXPECT_EQ(Call("RVDATA", "TDEDADATAFIELD.ASSTRING", {Obj(name)}, StringResult).ResultText, "minus one");
  // The first NEXT moved to the second row; this one goes past it, and only then is EOF expected
  // to be 1.
  Call("RVDATA", "TDEDABASEDATAVIEW.NEXT", {Obj(view)});
  EXPECT_EQ(Call("RVDATA", "TDEDABASEDATAVIEW.EOF", {Obj(view)}, ByteResult).Result[0], 1);
}

// Runs `a` as a module named RVDATA with `initial` at data 0 and `field`'s handle at data 8, once
// or, when it suspends, again from where it stopped; gives the error of the last run ("" for none)
// and the data area.
std::pair<std::string, std::string> RunOnField(const ScriptAsm& a, TDedaDataField* field, bool resume,
                                               const std::string& initial = "")
{
  ModuleBuilder b("RVDATA");
  b.Code = a.Finish();
  b.Fixups = a.Fixups;
  // Room for the layout the tests use: the copy's address at 0, its size at 4, the field's handle
  // at 8, and bytes copied out at 16 and 24.
  b.DataSize = 48;
  TMemoryStream stream;
  const std::string bytes = b.Bytes();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  auto module = TRCPUModule::CreateFromStream(stream, nullptr, nullptr);
  Call("SYSFUNC", "BEEP", {});  // the table is registered
  // Linking needs the table of natives, so it comes after the call above that makes sure of its
  // registration.
  LinkModule(module.get());
  // `initial` must fit into the data area. It is copied before the handle is stored, so anything
  // it holds at 8 to 11 is overwritten; the tests pass four bytes or none.
  std::memcpy(module->GetData(), initial.data(), initial.size());
  StoreWord(module->GetData() + 8, ScriptObjectHandle(field));
  // The slot carries a suspended run from one Execute to the next. It lives outside the loop so
  // that the second call finds the state of the first and goes on from there.
  std::unique_ptr<TDedaSuspendState> slot;
  std::string error;
  for (int run = 0; run < (resume ? 2 : 1); ++run) {
    try {
      module->Execute(0, slot);
    } catch (const Exception& e) {
      error = e.Message();
    }
  }
  // The data area is copied out with its full length, zero bytes included, because the module and
  // its memory go when this function returns.
  return {error, std::string(reinterpret_cast<const char*>(module->GetData()), 48)};
}

TEST(DataNatives, AsBlobGivesAReadOnlyCopyThatLastsUntilTheRunEnds)
{
  using A = ScriptAsm;
  TDedaProjectManager project(nullptr);
  auto* view = new TRowBlockView(&project);
  auto* number = new TDedaIntegerField(view);
  number->SetParent(view);
  number->ColumnIndex = 0;
  auto* name = new TDedaStringField(view);
  name->SetParent(view);
  name->ColumnIndex = 1;
  std::vector<uint8_t> nameless = TRowBlockView::Row(-2, "");
  // An empty text would still count as a value, so the row is built with one and the four bytes at
  // offset 8 are then cleared.
  std::memset(nameless.data() + 8, 0, 4);  // the text column has no value
  // The four bytes of 0x01020304 all differ, so their order can be seen when the integer is read
  // as a blob.
  view->Rows = {TRowBlockView::Row(0x01020304, "seven"), nameless};
  Call("RVDATA", "TDEDABASEDATAVIEW.FIRST", {Obj(view)});

  // ASBLOB into data 0 and DATASIZE into data 4; the copy's bytes to data 16, a suspension, then
  // the bytes again to data 24 and a write into the copy, which fails.
  A a;
  a.Arg(A::Data(8)).PushAddr(A::Data(0)).CallNative(5, A::Stack(0), "TDEDADATAFIELD.ASBLOB").DropBytes(4);
  a.Arg(A::Data(8)).PushAddr(A::Data(4)).CallNative(5, A::Stack(0), "TDEDADATAFIELD.DATASIZE").DropBytes(4);
  // The target address is pushed first, then the source. The source is the word stored at data 0,
  // that is, the address of the copy, and 5 is the length of "seven".
  a.PushAddr(A::Data(16)).PushValue(A::Data(0)).CopyTo(5).Suspend();
  a.PushAddr(A::Data(24)).PushValue(A::Data(0)).CopyTo(5);
  // The same copy with the operands the other way round: the target is now the read-only copy, so
  // the run ends in an error here.
  a.PushValue(A::Data(0)).PushAddr(A::Data(16)).CopyTo(1).End();
  const auto [error, data] = RunOnField(a, name, true);
  EXPECT_EQ(error, "Invalid address mode");
  EXPECT_NE(LoadWord(reinterpret_cast<const uint8_t*>(data.data())), 0u);
  // The low byte of the size word at data 4: "seven" has five bytes.
  EXPECT_EQ(data[4], 5);
  EXPECT_EQ(data.substr(16, 5), "seven");
  // These bytes are copied after the suspension, so their presence also shows that the error came
  // from the write that follows and not from reading the copy again.
  EXPECT_EQ(data.substr(24, 5), "seven") << "kept by the suspended run's state";

  // An integer gives its four bytes; the copy is gone once the run has ended.
  A integer;
  integer.Arg(A::Data(8)).PushAddr(A::Data(0)).CallNative(5, A::Stack(0), "TDEDADATAFIELD.ASBLOB").DropBytes(4);
  integer.PushAddr(A::Data(16)).PushValue(A::Data(0)).CopyTo(4).End();
  const auto [integerError, integerData] = RunOnField(integer, number, false);
  EXPECT_EQ(integerError, "");
  // The lowest byte comes first, so 0x01020304 appears as 04 03 02 01.
  EXPECT_EQ(integerData.substr(16, 4), std::string("\x04\x03\x02\x01", 4));
  A later;
  later.PushAddr(A::Data(16)).PushValue(A::Data(0)).CopyTo(4).End();
  // Hands the address left in data 0 by the ended run to a fresh module. It is still a nonzero
  // word, but the region it named is gone, so reading through it fails.
  EXPECT_EQ(RunOnField(later, number, false, integerData.substr(0, 4)).first, "Invalid address mode")
      << "an address kept from an ended run";

  // Without a value: nil and no region.
  Call("RVDATA", "TDEDABASEDATAVIEW.NEXT", {Obj(view)});
  // The view now stands on the second row, where the text column was cleared. The number there is
  // -2, a value like any other, so its blob is not nil.
  EXPECT_EQ(Call("RVDATA", "TDEDADATAFIELD.ASBLOB", {Obj(name)}, IntResult).Int(), 0);
  EXPECT_NE(Call("RVDATA", "TDEDADATAFIELD.ASBLOB", {Obj(number)}, IntResult).Int(), 0) << "the integer has one";
}

// ---- source generation and the compiler registry ----

// Puts a ScriptClassProc in place that knows the test control, for a test's duration.
class ScriptClassHook {
public:
  // Keeps the hook that was in place so that the destructor can put it back. The replacement
  // answers for TTestControl only and leaves `scriptClass` untouched for other classes.
  ScriptClassHook() : FSaved(ScriptClassProc)
  {
    ScriptClassProc = [](const AnsiString& className, AnsiString& scriptClass) {
      if (className == "TTestControl")
        scriptClass = "RvTest";
    };
  }
  // Restoring in the destructor also covers a test that returns early from a failed ASSERT.
  ~ScriptClassHook() { ScriptClassProc = FSaved; }

private:
  std::function<void(const AnsiString&, AnsiString&)> FSaved;
};

// Splits the generated source at its CR LF pairs: "a", CR LF, "b", CR LF gives two lines. Text
// after the last pair is not returned, so a line counts only once it is ended.
std::vector<std::string> Lines(TScriptModuleSource& source)
{
  std::string text(source.Text.Bytes());
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  return lines;
}

// A project with one report, one page and two controls, of which only Text1 has an event. The
// pointers are not deleted here, because each object is created with an owner that leads back to
// Project.
struct CompileFixture {
  TDedaProjectManager Project{nullptr};
  TDedaReport* Report;
  TDedaPage* Page;
  TTestControl* Text1;
  TTestControl* Text2;

  CompileFixture()
  {
    Project.SetName("Project1");
    Report = new TDedaReport(&Project);
    Report->SetName("Report1");
    Page = new TDedaPage(Report);
    Page->SetName("Page1");
    Text1 = new TTestControl(Page);
    Text1->SetName("Text1");
    Text1->OnGetText = std::make_unique<TDedaStringEvent>();
    Text1->OnGetText->Sender = Text1;
    // Header is the user's text between the parameter list and `begin`, here a local variable;
    // Body goes between `begin` and `end`.
    Text1->OnGetText->Header = "var N: integer;";
    Text1->OnGetText->Body = "Value := 'Done';";
    Text2 = new TTestControl(Page);
    Text2->SetName("Text2");
  }
};

TEST(ScriptCompiler, SourceOfAPageWithAnEvent)
{
  ScriptClassHook hook;
  CompileFixture f;
  TRCPUModule module(&f.Project, f.Page);
  module.BuildSource();
  TScriptModuleSource& source = module.SourceState();
  // The text must be rewound after it is built, because a compiler reads it from the current
  // position.
  EXPECT_EQ(source.Text.Position(), 0);
  const std::vector<std::string> lines = Lines(source);
  ASSERT_EQ(source.EventNames.size(), 1u);
  EXPECT_EQ(source.EventNames[0].first, "Text1_OnGetText");
  TDedaStringEvent& event = *f.Text1->OnGetText;
  // The fixture never sets this name, so building the source has filled it in. Joined to the
  // control's name it makes Text1_OnGetText.
  EXPECT_EQ(event.Name, "OnGetText");

  // The RVTEST import is there because of the hook, which gives RvTest for the controls' class.
  // The enclosing project and report are imported separately, in the implementation part.
  const std::vector<std::string> head = {"module Report1_Page1;", "", "definition", "", "import", "  RVBASE,",
                                         "  RVCLASS,", "  RVDATA,", "  RVTEST,", "  SYSFUNC;", "", "var",
                                         "  Text1: TTestControl;", "  Text2: TTestControl;", "", "implementation",
                                         "", "import", "  Project1,", "  Report1;", ""};
  // Guards the iterator range below, which would run past the end if the source were shorter than
  // the expected head.
  ASSERT_GT(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
  // The header text takes four lines and ends in the parameters; the user's header follows.
  const std::string header = event.BuildHeader();
  EXPECT_TRUE(header.ends_with("(Self: TTestControl; var Value: string);")) << header;
  EXPECT_EQ(event.HeaderLine, static_cast<int32_t>(head.size()) + 4 + 1);
  EXPECT_EQ(lines[event.HeaderLine - 1], "var N: integer;");
  EXPECT_EQ(lines[event.HeaderLine], "begin");
  EXPECT_EQ(event.BodyLine, event.HeaderLine + 2);
  EXPECT_EQ(lines[event.BodyLine - 1], "Value := 'Done';");
  EXPECT_EQ(lines[event.BodyLine], "end Text1_OnGetText;");
  EXPECT_EQ(lines.back(), "end Report1_Page1;");
  EXPECT_EQ(source.LineCount, static_cast<int32_t>(lines.size()));
  // Building the source does not name the module; the name is set when a compiler fills it.
  EXPECT_EQ(module.Name(), "");
}

TEST(ScriptCompiler, WithoutACompilerThePassFailsAndTheItemStillNeedsIt)
{
  TStringList names;
  // A leftover entry shows that the enumeration empties the list first instead of adding to it.
  names.Add("left over");
  ASSERT_TRUE(EnumCompilersProc);
  EnumCompilersProc(&names);
  EXPECT_EQ(names.Count(), 0);

  CompileFixture f;
  f.Page->SetCompileNeeded(true);
  std::vector<std::string> messages;
  auto saved = CompileStatusProc;
  // The callback refers to the local list of messages, so the former one is put back as soon as
  // the pass ends. The status may be null and is checked before use.
  CompileStatusProc = [&](TDedaCompileStatus* status) {
    if (status)
      messages.push_back(status->Message);
  };
  EXPECT_FALSE(f.Project.CompileProject());
  CompileStatusProc = saved;
  EXPECT_EQ(messages, std::vector<std::string>{"General Compiler Error - No script compiler is installed."});
  // A failed pass must leave the flag set, otherwise the item would be taken as compiled and not
  // tried again.
  EXPECT_TRUE(f.Project.CompileNeeded());
  // The second phase alone finds no compiler either.
  TRCPUModule module(&f.Project, f.Page);
  EXPECT_THROW(module.Compile(false), EDedaException);
}

// A compiler that fills the page's module from a module stream written by ModuleBuilder: one
// function "Text1_OnGetText" that stores "Done" in the event's Value.
class TestCompiler : public TScriptCompiler {
public:
  // Static because the registry gets its compilers from a factory: the count has to span all
  // instances. The test sets it to zero before the pass.
  static inline int Phases = 0;
  void Compile(TStream& source, const AnsiString& moduleName, int32_t phase, TRCPUModule& module) override
  {
    ++Phases;
    EXPECT_EQ(source.Position(), 0);
    // Every call is counted, but only phase 1 of the page's module produces code; the other
    // modules stay as they are.
    if (phase != 1 || moduleName != "Report1_Page1")
      return;
    using A = ScriptAsm;
    A a;
    // Value is a `var` parameter, so the frame slot at 12 holds its address. That is pushed as the
    // target, followed by the text to store.
    a.Enter(0).PushValue(A::Frame(12)).PushText(A::Data(0), "Done").Byte(122).Return(0);
    ModuleBuilder b(moduleName);
    IdSpec function;
    function.Kind = 3;
    // Written in capitals although the source names it Text1_OnGetText; the event is still bound,
    // so the match does not depend on case.
    function.Name = "TEXT1_ONGETTEXT";
    function.Entry = 0;
    b.Id(function);
    b.DataSize = 4;
    b.Code = a.Finish();
    TMemoryStream stream;
    const std::string bytes = b.Bytes();
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    TStreamHelper h(&stream);
    // From here the fields are read in the order Bytes() writes them. Values without use here are
    // read and dropped all the same, since skipping one would shift all that follow.
    module.SetName(h.ReadString());
    h.ReadByte();
    char header[12];
    h.ReadBuf(header, 12);
    h.ReadVarInt();  // no imports
    module.Scope().LoadFromStream(h);
    module.Scope().SetDataSize(h.ReadVarInt());
    const int32_t size = h.ReadVarInt();
    // The code buffer gets its size before the read, which writes straight into it.
    module.Code().resize(static_cast<size_t>(size));
    h.ReadBuf(module.Code().data(), size);
    module.SetStackSize(h.ReadVarInt());
    module.SetEntryPosition(h.ReadVarInt());
  }
};

TEST(ScriptCompiler, ARegisteredCompilerBindsTheEventsAndTheirCodeRuns)
{
  ScriptClassHook hook;
  RegisterScriptCompiler("Other", [] { return std::make_unique<TestCompiler>(); });
  RegisterScriptCompiler("scriptcompiler", [] { return std::make_unique<TestCompiler>(); });
  TStringList names;
  EnumCompilersProc(&names);
  EXPECT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Strings(0), "Other");

  CompileFixture f;
  // A position that no binding would give, so that the 0 found later must have been written by the
  // pass.
  f.Text1->OnGetText->Position = 99;
  TestCompiler::Phases = 0;
  std::vector<std::string> messages;
  auto saved = CompileStatusProc;
  CompileStatusProc = [&](TDedaCompileStatus* status) {
    if (status)
      messages.push_back(status->Message);
  };
  const bool compiled = f.Project.CompileProject();
  CompileStatusProc = saved;
  // Both are removed before the first ASSERT after the pass, so a failure cannot leave them
  // registered for later tests. The capitals differ from the name registered, and the empty list
  // at the end shows it was found anyway.
  UnregisterScriptCompiler("SCRIPTCOMPILER");
  UnregisterScriptCompiler("Other");
  ASSERT_TRUE(compiled) << (messages.empty() ? "" : messages[0]);
  // The three items are the project, the report and the page.
  EXPECT_EQ(TestCompiler::Phases, 6);  // two phases of three items
  TDedaStringEvent& event = *f.Text1->OnGetText;
  EXPECT_EQ(event.Position, 0);
  // The event keeps the item whose module holds its code, so Execute knows where position 0
  // applies.
  EXPECT_EQ(event.ModuleOwner, f.Page);
  EXPECT_EQ(ItemModule(f.Page)->DataSize(), 4);

  event.Execute();
  EXPECT_EQ(event.Value, "Done");
  EnumCompilersProc(&names);
  EXPECT_EQ(names.Count(), 0);
}

}  // namespace
}  // namespace ampwise::test
