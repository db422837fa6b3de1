// The report designer library's entry points, as the report project object calls them. Every
// argument is a pointer, a 32-bit size or a 32-bit flag; the window handle is the main window's
// native id (0 without one). Nothing of the caller's C++ crosses this boundary: no exception may
// leave a callback.
#pragma once

#include <cstdint>

extern "C" {

// The project object's save callbacks: the designer hands over a project image, its size in bytes
// and the project object it was given.
typedef void (*TDedaSaveCallback)(const void* image, int32_t size, void* project);

// "DedaCreate": the first argument is always nil.
typedef void (*TDedaCreateProc)(void* reserved, uint64_t windowHandle);
// "DesignerCreate": the project object and the callbacks, each nil when not wanted.
typedef void (*TDesignerCreateProc)(void* project, TDedaSaveCallback save, TDedaSaveCallback saveAs);
// "DesignerLoad": the project image to show; the designer copies it.
typedef void (*TDesignerLoadProc)(const void* image, int32_t size);
// "DesignerShow": returns when the user closes the designer.
typedef void (*TDesignerShowProc)(void);
// "DesignerSave": non-zero when the designer saved; the image stays the designer's until
// "DesignerFree".
typedef int32_t (*TDesignerSaveProc)(void** image, int32_t* size);
// "DesignerFree", "DedaFree".
typedef void (*TDesignerFreeProc)(void);
typedef void (*TDedaFreeProc)(void);

}  // extern "C"
