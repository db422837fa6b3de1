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

std::optional<TJpegFrame> JpegFrameOf(std::string_view b)
{
  auto byte = [&](size_t at) { return static_cast<uint8_t>(b[at]); };
  if (b.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
    return std::nullopt;
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (byte(at) != 0xFF)
      return std::nullopt;
    const uint8_t marker = byte(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    const size_t length = static_cast<size_t>(byte(at + 2)) << 8 | byte(at + 3);
    if (length < 2 || length > b.size() - at - 2)
      return std::nullopt;
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (length < 8)
        return std::nullopt;
      TJpegFrame frame;
      frame.Precision = byte(at + 4);
      frame.Height = static_cast<int>(byte(at + 5)) << 8 | byte(at + 6);
      frame.Width = static_cast<int>(byte(at + 7)) << 8 | byte(at + 8);
      frame.Components = byte(at + 9);
      frame.Marker = marker;
      return frame;
    }
    if (marker == 0xDA || marker == 0xD9)  // the scan or the end before any frame
      return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace ampwise
