// The natives of the report component modules: "RVCLASS" (component base classes), "RVCSBARS",
// "RVCSDATA", "RVCSDRAW", "RVCSRPT", "RVCSSTD" (the component units), "RVDATA" (fields, data views,
// databases, security) and "RVPROJ" (reports and the project manager).
#include <cstring>

#include "report/project/RvClass.h"
#include "report/project/RvCsBars.h"
#include "report/project/RvCsData.h"
#include "report/project/RvCsDraw.h"
#include "report/project/RvCsRpt.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvDatabase.h"
#include "report/project/RvDriverDataView.h"
#include "report/project/RvProj.h"
#include "report/project/RvSecurity.h"
#include "report/script/RvScriptCPU.h"
#include "report/script/RvScriptLibrary.h"
#include "report/script/RvScriptNativeWrap.h"

namespace ampwise {
namespace {

// TDEDACONTROL.GETBOUNDSRECT (var rectangle): left, top, right, bottom as four 8-byte floats.
void ControlGetBoundsRect(TDedaNativeCall& call)
{
  // The 2 counts the call's parameter words with the object included: one word for the address of
  // the var rectangle and one for the control, which comes last. The count has to match the reads
  // that follow, Var and then Word. The name is written out by hand because a RAW entry passes no
  // name to its function, so a rename has to be made both here and in ComponentTable.
  auto* control = native_detail::Self<TDedaControl>(call, 2, "TDEDACONTROL.GETBOUNDSRECT");
  // Var(32) takes the rectangle's address parameter and asks for 32 bytes to write to, 4 edges of
  // 8 bytes, the same size that the memcpy below fills. It has to be read before the control's
  // word, because parameters are taken in order with the object last. If the rectangle ever gained
  // a field, this size, the array below and the script's own record would have to change together.
  uint8_t* rect = call.Var(32);
  // The result is dropped because Self has already fetched the control. The read still matters: it
  // steps over the object's word, so that the call uses up the 2 words it declared.
  call.Word();
  // The edges are gathered in a local array in the order of the script's record: left at byte 0,
  // top at 8, right at 16, bottom at 24. The last two are edge positions, not a width and a
  // height: a control with left 1, top 2, right 5 and bottom 4 gives 1, 2, 5, 4. The getters have
  // finished before the first byte of the rectangle is written, so if one of them throws, the
  // script's record keeps its old contents.
  const double values[4] = {control->GetLeft(), control->GetTop(), control->GetRight(), control->GetBottom()};
  // The bytes are copied instead of being assigned through a double pointer, because rect is a
  // plain byte address that promises no alignment for a double. sizeof values is 4 * 8 = 32, which
  // fills exactly the space that Var was asked for.
  std::memcpy(rect, values, sizeof values);
}

// TDEDACONTROL.SETBOUNDSRECT (rectangle): the 32 bytes of the rectangle, in one update.
void ControlSetBoundsRect(TDedaNativeCall& call)
{
  // Here the rectangle comes by value, so its own words count: 4 doubles of 8 bytes take 2 words
  // each, which makes 8, and the control's word brings the total to 9. In GETBOUNDSRECT the same
  // record costs a single word, as it comes by address. A wrong count would point Self at a word
  // that doesn't hold the control.
  auto* control = native_detail::Self<TDedaControl>(call, 9, "TDEDACONTROL.SETBOUNDSRECT");
  // Indexes 0 to 3 hold left, top, right and bottom, the layout that ControlGetBoundsRect writes,
  // so a rectangle fetched with the one native can be handed unchanged to the other.
  double values[4];
  // The reads are made one by one in a loop because a call to Double() moves on to the next
  // parameter. Written as four arguments of SetBoundsRect they could run in a different order,
  // since C++ doesn't fix the order in which arguments are evaluated, and left could then receive
  // the bottom edge. For the rectangle 1, 2, 5, 4 the loop gives values[0] = 1, values[1] = 2,
  // values[2] = 5 and values[3] = 4.
  for (double& value : values)
    value = call.Double();
  // This passes over the ninth word, the control, once the 8 words of the doubles are used up.
  // Placed before the loop, it would take half of the first double, and the edges would be put
  // together from shifted bytes.
  call.Word();
  // SETLEFT, SETTOP, SETRIGHT and SETBOTTOM would change the control in steps and pass through
  // rectangles the script never asked for; one call avoids that. The four arguments share one
  // type, so the compiler wouldn't notice two of them swapped: the order left, top, right, bottom
  // has to be kept by hand.
  control->SetBoundsRect(values[0], values[1], values[2], values[3]);
}

// TDEDADATAFIELD.ASCURRENCY: the amount as currency.
TScriptCurrency FieldAsCurrency(TDedaDataField* field)
{
  // Script currency is a whole number of ten-thousandths, so 12.34 becomes 123400. The cast comes
  // before the multiplication so that the product is formed as long double, which keeps more
  // digits on platforms where that type is wider than double. Rounding is needed because a decimal
  // amount may not be exact in binary: a product a hair under 123400 would come out as 123399 if
  // its fraction were just cut off. The return type TScriptCurrency marks the number as scaled,
  // unlike the plain result of ASINTEGER.
  return TScriptCurrency{RoundExtended(static_cast<long double>(field->AsCurrency()) * 10000)};
}

// TDEDADATAFIELD.ASBLOB: the script address of a read-only copy of the field's raw value in the
// current row (DATASIZE bytes), kept until the run ends; nil without a value.
void FieldAsBlob(TDedaNativeCall& call)
{
  // The field is the sole parameter, so the count is 1. This native works on the call object
  // itself because its result has to be placed in memory that the runner keeps, and the runner is
  // reached through call.Runner(). A SPECIAL function such as FieldAsCurrency receives just the
  // field and couldn't get there.
  auto* field = native_detail::Self<TDedaDataField>(call, 1, "TDEDADATAFIELD.ASBLOB");
  // The object's word is read before the null test so that both ways out of the function, the
  // early return and the normal end, leave the parameters equally used up.
  call.Word();
  // A null field is answered here and never reaches AsBlob. A value that is present but has no
  // bytes isn't null, so it goes on to KeepReadOnly below. A script should therefore compare the
  // result with nil first and then use DATASIZE to learn how many bytes it may read.
  if (field->IsNull()) {
    // int64_t{0} gives nil the same type as the address set at the end of the function, so the
    // result is a 64-bit value on both paths. A bare 0 would be an int.
    call.SetResult(int64_t{0});
    return;
  }
  // The bytes belong to the row the view stands on at this moment. The script's block is made from
  // this local copy and not from the field's own storage, so moving to another row later doesn't
  // alter a block that was already handed out.
  const std::vector<uint8_t> bytes = field->AsBlob();
  // The address of the vector's own data can't be given to the script, because the vector is
  // destroyed on return and the address would dangle. KeepReadOnly supplies an address that
  // outlives this call, and the cast brings it to the signed 64-bit type also used for nil. One
  // block is requested for each call that finds a value, so a script that calls ASBLOB on 1000
  // such rows makes 1000 requests within a run.
  call.SetResult(static_cast<int64_t>(call.Runner().KeepReadOnly(bytes)));
}

// The Code 39 and Code 128 settings live in the controls' encoders.
void Code39SetExtended(TDedaCode39BarCode* control, bool value)
{
  // Code39() has to give access to the control's own encoder and not to a copy of it, or the new
  // setting would be lost at the end of this statement.
  control->Code39().SetExtended(value);
}

// A free function is needed because METHOD can name a member of the control but not a member of
// what Code39() returns. SPECIAL puts the function into the table instead, with the control as its
// first parameter in the place of the object. The base class settings, such as USECHECKSUM, have
// accessors on the control itself and so do without an adapter.
bool Code39Extended(TDedaCode39BarCode* control)
{
  // The setting is asked of the encoder on each call and no second copy is held here, so a script
  // also sees a value that C++ code has set on the encoder directly.
  return control->Code39().Extended();
}

// The parameter is declared as TCodePage128 and not as a plain integer. The function's address is
// a template argument of NativeMethod, so this signature is part of what the wrapper is built
// from, and a changed type here can change how the script's argument is taken.
void Code128SetCodePage(TDedaCode128BarCode* control, TCodePage128 value)
{
  // The value reaches the encoder just as the wrapper delivers it. A rule about which code pages
  // are accepted belongs in the encoder's SetCodePage, where C++ callers meet it as well.
  control->Code128().SetCodePage(value);
}

// The getter returns the same type that the setter takes, so a script can save the code page,
// change it for one bar code and put the saved value back. If the type of one changes, the other
// has to follow.
TCodePage128 Code128CodePage(TDedaCode128BarCode* control)
{
  // The control is used without a null test, as in the other bar code adapters, so the wrapper has
  // to supply a valid control before it calls the function.
  return control->Code128().CodePage();
}

// Optimize and the code page are separate settings of one encoder, and this adapter passes on just
// the one. Whether a change to one affects the other is decided in the encoder, so a script that
// sets both makes two independent calls.
void Code128SetOptimize(TDedaCode128BarCode* control, bool value)
{
  // Control runs from the script to the NativeMethod wrapper, to this function and on to the
  // encoder: SETOPTIMIZE with true on one control ends as SetOptimize(true) on that control's
  // encoder.
  control->Code128().SetOptimize(value);
}

// The prefix Code128 is there because these adapters are free functions that share one unnamed
// namespace, where Optimize alone wouldn't tell which control it serves. Scripts don't see the C++
// name: they use the string in the table, so this function can be renamed without touching a
// script as long as its SPECIAL entry is changed too.
bool Code128Optimize(TDedaCode128BarCode* control)
{
  return control->Code128().Optimize();
}

// The preprocessor places the three literals side by side and the compiler joins them, so
// NAME("TDEDAPAGE", "GETBIN") is the single literal "TDEDAPAGE.GETBIN". This works with string
// literals alone; a variable or constant for the class name would not compile here.
#define NAME(cls, member) cls "." member
// C is given separately because &C::m has the type of the class that declares m: for an inherited
// member, such as a base class accessor listed under a derived class, the pointer alone would name
// the base. m must not be overloaded, since the compiler couldn't then tell which function is
// meant. The name is a template argument too, which gives each entry a wrapper of its own that
// knows its name; passing a literal this way needs a C++20 class type as the parameter.
#define METHOD(module, C, cls, member, m) {&NativeMethod<NAME(cls, member), C, &C::m>, NAME(cls, member), module}
// The same NativeMethod wrapper is used as for METHOD, but f is a free function whose first
// parameter is a C*, so it is written without C::. The entry for GETEXTENDED, for example, expands
// to NativeMethod with TDedaCode39BarCode and &Code39Extended. It suits a native whose arguments
// and result can be expressed in an ordinary C++ signature; one that needs the call object itself
// takes RAW.
#define SPECIAL(module, C, cls, member, f) {&NativeMethod<NAME(cls, member), C, &f>, NAME(cls, member), module}
// Here f is a data member of C, read through a member pointer with no accessor function involved.
// TDEDAPAGE.GETBIN becomes a NativeGetField for &TDedaPage::Bin, listed under "RVCLASS". If such a
// member is later replaced by a getter function, its entry has to become a METHOD.
#define GETF(module, C, cls, member, f) {&NativeGetField<NAME(cls, member), C, &C::f>, NAME(cls, member), module}
// The script's value is stored straight into the member, so no setter of the class runs. Use it
// for members where storing the value is all that has to happen. Two classes can differ here for
// the same property: SETCOLUMNSPACING writes the member for TDEDAITERATEBAND, but for TDEDAREGION
// it is a METHOD that goes through SetColumnSpacing.
#define SETF(module, C, cls, member, f) {&NativeSetField<NAME(cls, member), C, &C::f>, NAME(cls, member), module}
// One member pointer can't reach into a member of a member, so the path is given as two steps:
// outer is a member of C, and inner is a member of S, the type of outer. GETCALCTYPE of
// TDEDACALCTEXT goes from the control to its Total and from there to CalcType of TDedaTotal. S has
// to be spelled out because &S::inner needs a class name, as with TDedaCalcOp::TSource for the two
// operands of TDEDACALCOP.
#define GETN(module, C, cls, member, outer, S, inner) \
  {&NativeGetNested<NAME(cls, member), C, &C::outer, &S::inner>, NAME(cls, member), module}
// The value is stored inside the outer member of the object, leaving that member's other parts as
// they are. SETSRC1VALUE and SETSRC2VALUE have the same S and inner and differ just in outer, Src1
// against Src2. A line copied from one operand to the other therefore needs both its name and its
// outer changed; with one of them forgotten it still compiles and sets the wrong operand.
#define SETN(module, C, cls, member, outer, S, inner) \
  {&NativeSetNested<NAME(cls, member), C, &C::outer, &S::inner>, NAME(cls, member), module}
// No wrapper is generated: f goes into the table as it is and has to take a TDedaNativeCall& and
// return nothing. It also takes over the wrapper's work, which means fetching the object with
// Self, giving the right word count, reading the parameters in order and setting a result if there
// is one. There is no class argument, so nothing but the text of cls links the entry to a C++
// type. It serves GETBOUNDSRECT, SETBOUNDSRECT and ASBLOB.
#define RAW(module, cls, member, f) {&f, NAME(cls, member), module}

// An entry holds the function, the full name and the module, in that order. The module is repeated
// on each line, so an entry moved to another group needs it changed as well. The compiler checks
// that a member exists, not that it fits its name: SETTOP bound to SetBottom would still build if
// their signatures agree. Script and C++ names may differ on purpose: GETCOLOR of TDEDALINE calls
// GetForeColor, and GETMEMOTEXT of TDEDAMEMO calls GetText. Entries are grouped by class and not
// sorted by name, so a binary search over the table would fail.
const TDedaFuncItem ComponentTable[] = {
    // RVCLASS
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "GETLOCKED", Locked),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "SETLOCKED", SetLocked),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "GETVISIBLE", Visible),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "SETVISIBLE", SetVisible),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "SHOW", Show),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "HIDE", Hide),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "MOVEFORWARD", MoveForward),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "MOVEBEHIND", MoveBehind),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "BRINGTOFRONT", BringToFront),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "SENDTOBACK", SendToBack),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "XU2I", XU2I),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "YU2I", YU2I),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "XI2U", XI2U),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "YI2U", YI2U),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "PAGELEFT", PageLeft),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "PAGETOP", PageTop),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "PAGERIGHT", PageRight),
    METHOD("RVCLASS", TDedaComponent, "TDEDACOMPONENT", "PAGEBOTTOM", PageBottom),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETFONTJUSTIFY", GetFontJustify),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETFONTJUSTIFY", SetFontJustify),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETBACKCOLOR", GetBackColor),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETBACKCOLOR", SetBackColor),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETFORECOLOR", GetForeColor),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETFORECOLOR", SetForeColor),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETFILLSTYLE", GetFillStyle),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETFILLSTYLE", SetFillStyle),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETTEXT", GetText),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETTEXT", SetText),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETLINEWIDTH", GetLineWidth),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETLINEWIDTH", SetLineWidth),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETLINEWIDTHTYPE", GetLineWidthType),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETLINEWIDTHTYPE", SetLineWidthType),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETLINESTYLE", GetLineStyle),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETLINESTYLE", SetLineStyle),
    RAW("RVCLASS", "TDEDACONTROL", "GETBOUNDSRECT", ControlGetBoundsRect),
    RAW("RVCLASS", "TDEDACONTROL", "SETBOUNDSRECT", ControlSetBoundsRect),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETLEFT", GetLeft),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETLEFT", SetLeft),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETRIGHT", GetRight),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETRIGHT", SetRight),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETTOP", GetTop),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETTOP", SetTop),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETBOTTOM", GetBottom),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETBOTTOM", SetBottom),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETWIDTH", GetWidth),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETWIDTH", SetWidth),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "GETHEIGHT", GetHeight),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "SETHEIGHT", SetHeight),
    GETF("RVCLASS", TDedaControl, "TDEDACONTROL", "GETDISPLAYON", DisplayOn),
    SETF("RVCLASS", TDedaControl, "TDEDACONTROL", "SETDISPLAYON", DisplayOn),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "REFLECT", Reflect),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "ADJLEFT", AdjLeft),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "ADJTOP", AdjTop),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "ADJWIDTH", AdjWidth),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "ADJHEIGHT", AdjHeight),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "VANCHOR", VAnchor),
    METHOD("RVCLASS", TDedaControl, "TDEDACONTROL", "HANCHOR", HAnchor),
    METHOD("RVCLASS", TDedaProjectItem, "TDEDAPROJECTITEM", "GETDESCRIPTION", Description),
    METHOD("RVCLASS", TDedaProjectItem, "TDEDAPROJECTITEM", "SETDESCRIPTION", SetDescription),
    METHOD("RVCLASS", TDedaProjectItem, "TDEDAPROJECTITEM", "GETFULLNAME", FullName),
    METHOD("RVCLASS", TDedaProjectItem, "TDEDAPROJECTITEM", "SETFULLNAME", SetFullName),
    GETF("RVCLASS", TDedaPage, "TDEDAPAGE", "GETBIN", Bin),
    SETF("RVCLASS", TDedaPage, "TDEDAPAGE", "SETBIN", Bin),
    GETF("RVCLASS", TDedaPage, "TDEDAPAGE", "GETBINCUSTOM", BinCustom),
    SETF("RVCLASS", TDedaPage, "TDEDAPAGE", "SETBINCUSTOM", BinCustom),
    GETF("RVCLASS", TDedaPage, "TDEDAPAGE", "GETGOTOMODE", GotoMode),
    SETF("RVCLASS", TDedaPage, "TDEDAPAGE", "SETGOTOMODE", GotoMode),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "GETGOTOPAGE", GotoPage),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "SETGOTOPAGE", SetGotoPage),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "GETGRIDLINES", GridLines),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "SETGRIDLINES", SetGridLines),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "GETGRIDSPACING", GridSpacing),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "SETGRIDSPACING", SetGridSpacing),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "GETORIENTATION", Orientation),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "SETORIENTATION", SetOrientation),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "GETPAGEHEIGHT", PageHeight),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "SETPAGEHEIGHT", SetPageHeight),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "GETPAGEWIDTH", PageWidth),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "SETPAGEWIDTH", SetPageWidth),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "GETPAPERSIZE", PaperSize),
    METHOD("RVCLASS", TDedaPage, "TDEDAPAGE", "SETPAPERSIZE", SetPaperSize),
    GETF("RVCLASS", TDedaPage, "TDEDAPAGE", "GETWASTEFIT", WasteFit),
    SETF("RVCLASS", TDedaPage, "TDEDAPAGE", "SETWASTEFIT", WasteFit),
    // RVCSBARS
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETDATAFIELD", DataField),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETDATAFIELD", SetDataField),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETDATAVIEW", DataView),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETDATAVIEW", SetDataView),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETAUTOSIZE", AutoSize),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETAUTOSIZE", SetAutoSize),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETFONT", Font),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETFONT", SetFont),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETTEXT", GetText),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETTEXT", SetText),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETBARCODEJUSTIFY", SetBarCodeJustify),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETBARCODEJUSTIFY", BarCodeJustify),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETBARWIDTH", SetBarWidth),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETBARWIDTH", BarWidth),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETBARHEIGHT", SetBarHeight),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETBARHEIGHT", BarHeight),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETBARTOP", BarTop),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETBARTOP", SetBarTop),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETTEXTJUSTIFY", SetTextJustify),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETTEXTJUSTIFY", TextJustify),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETUSECHECKSUM", SetUseChecksum),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETUSECHECKSUM", UseChecksum),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETWIDEFACTOR", SetWideFactor),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETWIDEFACTOR", WideFactor),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETPRINTREADABLE", SetPrintReadable),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETPRINTREADABLE", PrintReadable),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETPRINTCHECKSUM", SetPrintChecksum),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETPRINTCHECKSUM", PrintChecksum),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETPRINTTOP", SetPrintTop),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETPRINTTOP", PrintTop),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "SETBARCODEROTATION", SetBarCodeRotation),
    METHOD("RVCSBARS", TDedaBaseBarCode, "TDEDABASEBARCODE", "GETBARCODEROTATION", BarCodeRotation),
    SPECIAL("RVCSBARS", TDedaCode39BarCode, "TDEDACODE39BARCODE", "SETEXTENDED", Code39SetExtended),
    SPECIAL("RVCSBARS", TDedaCode39BarCode, "TDEDACODE39BARCODE", "GETEXTENDED", Code39Extended),
    SPECIAL("RVCSBARS", TDedaCode128BarCode, "TDEDACODE128BARCODE", "SETCODEPAGE", Code128SetCodePage),
    SPECIAL("RVCSBARS", TDedaCode128BarCode, "TDEDACODE128BARCODE", "GETCODEPAGE", Code128CodePage),
    SPECIAL("RVCSBARS", TDedaCode128BarCode, "TDEDACODE128BARCODE", "SETOPTIMIZE", Code128SetOptimize),
    SPECIAL("RVCSBARS", TDedaCode128BarCode, "TDEDACODE128BARCODE", "GETOPTIMIZE", Code128Optimize),
    // RVCSDATA
    GETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "GETDATAFIELD", DataField),
    SETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "SETDATAFIELD", DataField),
    GETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "GETDATAVIEW", DataView),
    SETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "SETDATAVIEW", DataView),
    GETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "GETLOOKUPDATAVIEW", LookupDataView),
    SETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "SETLOOKUPDATAVIEW", LookupDataView),
    GETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "GETLOOKUPFIELD", LookupField),
    SETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "SETLOOKUPFIELD", LookupField),
    GETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "GETLOOKUPDISPLAY", LookupDisplay),
    SETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "SETLOOKUPDISPLAY", LookupDisplay),
    GETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "GETLOOKUPINVALID", LookupInvalid),
    SETF("RVCSDATA", TDedaDataText, "TDEDADATATEXT", "SETLOOKUPINVALID", LookupInvalid),
    GETF("RVCSDATA", TDedaDataMemo, "TDEDADATAMEMO", "GETDATAFIELD", DataField),
    SETF("RVCSDATA", TDedaDataMemo, "TDEDADATAMEMO", "SETDATAFIELD", DataField),
    GETF("RVCSDATA", TDedaDataMemo, "TDEDADATAMEMO", "GETDATAVIEW", DataView),
    SETF("RVCSDATA", TDedaDataMemo, "TDEDADATAMEMO", "SETDATAVIEW", DataView),
    GETN("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETCALCTYPE", Total, TDedaTotal, CalcType),
    SETN("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "SETCALCTYPE", Total, TDedaTotal, CalcType),
    METHOD("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETCONTROLLER", Controller),
    METHOD("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "SETCONTROLLER", SetController),
    GETN("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETCOUNTBLANKS", Total, TDedaTotal, CountBlanks),
    SETN("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "SETCOUNTBLANKS", Total, TDedaTotal, CountBlanks),
    GETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETDATAVIEW", DataView),
    SETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "SETDATAVIEW", DataView),
    GETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETDATAFIELD", DataField),
    SETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "SETDATAFIELD", DataField),
    GETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETDISPLAYFORMAT", DisplayFormat),
    SETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "SETDISPLAYFORMAT", DisplayFormat),
    GETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETDISPLAYTYPE", DisplayType),
    SETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "SETDISPLAYTYPE", DisplayType),
    METHOD("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETINITIALIZER", Initializer),
    METHOD("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "SETINITIALIZER", SetInitializer),
    GETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETRUNNINGTOTAL", RunningTotal),
    SETF("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "SETRUNNINGTOTAL", RunningTotal),
    METHOD("RVCSDATA", TDedaCalcText, "TDEDACALCTEXT", "GETVALUE", GetValue),
    METHOD("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "GETVALUE", GetValue),
    METHOD("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "GETISNULL", GetIsNull),
    GETF("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "GETDESTPARAM", DestParam),
    SETF("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "SETDESTPARAM", DestParam),
    GETF("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "GETDESTPIVAR", DestPIVar),
    SETF("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "SETDESTPIVAR", DestPIVar),
    GETF("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "GETDISPLAYFORMAT", DisplayFormat),
    SETF("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "SETDISPLAYFORMAT", DisplayFormat),
    GETF("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "GETDISPLAYTYPE", DisplayType),
    SETF("RVCSDATA", TDedaCalcVariable, "TDEDACALCVARIABLE", "SETDISPLAYTYPE", DisplayType),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC1CALCVAR", Src1, TDedaCalcOp::TSource, CalcVar),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC1CALCVAR", Src1, TDedaCalcOp::TSource, CalcVar),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC1DATAFIELD", Src1, TDedaCalcOp::TSource, DataField),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC1DATAFIELD", Src1, TDedaCalcOp::TSource, DataField),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC1DATAVIEW", Src1, TDedaCalcOp::TSource, DataView),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC1DATAVIEW", Src1, TDedaCalcOp::TSource, DataView),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC1VALUE", Src1, TDedaCalcOp::TSource, Value),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC1VALUE", Src1, TDedaCalcOp::TSource, Value),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC1FUNCTION", Src1, TDedaCalcOp::TSource, Function),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC1FUNCTION", Src1, TDedaCalcOp::TSource, Function),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC2CALCVAR", Src2, TDedaCalcOp::TSource, CalcVar),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC2CALCVAR", Src2, TDedaCalcOp::TSource, CalcVar),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC2DATAFIELD", Src2, TDedaCalcOp::TSource, DataField),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC2DATAFIELD", Src2, TDedaCalcOp::TSource, DataField),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC2DATAVIEW", Src2, TDedaCalcOp::TSource, DataView),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC2DATAVIEW", Src2, TDedaCalcOp::TSource, DataView),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC2VALUE", Src2, TDedaCalcOp::TSource, Value),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC2VALUE", Src2, TDedaCalcOp::TSource, Value),
    GETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETSRC2FUNCTION", Src2, TDedaCalcOp::TSource, Function),
    SETN("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETSRC2FUNCTION", Src2, TDedaCalcOp::TSource, Function),
    GETF("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETOPERATOR", Operator),
    SETF("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETOPERATOR", Operator),
    GETF("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "GETRESULTFUNCTION", ResultFunction),
    SETF("RVCSDATA", TDedaCalcOp, "TDEDACALCOP", "SETRESULTFUNCTION", ResultFunction),
    GETN("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "GETCALCTYPE", Total, TDedaTotal, CalcType),
    SETN("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "SETCALCTYPE", Total, TDedaTotal, CalcType),
    GETF("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "GETCALCVAR", CalcVar),
    SETF("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "SETCALCVAR", CalcVar),
    METHOD("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "GETCONTROLLER", Controller),
    METHOD("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "SETCONTROLLER", SetController),
    GETN("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "GETCOUNTBLANKS", Total, TDedaTotal, CountBlanks),
    SETN("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "SETCOUNTBLANKS", Total, TDedaTotal, CountBlanks),
    GETF("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "GETDATAVIEW", DataView),
    SETF("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "SETDATAVIEW", DataView),
    GETF("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "GETDATAFIELD", DataField),
    SETF("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "SETDATAFIELD", DataField),
    METHOD("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "GETINITIALIZER", Initializer),
    METHOD("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "SETINITIALIZER", SetInitializer),
    GETF("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "GETRUNNINGTOTAL", RunningTotal),
    SETF("RVCSDATA", TDedaCalcTotal, "TDEDACALCTOTAL", "SETRUNNINGTOTAL", RunningTotal),
    GETF("RVCSDATA", TDedaCalcController, "TDEDACALCCONTROLLER", "GETINITCALCVAR", InitCalcVar),
    SETF("RVCSDATA", TDedaCalcController, "TDEDACALCCONTROLLER", "SETINITCALCVAR", InitCalcVar),
    GETF("RVCSDATA", TDedaCalcController, "TDEDACALCCONTROLLER", "GETINITDATAFIELD", InitDataField),
    SETF("RVCSDATA", TDedaCalcController, "TDEDACALCCONTROLLER", "SETINITDATAFIELD", InitDataField),
    GETF("RVCSDATA", TDedaCalcController, "TDEDACALCCONTROLLER", "GETINITVALUE", InitValue),
    SETF("RVCSDATA", TDedaCalcController, "TDEDACALCCONTROLLER", "SETINITVALUE", InitValue),
    GETF("RVCSDATA", TDedaDataMirrorSection, "TDEDADATAMIRRORSECTION", "GETCOMPARECASE", CompareCase),
    SETF("RVCSDATA", TDedaDataMirrorSection, "TDEDADATAMIRRORSECTION", "SETCOMPARECASE", CompareCase),
    GETF("RVCSDATA", TDedaDataMirrorSection, "TDEDADATAMIRRORSECTION", "GETDATAFIELD", DataField),
    SETF("RVCSDATA", TDedaDataMirrorSection, "TDEDADATAMIRRORSECTION", "SETDATAFIELD", DataField),
    GETF("RVCSDATA", TDedaDataMirrorSection, "TDEDADATAMIRRORSECTION", "GETDATAVIEW", DataView),
    SETF("RVCSDATA", TDedaDataMirrorSection, "TDEDADATAMIRRORSECTION", "SETDATAVIEW", DataView),
    // RVCSDRAW
    METHOD("RVCSDRAW", TDedaLine, "TDEDALINE", "GETCOLOR", GetForeColor),
    METHOD("RVCSDRAW", TDedaLine, "TDEDALINE", "SETCOLOR", SetForeColor),
    METHOD("RVCSDRAW", TDedaLine, "TDEDALINE", "GETLINESTYLE", GetLineStyle),
    METHOD("RVCSDRAW", TDedaLine, "TDEDALINE", "SETLINESTYLE", SetLineStyle),
    METHOD("RVCSDRAW", TDedaLine, "TDEDALINE", "GETLINEWIDTH", GetLineWidth),
    METHOD("RVCSDRAW", TDedaLine, "TDEDALINE", "SETLINEWIDTH", SetLineWidth),
    METHOD("RVCSDRAW", TDedaLine, "TDEDALINE", "GETLINEWIDTHTYPE", GetLineWidthType),
    METHOD("RVCSDRAW", TDedaLine, "TDEDALINE", "SETLINEWIDTHTYPE", SetLineWidthType),
    GETF("RVCSDRAW", TDedaLine, "TDEDALINE", "GETNESW", NESW),
    SETF("RVCSDRAW", TDedaLine, "TDEDALINE", "SETNESW", NESW),
    METHOD("RVCSDRAW", TDedaSurface, "TDEDASURFACE", "SETFORECOLOR", SetForeColor),
    METHOD("RVCSDRAW", TDedaSurface, "TDEDASURFACE", "GETFORECOLOR", GetForeColor),
    METHOD("RVCSDRAW", TDedaSurface, "TDEDASURFACE", "SETLINEWIDTH", SetLineWidth),
    METHOD("RVCSDRAW", TDedaSurface, "TDEDASURFACE", "GETLINEWIDTH", GetLineWidth),
    METHOD("RVCSDRAW", TDedaSurface, "TDEDASURFACE", "SETLINESTYLE", SetLineStyle),
    METHOD("RVCSDRAW", TDedaSurface, "TDEDASURFACE", "GETLINESTYLE", GetLineStyle),
    METHOD("RVCSDRAW", TDedaSurface, "TDEDASURFACE", "SETBACKCOLOR", SetBackColor),
    METHOD("RVCSDRAW", TDedaSurface, "TDEDASURFACE", "GETBACKCOLOR", GetBackColor),
    GETF("RVCSDRAW", TDedaRectangle, "TDEDARECTANGLE", "GETHRADIUS", HRadius),
    SETF("RVCSDRAW", TDedaRectangle, "TDEDARECTANGLE", "SETHRADIUS", HRadius),
    GETF("RVCSDRAW", TDedaRectangle, "TDEDARECTANGLE", "GETVRADIUS", VRadius),
    SETF("RVCSDRAW", TDedaRectangle, "TDEDARECTANGLE", "SETVRADIUS", VRadius),
    // RVCSRPT
    METHOD("RVCSRPT", TDedaRegion, "TDEDAREGION", "GETCOLUMNS", Columns),
    METHOD("RVCSRPT", TDedaRegion, "TDEDAREGION", "SETCOLUMNS", SetColumns),
    METHOD("RVCSRPT", TDedaRegion, "TDEDAREGION", "GETCOLUMNSPACING", ColumnSpacing),
    METHOD("RVCSRPT", TDedaRegion, "TDEDAREGION", "SETCOLUMNSPACING", SetColumnSpacing),
    METHOD("RVCSRPT", TDedaBand, "TDEDABAND", "GETREGION", Region),
    GETF("RVCSRPT", TDedaBand, "TDEDABAND", "GETALLOWSPLIT", AllowSplit),
    SETF("RVCSRPT", TDedaBand, "TDEDABAND", "SETALLOWSPLIT", AllowSplit),
    METHOD("RVCSRPT", TDedaBand, "TDEDABAND", "GETDESIGNERHIDE", DesignerHide),
    METHOD("RVCSRPT", TDedaBand, "TDEDABAND", "SETDESIGNERHIDE", SetDesignerHide),
    GETF("RVCSRPT", TDedaBand, "TDEDABAND", "GETFINISHNEWPAGE", FinishNewPage),
    SETF("RVCSRPT", TDedaBand, "TDEDABAND", "SETFINISHNEWPAGE", FinishNewPage),
    GETF("RVCSRPT", TDedaBand, "TDEDABAND", "GETGROUPDATAVIEW", GroupDataView),
    SETF("RVCSRPT", TDedaBand, "TDEDABAND", "SETGROUPDATAVIEW", GroupDataView),
    GETF("RVCSRPT", TDedaBand, "TDEDABAND", "GETGROUPKEY", GroupKey),
    SETF("RVCSRPT", TDedaBand, "TDEDABAND", "SETGROUPKEY", GroupKey),
    GETF("RVCSRPT", TDedaBand, "TDEDABAND", "GETMINHEIGHTLEFT", MinHeightLeft),
    SETF("RVCSRPT", TDedaBand, "TDEDABAND", "SETMINHEIGHTLEFT", MinHeightLeft),
    GETF("RVCSRPT", TDedaBand, "TDEDABAND", "GETPOSITIONMODE", PositionMode),
    SETF("RVCSRPT", TDedaBand, "TDEDABAND", "SETPOSITIONMODE", PositionMode),
    GETF("RVCSRPT", TDedaBand, "TDEDABAND", "GETPOSITIONVALUE", PositionValue),
    SETF("RVCSRPT", TDedaBand, "TDEDABAND", "SETPOSITIONVALUE", PositionValue),
    GETF("RVCSRPT", TDedaBand, "TDEDABAND", "GETSTARTNEWPAGE", StartNewPage),
    SETF("RVCSRPT", TDedaBand, "TDEDABAND", "SETSTARTNEWPAGE", StartNewPage),
    METHOD("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "GETCOLUMNS", Columns),
    METHOD("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "SETCOLUMNS", SetColumns),
    GETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "GETCOLUMNSPACING", ColumnSpacing),
    SETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "SETCOLUMNSPACING", ColumnSpacing),
    GETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "GETKEEPBODYTOGETHER", KeepBodyTogether),
    SETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "SETKEEPBODYTOGETHER", KeepBodyTogether),
    GETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "GETKEEPROWTOGETHER", KeepRowTogether),
    SETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "SETKEEPROWTOGETHER", KeepRowTogether),
    GETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "GETMAXROWS", MaxRows),
    SETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "SETMAXROWS", MaxRows),
    GETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "GETINITTOFIRST", InitToFirst),
    SETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "SETINITTOFIRST", InitToFirst),
    GETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "GETORPHANROWS", OrphanRows),
    SETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "SETORPHANROWS", OrphanRows),
    GETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "GETWIDOWROWS", WidowRows),
    SETF("RVCSRPT", TDedaIterateBand, "TDEDAITERATEBAND", "SETWIDOWROWS", WidowRows),
    GETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "GETDATAVIEW", DataView),
    SETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "SETDATAVIEW", DataView),
    GETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "GETDETAILKEY", DetailKey),
    SETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "SETDETAILKEY", DetailKey),
    GETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "GETMASTERDATAVIEW", MasterDataView),
    SETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "SETMASTERDATAVIEW", MasterDataView),
    GETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "GETMASTERKEY", MasterKey),
    SETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "SETMASTERKEY", MasterKey),
    GETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "GETSORTKEY", SortKey),
    SETF("RVCSRPT", TDedaDataBand, "TDEDADATABAND", "SETSORTKEY", SortKey),
    GETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "GETDATAVIEW", DataView),
    SETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "SETDATAVIEW", DataView),
    GETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "GETDETAILKEY", DetailKey),
    SETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "SETDETAILKEY", DetailKey),
    GETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "GETINITTOFIRST", InitToFirst),
    SETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "SETINITTOFIRST", InitToFirst),
    GETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "GETMASTERDATAVIEW", MasterDataView),
    SETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "SETMASTERDATAVIEW", MasterDataView),
    GETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "GETMASTERKEY", MasterKey),
    SETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "SETMASTERKEY", MasterKey),
    GETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "GETMAXROWS", MaxRows),
    SETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "SETMAXROWS", MaxRows),
    GETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "GETSORTKEY", SortKey),
    SETF("RVCSRPT", TDedaDataCycle, "TDEDADATACYCLE", "SETSORTKEY", SortKey),
    // RVCSSTD
    METHOD("RVCSSTD", TDedaFontMaster, "TDEDAFONTMASTER", "GETFONT", Font),
    METHOD("RVCSSTD", TDedaFontMaster, "TDEDAFONTMASTER", "SETFONT", SetFont),
    GETF("RVCSSTD", TDedaPageNumInit, "TDEDAPAGENUMINIT", "GETINITVALUE", InitValue),
    SETF("RVCSSTD", TDedaPageNumInit, "TDEDAPAGENUMINIT", "SETINITVALUE", InitValue),
    GETF("RVCSSTD", TDedaPageNumInit, "TDEDAPAGENUMINIT", "GETINITDATAVIEW", InitDataView),
    SETF("RVCSSTD", TDedaPageNumInit, "TDEDAPAGENUMINIT", "SETINITDATAVIEW", InitDataView),
    GETF("RVCSSTD", TDedaPageNumInit, "TDEDAPAGENUMINIT", "GETINITDATAFIELD", InitDataField),
    SETF("RVCSSTD", TDedaPageNumInit, "TDEDAPAGENUMINIT", "SETINITDATAFIELD", InitDataField),
    METHOD("RVCSSTD", TDedaCustomText, "TDEDACUSTOMTEXT", "GETFONTMIRROR", FontMirror),
    METHOD("RVCSSTD", TDedaCustomText, "TDEDACUSTOMTEXT", "SETFONTMIRROR", SetFontMirror),
    METHOD("RVCSSTD", TDedaCustomText, "TDEDACUSTOMTEXT", "GETCOLOR", GetForeColor),
    METHOD("RVCSSTD", TDedaCustomText, "TDEDACUSTOMTEXT", "SETCOLOR", SetForeColor),
    METHOD("RVCSSTD", TDedaCustomText, "TDEDACUSTOMTEXT", "GETFONT", Font),
    METHOD("RVCSSTD", TDedaCustomText, "TDEDACUSTOMTEXT", "SETFONT", SetFont),
    GETF("RVCSSTD", TDedaText, "TDEDATEXT", "GETROTATION", Rotation),
    SETF("RVCSSTD", TDedaText, "TDEDATEXT", "SETROTATION", Rotation),
    GETF("RVCSSTD", TDedaText, "TDEDATEXT", "GETTRUNCATE", Truncate),
    SETF("RVCSSTD", TDedaText, "TDEDATEXT", "SETTRUNCATE", Truncate),
    GETF("RVCSSTD", TDedaSection, "TDEDASECTION", "GETWASTEFIT", WasteFit),
    SETF("RVCSSTD", TDedaSection, "TDEDASECTION", "SETWASTEFIT", WasteFit),
    METHOD("RVCSSTD", TDedaBaseImage, "TDEDABASEIMAGE", "GETMATCHSIDE", MatchSide),
    METHOD("RVCSSTD", TDedaBaseImage, "TDEDABASEIMAGE", "SETMATCHSIDE", SetMatchSide),
    METHOD("RVCSSTD", TDedaBaseImage, "TDEDABASEIMAGE", "GETFILELINK", FileLink),
    METHOD("RVCSSTD", TDedaBaseImage, "TDEDABASEIMAGE", "SETFILELINK", SetFileLink),
    METHOD("RVCSSTD", TDedaBaseImage, "TDEDABASEIMAGE", "GETDATAFIELD", DataField),
    METHOD("RVCSSTD", TDedaBaseImage, "TDEDABASEIMAGE", "SETDATAFIELD", SetDataField),
    METHOD("RVCSSTD", TDedaBaseImage, "TDEDABASEIMAGE", "GETDATAVIEW", DataView),
    METHOD("RVCSSTD", TDedaBaseImage, "TDEDABASEIMAGE", "SETDATAVIEW", SetDataView),
    METHOD("RVCSSTD", TDedaGraphicImage, "TDEDAGRAPHICIMAGE", "IMAGENAME", ImageName),
    METHOD("RVCSSTD", TDedaGraphicImage, "TDEDAGRAPHICIMAGE", "IMAGEFILTER", ImageFilter),
    GETF("RVCSSTD", TDedaMailMergeItem, "TDEDAMAILMERGEITEM", "GETCASEMATTERS", CaseMatters),
    SETF("RVCSSTD", TDedaMailMergeItem, "TDEDAMAILMERGEITEM", "SETCASEMATTERS", CaseMatters),
    GETF("RVCSSTD", TDedaMailMergeItem, "TDEDAMAILMERGEITEM", "GETREPLACESTRING", ReplaceString),
    SETF("RVCSSTD", TDedaMailMergeItem, "TDEDAMAILMERGEITEM", "SETREPLACESTRING", ReplaceString),
    GETF("RVCSSTD", TDedaMailMergeItem, "TDEDAMAILMERGEITEM", "GETSEARCHTOKEN", SearchToken),
    SETF("RVCSSTD", TDedaMailMergeItem, "TDEDAMAILMERGEITEM", "SETSEARCHTOKEN", SearchToken),
    GETF("RVCSSTD", TDedaMemo, "TDEDAMEMO", "GETCONTAINSRTF", ContainsRTF),
    SETF("RVCSSTD", TDedaMemo, "TDEDAMEMO", "SETCONTAINSRTF", ContainsRTF),
    GETF("RVCSSTD", TDedaMemo, "TDEDAMEMO", "GETEXPANDPARENT", ExpandParent),
    SETF("RVCSSTD", TDedaMemo, "TDEDAMEMO", "SETEXPANDPARENT", ExpandParent),
    METHOD("RVCSSTD", TDedaMemo, "TDEDAMEMO", "GETMEMOTEXT", GetText),
    METHOD("RVCSSTD", TDedaMemo, "TDEDAMEMO", "SETMEMOTEXT", SetText),
    GETF("RVCSSTD", TDedaMemo, "TDEDAMEMO", "GETTRUNCATE", Truncate),
    SETF("RVCSSTD", TDedaMemo, "TDEDAMEMO", "SETTRUNCATE", Truncate),
    // RVDATA
    GETF("RVDATA", TDedaDataField, "TDEDADATAFIELD", "GETDESCRIPTION", Description),
    SETF("RVDATA", TDedaDataField, "TDEDADATAFIELD", "SETDESCRIPTION", Description),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "GETFIELDNAME", FieldName),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "SETFIELDNAME", SetFieldName),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "GETFULLNAME", FullName),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "SETFULLNAME", SetFullName),
    GETF("RVDATA", TDedaDataField, "TDEDADATAFIELD", "GETNULLTEXT", NullText),
    SETF("RVDATA", TDedaDataField, "TDEDADATAFIELD", "SETNULLTEXT", NullText),
    GETF("RVDATA", TDedaDataField, "TDEDADATAFIELD", "GETSIZE", Size),
    SETF("RVDATA", TDedaDataField, "TDEDADATAFIELD", "SETSIZE", Size),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "DATATYPE", DataType),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "ASSTRING", AsString),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "ASBOOLEAN", AsBoolean),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "ASINTEGER", AsInteger),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "ASFLOAT", AsFloat),
    SPECIAL("RVDATA", TDedaDataField, "TDEDADATAFIELD", "ASCURRENCY", FieldAsCurrency),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "ASDATETIME", AsDateTime),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "ASDATE", AsDate),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "ASTIME", AsTime),
    RAW("RVDATA", "TDEDADATAFIELD", "ASBLOB", FieldAsBlob),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "DATASIZE", DataSize),
    METHOD("RVDATA", TDedaDataField, "TDEDADATAFIELD", "ISNULL", IsNull),
    GETF("RVDATA", TDedaFormattedField, "TDEDAFORMATTEDFIELD", "GETDISPLAYFORMAT", DisplayFormat),
    SETF("RVDATA", TDedaFormattedField, "TDEDAFORMATTEDFIELD", "SETDISPLAYFORMAT", DisplayFormat),
    GETF("RVDATA", TDedaBooleanField, "TDEDABOOLEANFIELD", "GETTEXTTRUE", TextTrue),
    SETF("RVDATA", TDedaBooleanField, "TDEDABOOLEANFIELD", "SETTEXTTRUE", TextTrue),
    GETF("RVDATA", TDedaBooleanField, "TDEDABOOLEANFIELD", "GETTEXTFALSE", TextFalse),
    SETF("RVDATA", TDedaBooleanField, "TDEDABOOLEANFIELD", "SETTEXTFALSE", TextFalse),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "FIRST", First),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "NEXT", Next),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "GETCURRENTROW", GetCurrentRow),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "EOF", Eof),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "CHECKROWSLEFT", CheckRowsLeft),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "FIELDBYNAME", FieldByName),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "PEEK", Peek),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "UNPEEK", UnPeek),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "EMPTY", Empty),
    METHOD("RVDATA", TDedaBaseDataView, "TDEDABASEDATAVIEW", "SAVING", Saving),
    METHOD("RVDATA", TDedaDataView, "TDEDADATAVIEW", "GETACTIVE", Active),
    METHOD("RVDATA", TDedaDataView, "TDEDADATAVIEW", "SETACTIVE", SetActive),
    METHOD("RVDATA", TDedaDataView, "TDEDADATAVIEW", "GETCONNECTIONNAME", ConnectionName),
    METHOD("RVDATA", TDedaDataView, "TDEDADATAVIEW", "SETCONNECTIONNAME", SetConnectionName),
    GETF("RVDATA", TDedaDBAuth, "TDEDADBAUTH", "GETDATASOURCE", Datasource),
    SETF("RVDATA", TDedaDBAuth, "TDEDADBAUTH", "SETDATASOURCE", Datasource),
    GETF("RVDATA", TDedaDBAuth, "TDEDADBAUTH", "GETOPTIONS", Options),
    SETF("RVDATA", TDedaDBAuth, "TDEDADBAUTH", "SETOPTIONS", Options),
    GETF("RVDATA", TDedaDBAuth, "TDEDADBAUTH", "GETPASSWORD", Password),
    SETF("RVDATA", TDedaDBAuth, "TDEDADBAUTH", "SETPASSWORD", Password),
    GETF("RVDATA", TDedaDBAuth, "TDEDADBAUTH", "GETUSERNAME", Username),
    SETF("RVDATA", TDedaDBAuth, "TDEDADBAUTH", "SETUSERNAME", Username),
    METHOD("RVDATA", TDedaDatabase, "TDEDADATABASE", "GETAUTHDESIGN", AuthDesign),
    METHOD("RVDATA", TDedaDatabase, "TDEDADATABASE", "GETAUTHRUN", AuthRun),
    GETF("RVDATA", TDedaDatabase, "TDEDADATABASE", "GETLINKPOOLSIZE", LinkPoolSize),
    SETF("RVDATA", TDedaDatabase, "TDEDADATABASE", "SETLINKPOOLSIZE", LinkPoolSize),
    GETF("RVDATA", TDedaDatabase, "TDEDADATABASE", "GETLINKTYPE", LinkType),
    SETF("RVDATA", TDedaDatabase, "TDEDADATABASE", "SETLINKTYPE", LinkType),
    GETF("RVDATA", TDedaDriverDataView, "TDEDADRIVERDATAVIEW", "GETDATABASE", Database),
    SETF("RVDATA", TDedaDriverDataView, "TDEDADRIVERDATAVIEW", "SETDATABASE", Database),
    GETF("RVDATA", TDedaDriverDataView, "TDEDADRIVERDATAVIEW", "GETQUERY", Query),
    SETF("RVDATA", TDedaDriverDataView, "TDEDADRIVERDATAVIEW", "SETQUERY", Query),
    METHOD("RVDATA", TDedaBaseSecurity, "TDEDABASESECURITY", "ISVALIDUSER", IsValidUser),
    SETF("RVDATA", TDedaSimpleSecurity, "TDEDASIMPLESECURITY", "SETCASEMATTERS", CaseMatters),
    GETF("RVDATA", TDedaSimpleSecurity, "TDEDASIMPLESECURITY", "GETCASEMATTERS", CaseMatters),
    SETF("RVDATA", TDedaLookupSecurity, "TDEDALOOKUPSECURITY", "SETDATAVIEW", DataView),
    GETF("RVDATA", TDedaLookupSecurity, "TDEDALOOKUPSECURITY", "GETDATAVIEW", DataView),
    SETF("RVDATA", TDedaLookupSecurity, "TDEDALOOKUPSECURITY", "SETUSERFIELD", UserField),
    GETF("RVDATA", TDedaLookupSecurity, "TDEDALOOKUPSECURITY", "GETUSERFIELD", UserField),
    SETF("RVDATA", TDedaLookupSecurity, "TDEDALOOKUPSECURITY", "SETPASSWORDFIELD", PasswordField),
    GETF("RVDATA", TDedaLookupSecurity, "TDEDALOOKUPSECURITY", "GETPASSWORDFIELD", PasswordField),
    // RVPROJ
    GETF("RVPROJ", TDedaReport, "TDEDAREPORT", "GETALWAYSGENERATE", AlwaysGenerate),
    SETF("RVPROJ", TDedaReport, "TDEDAREPORT", "SETALWAYSGENERATE", AlwaysGenerate),
    GETF("RVPROJ", TDedaReport, "TDEDAREPORT", "GETCATEGORY", Category),
    SETF("RVPROJ", TDedaReport, "TDEDAREPORT", "SETCATEGORY", Category),
    GETF("RVPROJ", TDedaReport, "TDEDAREPORT", "GETCOPIES", Copies),
    SETF("RVPROJ", TDedaReport, "TDEDAREPORT", "SETCOPIES", Copies),
    METHOD("RVPROJ", TDedaReport, "TDEDAREPORT", "GETFIRSTPAGE", FirstPage),
    METHOD("RVPROJ", TDedaReport, "TDEDAREPORT", "SETFIRSTPAGE", SetFirstPage),
    GETF("RVPROJ", TDedaReport, "TDEDAREPORT", "GETCOLLATE", Collate),
    SETF("RVPROJ", TDedaReport, "TDEDAREPORT", "SETCOLLATE", Collate),
    GETF("RVPROJ", TDedaReport, "TDEDAREPORT", "GETDUPLEX", Duplex),
    SETF("RVPROJ", TDedaReport, "TDEDAREPORT", "SETDUPLEX", Duplex),
    GETF("RVPROJ", TDedaReport, "TDEDAREPORT", "GETMAXPAGES", MaxPages),
    SETF("RVPROJ", TDedaReport, "TDEDAREPORT", "SETMAXPAGES", MaxPages),
    GETF("RVPROJ", TDedaReport, "TDEDAREPORT", "GETPRINTER", Printer),
    SETF("RVPROJ", TDedaReport, "TDEDAREPORT", "SETPRINTER", Printer),
    GETF("RVPROJ", TDedaReport, "TDEDAREPORT", "GETRESOLUTION", Resolution),
    SETF("RVPROJ", TDedaReport, "TDEDAREPORT", "SETRESOLUTION", Resolution),
    METHOD("RVPROJ", TDedaProjectManager, "TDEDAPROJECTMANAGER", "GETUNITS", Units),
    METHOD("RVPROJ", TDedaProjectManager, "TDEDAPROJECTMANAGER", "SETUNITS", SetUnits),
    METHOD("RVPROJ", TDedaProjectManager, "TDEDAPROJECTMANAGER", "GETUNITSFACTOR", UnitsFactor),
    METHOD("RVPROJ", TDedaProjectManager, "TDEDAPROJECTMANAGER", "SETUNITSFACTOR", SetUnitsFactor),
    METHOD("RVPROJ", TDedaProjectManager, "TDEDAPROJECTMANAGER", "FINDDEDACOMPONENT", FindDedaComponent),
    METHOD("RVPROJ", TDedaProjectManager, "TDEDAPROJECTMANAGER", "SETPARAM", SetParam),
    METHOD("RVPROJ", TDedaProjectManager, "TDEDAPROJECTMANAGER", "GETPARAM", GetParam),
};

}  // namespace

// The table lies in the unnamed namespace, so other source files reach it through this function.
// The span is a view and not a copy: it points into an array with static storage, so the caller
// has nothing to free, and the const element type keeps callers from changing an entry through it.
std::span<const TDedaFuncItem> ComponentNatives()
{
  // The array converts to a span that takes its length from the array's type. A new line in the
  // table is therefore counted without a number to update, and the table needs no end marker.
  return ComponentTable;
}

}  // namespace ampwise
