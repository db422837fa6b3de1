/*
 * Carries a report project through loading, running, editing and saving. Every load, whether from
 * disk, the embedded image or the designer, goes through LoadFresh, which fills a second manager
 * and swaps it in on success, so a manager pointer taken earlier is dead after a load. Execute and
 * Design open the project themselves, while Save and Close do nothing until it is open. The
 * designer library is state shared by the process: Design loads it, exchanges the project with it
 * as a byte image and frees it again, and its save callbacks can reload the project meanwhile.
 */
#include "report/project/RpDeda.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/ComponentStream.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/Libraries.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "report/project/RpDedaDesigner.h"
#include "report/project/RpUtils.h"
#include "report/project/RvClass.h"
#include "report/project/RvData.h"
#include "report/project/RvDatabase.h"
#include "report/project/RvProj.h"
#include "report/project/RvUnits.h"

namespace ampwise {

std::function<uint64_t()> DesignerWindowHandleProc;

// ---- TDedaMemoryStream ----

void TDedaMemoryStream::SetPointer(const void* memory, int64_t size)
{
  FMemory = static_cast<const uint8_t*>(memory);
  // Null memory or a negative size gives an empty stream, so Read never copies from a null
  // pointer.
  FSize = memory ? std::max<int64_t>(size, 0) : 0;
  FPosition = 0;
}

int64_t TDedaMemoryStream::Read(void* buffer, int64_t count)
{
  // Seek may leave the position beyond the end; returning here keeps the subtraction below
  // positive.
  if (count <= 0 || FPosition >= FSize)
    return 0;
  // With size 10 and position 7, a request for 5 bytes copies 3 and the next read returns 0.
  const int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TDedaMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : FSize;
  // The overflow test comes before the sum because signed overflow is undefined; base is never
  // negative, so only a positive offset can overflow. With size 10, -4 from the end gives 6 and
  // -11 raises with the position unchanged, while 12 from the beginning is accepted.
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
    throw EStreamError("Stream seek error");
  FPosition = base + offset;
  return FPosition;
}

// ---- the designer library ----

namespace {

constexpr const char* ManagerName = "DedaProject";

// The loaded designer library and its entry points; one per process, alive for one Design call.
struct TDesignerLibrary {
  // Non-null marks the library as loaded; the other functions test this before using an entry
  // point.
  HMODULE Handle = nullptr;
  TDedaCreateProc DedaCreate = nullptr;
  TDesignerCreateProc DesignerCreate = nullptr;
  TDesignerLoadProc DesignerLoad = nullptr;
  TDesignerShowProc DesignerShow = nullptr;
  TDesignerSaveProc DesignerSave = nullptr;
  TDesignerFreeProc DesignerFree = nullptr;
  TDedaFreeProc DedaFree = nullptr;
};

TDesignerLibrary DesignerLibrary;

// Resolves one export into the caller's table. A missing one unloads the library before raising,
// so a partly filled table is never published.
template <class T>
void LookUp(HMODULE handle, const AnsiString& fileName, const char* name, T& entry)
{
  entry = reinterpret_cast<T>(GetProcAddress(handle, name));
  if (!entry) {
    FreeLibrary(handle);
    DesignerLibrary = {};
    RaiseReportError(Translate("Error loading") + " " + fileName + ": " + name + " not found");
  }
}

void LoadDesignerLibrary(const AnsiString& dllFile)
{
  // A library that is already loaded is kept, whatever file name is passed.
  if (DesignerLibrary.Handle)
    return;
  const AnsiString fileName = dllFile.empty() ? AnsiString("DEDA.DLL") : dllFile;
  HMODULE handle = LoadLibrary(fileName);
  if (!handle)
    RaiseReportError(Translate("Error loading") + " " + fileName);
  // Filled locally and published only when all seven lookups succeed, so a non-null global Handle
  // means every entry point can be called.
  TDesignerLibrary library;
  library.Handle = handle;
  LookUp(handle, fileName, "DedaCreate", library.DedaCreate);
  LookUp(handle, fileName, "DesignerCreate", library.DesignerCreate);
  LookUp(handle, fileName, "DesignerLoad", library.DesignerLoad);
  LookUp(handle, fileName, "DesignerShow", library.DesignerShow);
  LookUp(handle, fileName, "DesignerSave", library.DesignerSave);
  LookUp(handle, fileName, "DesignerFree", library.DesignerFree);
  LookUp(handle, fileName, "DedaFree", library.DedaFree);
  DesignerLibrary = library;
  DesignerLibrary.DedaCreate(nullptr, DesignerWindowHandleProc ? DesignerWindowHandleProc() : 0);
}

void FreeDesignerLibrary()
{
  if (!DesignerLibrary.Handle)
    return;
  // The shared table is emptied first, so a nested call returns at once instead of freeing twice.
  // DedaFree has to run before the unload because its code lives in the library.
  TDesignerLibrary library = DesignerLibrary;
  DesignerLibrary = {};
  library.DedaFree();
  FreeLibrary(library.Handle);
}

// Set only after every setup step has succeeded, so if one raises, the next instance created
// outside design mode tries again.
bool Prepared = false;

const TTypeInfo* RvProjectNotifyType() { return TypeInfoMethod(); }

}  // namespace

// ---- TRvProject ----

TRvProject::TRvProject(TComponent* owner) : TRpComponent(owner)
{
  // The manager is created with the container as its owner; FProjectManager is a plain pointer
  // that LoadFresh replaces.
  FContainer = std::make_unique<TDedaContainerControl>(nullptr);
  FProjectManager = new TDedaProjectManager(FContainer.get());
  FProjectManager->SetName(ManagerName);
  if (!Designing() && !Prepared) {
    if (!DataSystem)
      CreateDataSystem();
    InitReportProjectUnits();
    RunRegistrationProcs("*");
    CreateDataLinks();
    Prepared = true;
  }
}

TRvProject::~TRvProject()
{
  // Separate try blocks keep exceptions inside the destructor and let OnDestroy run even when
  // closing fails. Virtual calls made from here reach this class's versions, not those of a
  // derived class.
  try {
    Close();
  } catch (...) {
  }
  try {
    DoDestroy();
  } catch (...) {
  }
  FEmbedded.reset();
  delete FProjectManager;
  FProjectManager = nullptr;
  FContainer.reset();
}

void TRvProject::SetProjectFile(const AnsiString& value)
{
  FProjectFile = value;
  // "sales" becomes "sales.ddp" and "sales.rep" stays. An empty name stays empty, which Open takes
  // as no file.
  if (!value.empty() && value.find('.') == AnsiString::npos)
    FProjectFile += ".ddp";
}

void TRvProject::SetEngine(TRpComponent* value)
{
  if (FEngine == value)
    return;
  // Notification follows the current engine only: when that component is destroyed, Notification
  // clears the pointer instead of leaving it dangling.
  if (FEngine)
    FEngine->RemoveFreeNotification(this);
  FEngine = value;
  if (FEngine)
    FEngine->FreeNotification(this);
}

void TRvProject::Notification(TComponent* component, TOperation operation)
{
  TRpComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FEngine)
    FEngine = nullptr;
}

void TRvProject::Loaded()
{
  TRpComponent::Loaded();
  // OnCreate waits until the properties have been read, since a handler stored with the form isn't
  // assigned while the constructor runs.
  DoCreate();
}

TDedaProjectManager* TRvProject::GetProjectManager() const
{
  TDedaReport* report = FProjectManager->CurrentReport;
  if (report && report->ExecProject)
    return report->ExecProject;
  return FProjectManager;
}

void TRvProject::LoadFresh(const std::function<void(TDedaProjectManager& manager)>& load)
{
  // The stream names its manager, and a project saved by this object names it "DedaProject": the
  // manager being replaced gives up its name while the new one is read beside it in the container.
  TDedaProjectManager* old = FProjectManager;
  const AnsiString oldName = old->Name();
  old->SetName("");
  auto fresh = std::make_unique<TDedaProjectManager>(FContainer.get());
  try {
    load(*fresh);
  } catch (...) {
    // The half-read manager must go first, because it may already hold the name that the old one
    // takes back.
    fresh.reset();
    old->SetName(oldName);
    throw;
  }
  FProjectManager = fresh.release();
  delete old;
  // Replaces whatever name the stream supplied, so the next save writes the expected one.
  FProjectManager->SetName(ManagerName);
}

void TRvProject::Open()
{
  if (FOpen)
    return;
  DoBeforeOpen();
  const std::string expanded = FProjectFile.empty() ? std::string() : ExpandFileName(FProjectFile);
  // Stays 0 for a missing file or a negative file age, so neither counts as newer than an image
  // with a date of 0 or later.
  double diskDate = 0;
  if (!expanded.empty() && FileExists(expanded))
    diskDate = std::max(FileAge(expanded), 0.0);
  // The embedded image wins unless the disk file is strictly newer and the user answers Yes. With
  // an embedded date of 100.5, a file dated 101.0 brings up the question and one dated 100.5
  // doesn't.
  bool useDisk = !FEmbedded;
  if (FEmbedded && diskDate > FEmbeddedDate) {
    const AnsiString text = AnsiString("The report project stored in the executable is older than the disk file") + "\r" +
                            "\"" + expanded + "\"" + "\r" + "Do you want to use the file on disk?";
    useDisk = MessageBox(text, "", TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes;
  }
  if (useDisk) {
    if (FProjectFile.empty() || !FileExists(expanded))
      throw EDedaException(AnsiString("The following reporting project does not exist:") + "\r" + "\"" + expanded + "\"");
    LoadFresh([&](TDedaProjectManager& manager) {
      manager.FileName = expanded;
      manager.LoadFromFile();
    });
  } else {
    // An earlier load leaves the position behind the data, so a reopened project needs the rewind.
    FEmbedded->SetPosition(0);
    LoadFresh([&](TDedaProjectManager& manager) { manager.LoadFromStream(*FEmbedded); });
  }
  // Set after the load, so a failure leaves the object closed, and before the event, so its
  // handler sees an open project.
  FOpen = true;
  DoAfterOpen();
}

void TRvProject::Close()
{
  if (!FOpen)
    return;
  DoBeforeClose();
  // Empties the manager but keeps the object, so GetProjectManager still returns one after
  // closing.
  FProjectManager->Clear();
  FOpen = false;
  DoAfterClose();
}

void TRvProject::Save()
{
  if (!FOpen)
    return;
  // Overrides the expanded path that Open gave the manager. A project opened from the embedded
  // image is written to this file too.
  FProjectManager->FileName = FProjectFile;
  FProjectManager->SaveToFile();
}

void TRvProject::Execute()
{
  Open();
  // Read only after Open, which may have replaced the manager and its reports.
  TDedaReport* report = FProjectManager->CurrentReport;
  if (!report)
    throw EDedaException("The report project holds no report.");
  // Show is paired with Hide on both ways out, and a failed run still reaches the caller.
  report->Show();
  try {
    report->Execute(FEngine);
  } catch (...) {
    report->Hide();
    throw;
  }
  report->Hide();
}

void TRvProject::ReloadFromStream(TStream& stream)
{
  // FOpen and the open and close events are left alone: the content changes under an unchanged
  // state.
  LoadFresh([&](TDedaProjectManager& manager) { manager.LoadFromStream(stream); });
}

void TRvProject::CallbackReload(const void* image, int32_t size, const TNotifyEvent& event)
{
  try {
    // Null with size 0 passes and is read as an empty stream. The catch blocks below keep
    // exceptions from unwinding into the library that made the call; EAbort ends silently.
    if (size < 0 || (!image && size > 0))
      RaiseReportError("The report designer handed over no valid project image.");
    TDedaMemoryStream stream;
    stream.SetPointer(image, size);
    ReloadFromStream(stream);
    // Raised after the reload, so a handler that calls Save writes the edited project.
    if (event)
      event(this);
  } catch (const EAbort&) {
  } catch (const std::exception& error) {
    MessageBox(error.what(), "", TMsgDlgType::mtError, mbOK);
  } catch (...) {
    MessageBox("Unknown error.", "", TMsgDlgType::mtError, mbOK);
  }
}

void TRvProject::DesignerSaveCallback(const void* image, int32_t size, void* project)
{
  // The pointer is the object Design gave to DesignerCreate; null is ignored.
  if (auto* self = static_cast<TRvProject*>(project))
    self->CallbackReload(image, size, self->OnDesignerSave);
}

void TRvProject::DesignerSaveAsCallback(const void* image, int32_t size, void* project)
{
  if (auto* self = static_cast<TRvProject*>(project))
    self->CallbackReload(image, size, self->OnDesignerSaveAs);
}

bool TRvProject::Design()
{
  // Stays outside the try block, as a failed load leaves nothing to free.
  LoadDesignerLibrary(DLLFile);
  bool created = false;
  bool saved = false;
  try {
    Open();
    // Open runs event handlers, and a Design call nested in one frees the shared library, so the
    // handle is tested again.
    if (!DesignerLibrary.Handle) {
      MessageBox(Translate("The Deda System is not currently loaded"), "", TMsgDlgType::mtError, mbOK);
      return false;
    }
    const TDesignerLibrary library = DesignerLibrary;
    if (OnDesignerSave || OnDesignerSaveAs)
      library.DesignerCreate(this, OnDesignerSave ? &TRvProject::DesignerSaveCallback : nullptr,
                             OnDesignerSaveAs ? &TRvProject::DesignerSaveAsCallback : nullptr);
    else
      library.DesignerCreate(nullptr, nullptr, nullptr);
    created = true;
    {
      // The image lives only to the end of this block, so its memory is valid for the library just
      // during DesignerLoad.
      TMemoryStream image;
      FProjectManager->SaveToStream(image);
      // The library takes a 32-bit size, so anything above 2147483647 bytes is refused before the
      // cast.
      if (image.Size() > std::numeric_limits<int32_t>::max())
        RaiseReportError("The report project is too large for the designer.");
      library.DesignerLoad(image.Memory(), static_cast<int32_t>(image.Size()));
    }
    DoDesignerShow();
    library.DesignerShow();
    void* buffer = nullptr;
    int32_t size = 0;
    saved = library.DesignerSave(&buffer, &size) != 0;
    if (saved) {
      if (size < 0 || (!buffer && size > 0))
        RaiseReportError("The report designer handed over no valid project image.");
      // Reads the library's buffer in place, which is why the reload comes before DesignerFree.
      TDedaMemoryStream stream;
      stream.SetPointer(buffer, size);
      ReloadFromStream(stream);
    }
    // Cleared before the call, so if DesignerFree raises, the handler below doesn't call it a
    // second time.
    created = false;
    library.DesignerFree();
    FreeDesignerLibrary();
  } catch (...) {
    if (created && DesignerLibrary.DesignerFree)
      DesignerLibrary.DesignerFree();
    FreeDesignerLibrary();
    throw;
  }
  return saved;
}

void TRvProject::SetEmbeddedProject(std::string_view image, double date)
{
  // Built aside, so a failed write keeps the previous image and date.
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  stream->SetPosition(0);
  FEmbedded = std::move(stream);
  FEmbeddedDate = date;
}

void TRvProject::ReadBlobNew(TStream& stream)
{
  const int32_t size = static_cast<int32_t>(stream.ReadU32());
  double date = 0;
  stream.ReadBuffer(&date, sizeof date);
  // Checked before allocating, so a damaged size can't request more than the stream holds. A
  // stored 0xFFFFFFFF becomes -1 and is refused.
  if (size < 0 || size > stream.Remaining())
    throw EReadError("Stream read error");
  std::string image(static_cast<size_t>(size), '\0');
  stream.ReadBuffer(image.data(), size);
  SetEmbeddedProject(image, date);
}

void TRvProject::WriteBlobNew(TStream& stream)
{
  // Needs an embedded image, which DefineProperties ensures by offering this property only when
  // there is one. Size, date and bytes must keep the order ReadBlobNew expects.
  const int32_t size = static_cast<int32_t>(FEmbedded->Size());
  stream.WriteBuffer(&size, sizeof size);
  stream.WriteBuffer(&FEmbeddedDate, sizeof FEmbeddedDate);
  stream.WriteBuffer(FEmbedded->Memory(), FEmbedded->Size());
}

void TRvProject::ReadBlob(TReader& reader)
{
  // Size and date are reader values here, not raw bytes; the image follows directly in the
  // underlying stream.
  const int32_t size = reader.ReadInteger();
  const double date = reader.ReadFloat();
  TStream& stream = reader.Stream();
  if (size < 0 || size > stream.Remaining())
    throw EReadError("Stream read error");
  std::string image(static_cast<size_t>(size), '\0');
  stream.ReadBuffer(image.data(), size);
  SetEmbeddedProject(image, date);
}

void TRvProject::DefineProperties(TFiler* filer)
{
  TRpComponent::DefineProperties(filer);
  filer->DefineBinaryProperty(
      "DedaBlobNew", [this](TStream& stream) { ReadBlobNew(stream); }, [this](TStream& stream) { WriteBlobNew(stream); },
      FEmbedded != nullptr);
  // Read but never written: a form holding this property is saved with DedaBlobNew instead.
  filer->DefineProperty("DedaBlob", [this](TReader& reader) { ReadBlob(reader); }, nullptr, false);
}

void TRvProject::DoCreate()
{
  if (OnCreate)
    OnCreate(this);
}
void TRvProject::DoDestroy()
{
  if (OnDestroy)
    OnDestroy(this);
}
void TRvProject::DoDesignerShow()
{
  if (OnDesignerShow)
    OnDesignerShow(this);
}
void TRvProject::DoBeforeOpen()
{
  if (OnBeforeOpen)
    OnBeforeOpen(this);
}
void TRvProject::DoAfterOpen()
{
  if (OnAfterOpen)
    OnAfterOpen(this);
}
void TRvProject::DoBeforeClose()
{
  if (OnBeforeClose)
    OnBeforeClose(this);
}
void TRvProject::DoAfterClose()
{
  if (OnAfterClose)
    OnAfterClose(this);
}

TClass TRvProject::StaticClass()
{
  return DefineClass<TRvProject, TRpComponent>("TRvProject", [](TPropertyBuilder<TRvProject>& p) {
    using C = TRvProject;
    p.Property("DLLFile", TypeInfoAnsiString(), &C::DLLFile, &C::DLLFile);
    // Engine and ProjectFile are set through their setters, so loading a form also registers the
    // free notification and completes the file name.
    p.Property("Engine", ClassTypeInfo<TRpComponent>(), &C::Engine, &C::SetEngine);
    p.Property("LoadDesigner", TypeInfoBoolean(), &C::LoadDesigner, &C::LoadDesigner);
    p.Property("ProjectFile", TypeInfoAnsiString(), &C::ProjectFile, &C::SetProjectFile);
    p.Property("StoreDDP", TypeInfoBoolean(), &C::StoreDDP, &C::StoreDDP);
    p.Property("OnAfterClose", RvProjectNotifyType(), &C::OnAfterClose, &C::OnAfterClose);
    p.Property("OnAfterOpen", RvProjectNotifyType(), &C::OnAfterOpen, &C::OnAfterOpen);
    p.Property("OnBeforeClose", RvProjectNotifyType(), &C::OnBeforeClose, &C::OnBeforeClose);
    p.Property("OnBeforeOpen", RvProjectNotifyType(), &C::OnBeforeOpen, &C::OnBeforeOpen);
    p.Property("OnCreate", RvProjectNotifyType(), &C::OnCreate, &C::OnCreate);
    p.Property("OnDesignerSave", RvProjectNotifyType(), &C::OnDesignerSave, &C::OnDesignerSave);
    p.Property("OnDesignerSaveAs", RvProjectNotifyType(), &C::OnDesignerSaveAs, &C::OnDesignerSaveAs);
    p.Property("OnDesignerShow", RvProjectNotifyType(), &C::OnDesignerShow, &C::OnDesignerShow);
    p.Property("OnDestroy", RvProjectNotifyType(), &C::OnDestroy, &C::OnDestroy);
  });
}

}  // namespace ampwise
