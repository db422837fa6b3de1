/*
 * Builds the descriptions of value types that property tables refer to by pointer. Each TypeInfo
 * function keeps its description in a function-local static, so it is built on the first call,
 * with thread-safe initialisation, and later calls return the same address. MethodTypeInfo takes
 * its names at run time and therefore keeps a map behind a mutex instead.
 */
#include "controls/qevTypeInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ampwise {

const TTypeInfo* TypeInfoTColor()
{
  static const TTypeInfo t = OrdinalTypeInfo("TColor", TOrdType::otSLong, INT32_MIN, INT32_MAX);
  return &t;
}

const TTypeInfo* TypeInfoTAlign()
{
  static const TTypeInfo t = EnumTypeInfo("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});
  return &t;
}

const TTypeInfo* TypeInfoTAlignment()
{
  static const TTypeInfo t = EnumTypeInfo("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
  return &t;
}

const TTypeInfo* TypeInfoTFormBorderStyle()
{
  static const TTypeInfo t =
      EnumTypeInfo("TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
  return &t;
}

const TTypeInfo* TypeInfoTAnchors()
{
  // Static as well, because the set type is given its address, and declared first so that it
  // exists by then. The order of the names sets the bits: akRight has ordinal 2, hence bit 1 << 2
  // = 4.
  static const TTypeInfo kind = EnumTypeInfo("TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"});
  static const TTypeInfo t = SetTypeInfo("TAnchors", &kind);
  return &t;
}

const TTypeInfo* TypeInfoTBevelCut()
{
  static const TTypeInfo t = EnumTypeInfo("TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
  return &t;
}

const TTypeInfo* MethodTypeInfo(const char* name)
{
  // Built once per name and kept for the run, as class types are.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<TTypeInfo>> types;
  std::lock_guard lock(mutex);
  // A new name gets an empty slot here, which the test below fills. Keys compare by text, so equal
  // names at different addresses share one entry.
  auto& slot = types[name];
  if (!slot) {
    slot = std::make_unique<TTypeInfo>();
    slot->Kind = TTypeKind::tkMethod;
    slot->Name = name;
  }
  return slot.get();
}

}  // namespace ampwise
