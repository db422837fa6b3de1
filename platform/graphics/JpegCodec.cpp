// JPEG compression through libjpeg's version 6 interface into a memory buffer.
#include "platform/graphics/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <QImage>
#include <jpeglib.h>

#include "platform/graphics/Graphic.h"

namespace ampwise {

namespace {

// The library reports a fatal error by calling error_exit, which must not return: it jumps back
// into Compress, the one frame that calls the library, where no C++ object needs unwinding.
struct TJpegErrorManager {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
  std::longjmp(reinterpret_cast<TJpegErrorManager*>(info->err)->Jump, 1);
}

// Warnings and trace messages are not printed.
void JpegOutputMessage(j_common_ptr) {}

// Compresses `height` rows of `width` RGB triples `stride` bytes apart. The library allocates
// `*output` with malloc (also when it fails); the caller frees it. Returns 0 on success, else the
// library's message code.
int Compress(const unsigned char* pixels, int width, int height, size_t stride, int quality, unsigned char** output,
             unsigned long* size)
{
  jpeg_compress_struct info{};
  TJpegErrorManager error{};
  info.err = jpeg_std_error(&error.Base);
  error.Base.error_exit = JpegErrorExit;
  error.Base.output_message = JpegOutputMessage;
  if (setjmp(error.Jump)) {
    const int code = error.Base.msg_code;
    jpeg_destroy_compress(&info);
    return code > 0 ? code : -1;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, output, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

}  // namespace

std::string EncodeJpeg(const QImage& image, int quality)
{
  const QImage rgb = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB888);
  if (!image.isNull() && rgb.isNull())
    throw EOutOfMemory("Out of memory");
  unsigned char* output = nullptr;
  unsigned long size = 0;
  const int code = Compress(rgb.constBits(), rgb.width(), rgb.height(), static_cast<size_t>(rgb.bytesPerLine()),
                            std::clamp(quality, 1, 100), &output, &size);
  std::string bytes;
  if (code == 0 && output)
    bytes.assign(reinterpret_cast<const char*>(output), size);
  std::free(output);
  if (code != 0)
    throw EJPEG("JPEG error #" + std::to_string(code));
  return bytes;
}

std::string EncodeJpeg(const TBitmap& bitmap, int quality) { return EncodeJpeg(bitmap.Image(), quality); }

}  // namespace ampwise
