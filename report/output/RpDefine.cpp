/*
 * Supplies the report engine's shared helpers for translated messages, named kernel objects,
 * shading and charsets. User-visible text passes through the replaceable TranslateProc. The
 * creators of named objects put ObjectNamePrefix before the name and open an existing object
 * before creating one, so callers that use the same name share it. A default charset is resolved
 * from the user's locale first and from the ANSI code page only when the locale is not listed.
 */
#include "report/output/RpDefine.h"

#include "platform/core/Locale.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

TTranslateProc TranslateProc = DefaultTranslate;
AnsiString ObjectNamePrefix;

TClass TRpComponent::StaticClass()
{
  return DefineClass<TRpComponent, TComponent>("TRpComponent", [](TPropertyBuilder<TRpComponent>& p) {
    p.Property("Version", TypeInfoAnsiString(), &TRpComponent::Version, &TRpComponent::SetVersion).Stored(false);
  });
}

TRpComponent::TRpComponent(TComponent* owner) : TComponent(owner), FVersion(RpVersionText) {}

void RaiseReportError(const AnsiString& message) { throw EReportPrinter(message); }

void DefaultTranslate(const AnsiString& text, AnsiString& result) { result = text; }

AnsiString Translate(const AnsiString& text)
{
  // Calling an empty std::function would throw, so without a procedure the text is returned
  // untranslated.
  if (!TranslateProc)
    return text;
  AnsiString result;
  TranslateProc(text, result);
  return result;
}

namespace {

// `reset` matters only when the event is created; one that is already there keeps its own mode.
THandle OpenElseCreateEvent(const AnsiString& name, TEventReset reset)
{
  const AnsiString full = ObjectNamePrefix + name;
  // An event without a name could not be opened by anyone else, so none is made.
  if (full.empty())
    return 0;
  if (THandle event = OpenKernelEvent(full))
    return event;
  return CreateKernelEvent(full, reset);
}

}  // namespace

THandle CreateNamedEvent(const AnsiString& name) { return OpenElseCreateEvent(name, TEventReset::Auto); }

THandle CreateNamedManualEvent(const AnsiString& name) { return OpenElseCreateEvent(name, TEventReset::Manual); }

THandle CreateNamedMutex(const AnsiString& name)
{
  const AnsiString full = ObjectNamePrefix + name;
  if (full.empty())
    return 0;
  if (THandle mutex = OpenKernelMutex(full))
    return mutex;
  return CreateKernelMutex(full);
}

THandle CreateNamedFileMap(const AnsiString& name, uint32_t size)
{
  // An empty name gives 0 (through the kernel-object name rules): no caller wants an unnamed block.
  const AnsiString full = ObjectNamePrefix + name;
  if (THandle mapping = OpenKernelFileMapping(full))
    return mapping;
  return CreateKernelFileMapping(full, size);
}

void* MapFileView(THandle mapping) { return MapKernelView(mapping); }

bool CloseNamedEvent(THandle event) { return CloseKernelHandle(event); }

bool CloseNamedMutex(THandle mutex) { return CloseKernelHandle(mutex); }

void CloseFileMap(THandle mapping, void* view)
{
  if (view)
    UnmapKernelView(view);
  CloseKernelHandle(mapping);
}

TColor ShadeToColor(TColor color, uint8_t percent)
{
  // `w` is the share of white. At 25 percent it is 75, so a channel of 0 becomes 191 and one of 55
  // becomes 205; at 100 percent the colour is unchanged.
  const int w = 100 - std::min<int>(percent, 100);
  // System colours are resolved first, because the blend needs real red, green and blue values.
  const int32_t rgb = ColorToRGB(color);
  auto blend = [w](int c) { return c + ((255 - c) * w) / 100; };
  return RGB(blend(GetRValue(rgb)), blend(GetGValue(rgb)), blend(GetBValue(rgb)));
}

uint8_t CodePageCharset()
{
  switch (GetACP()) {
  case 874:
    return THAI_CHARSET;
  case 932:
    return SHIFTJIS_CHARSET;
  case 936:
    return GB2312_CHARSET;
  case 949:
    return HANGEUL_CHARSET;
  case 950:
    return CHINESEBIG5_CHARSET;
  case 1250:
    return EASTEUROPE_CHARSET;
  case 1251:
    return RUSSIAN_CHARSET;
  case 1253:
    return GREEK_CHARSET;
  case 1254:
    return TURKISH_CHARSET;
  case 1255:
    return HEBREW_CHARSET;
  case 1256:
    return ARABIC_CHARSET;
  case 1257:
    return BALTIC_CHARSET;
  default:
    return DEFAULT_CHARSET;
  }
}

uint8_t ResolveDefaultCharset(uint8_t charset)
{
  if (charset != DEFAULT_CHARSET)
    return charset;
  // The whole LCID is compared, not just the language: 1028 and 2052 are both Chinese but need
  // different charsets. Vietnamese is recognised only here, as CodePageCharset has no case for it.
  switch (GetUserDefaultLCID()) {
  case 1025:
    return ARABIC_CHARSET;
  case 1028:
    return CHINESEBIG5_CHARSET;
  case 1029:
  case 1038:
  case 1045:
  case 1048:
  case 1050:
  case 1051:
  case 1060:
    return EASTEUROPE_CHARSET;
  case 1032:
    return GREEK_CHARSET;
  case 1037:
    return HEBREW_CHARSET;
  case 1041:
    return SHIFTJIS_CHARSET;
  case 1042:
    return HANGEUL_CHARSET;
  case 1049:
    return RUSSIAN_CHARSET;
  case 1054:
    return THAI_CHARSET;
  case 1055:
    return TURKISH_CHARSET;
  case 1066:
    return VIETNAMESE_CHARSET;
  case 2052:
    return GB2312_CHARSET;
  default:
    return CodePageCharset();
  }
}

}  // namespace ampwise
