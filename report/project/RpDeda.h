// TRvProject: the component through which an application uses a report project: it names the
// project file, opens it, runs its current report, hands it to the report designer library and
// saves it; it can carry a copy of the project in the form that owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/Streams.h"
#include "platform/graphics/Graphics.h"
#include "report/output/RpDefine.h"

namespace ampwise {

class TDedaContainerControl;
class TDedaProjectManager;
class TReader;

// A read-only stream over memory that belongs to someone else. Writing writes nothing.
class TDedaMemoryStream : public TStream {
public:
  TDedaMemoryStream() = default;
  AnsiString ClassName() const override { return "TDedaMemoryStream"; }

  // Points the stream at `size` bytes from `memory` and moves to position 0.
  void SetPointer(const void* memory, int64_t size);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Position() const override { return FPosition; }
  int64_t Size() const override { return FSize; }

private:
  const uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// The native id of the application's main window, handed to the designer library (0 without a
// window). The GUI side fills it; model code links no widgets.
extern std::function<uint64_t()> DesignerWindowHandleProc;

class TRvProject : public TRpComponent {
  AMPWISE_CLASS(TRvProject)

  explicit TRvProject(TComponent* owner);
  ~TRvProject() override;

  const AnsiString& ProjectFile() const { return FProjectFile; }
  // A non-empty name without any "." gets ".ddp".
  void SetProjectFile(const AnsiString& value);
  TRpComponent* Engine() const { return FEngine; }
  void SetEngine(TRpComponent* value);
  // "DEDA.DLL" is used when empty.
  AnsiString DLLFile;
  bool LoadDesigner = false;
  bool StoreDDP = false;

  TNotifyEvent OnCreate, OnDestroy, OnDesignerSave, OnDesignerSaveAs, OnDesignerShow, OnBeforeOpen, OnAfterOpen,
      OnBeforeClose, OnAfterClose;

  bool IsOpen() const { return FOpen; }
  // The own project manager, or while its current report runs that run's copy.
  TDedaProjectManager* GetProjectManager() const;

  // Loads the project: the disk file, or the embedded image. Nothing when open already. A failed
  // load raises and leaves the object closed with its project as it was.
  void Open();
  void Close();
  // Writes the project to ProjectFile (as set); nothing when closed.
  void Save();
  // Opens when needed and runs the current report through Engine.
  void Execute();
  // Hands the project to the designer library; true when the designer saved.
  bool Design();
  // Replaces the project with the one in `stream`; a failed load raises and keeps the project.
  void ReloadFromStream(TStream& stream);

  // The embedded project image and the date of the file it was taken from.
  bool HasEmbeddedProject() const { return FEmbedded != nullptr; }
  const TMemoryStream* EmbeddedProject() const { return FEmbedded.get(); }
  double EmbeddedDate() const { return FEmbeddedDate; }
  void SetEmbeddedProject(std::string_view image, double date);
  void ClearEmbeddedProject() { FEmbedded.reset(); }

  void Loaded() override;
  void DefineProperties(TFiler* filer) override;

  // The designer's save callbacks (the designer library calls them through plain pointers).
  static void DesignerSaveCallback(const void* image, int32_t size, void* project);
  static void DesignerSaveAsCallback(const void* image, int32_t size, void* project);

protected:
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoDesignerShow();
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  void Notification(TComponent* component, TOperation operation) override;

private:
  // Loads through `load` into a fresh manager that replaces the own one only on success.
  void LoadFresh(const std::function<void(TDedaProjectManager& manager)>& load);
  void ReadBlobNew(TStream& stream);
  void WriteBlobNew(TStream& stream);
  void ReadBlob(TReader& reader);
  // A callback's reload: every error is shown, none leaves.
  void CallbackReload(const void* image, int32_t size, const TNotifyEvent& event);

  AnsiString FProjectFile;
  TRpComponent* FEngine = nullptr;
  std::unique_ptr<TDedaContainerControl> FContainer;
  TDedaProjectManager* FProjectManager = nullptr;
  std::unique_ptr<TMemoryStream> FEmbedded;
  double FEmbeddedDate = 0;
  bool FOpen = false;
};

}  // namespace ampwise
