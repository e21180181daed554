/*
 * Encodes an RGB picture into memory through libjpeg. writeJpeg owns the output pointer and size,
 * and compress fills them while libjpeg errors come back as false by way of a long jump. The bytes
 * are copied into the result only after a complete run.
 */
#include "kelvaro_workspace/core/pictures/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace dez {

namespace {

struct JpegErrors {
    // Must stay the first member: the error handler casts libjpeg's pointer to it back to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg ends the process on an error unless its handler jumps out; only plain values live in
// this frame, so the jump skips no destructor.
bool compress(const QImage &rgb, int quality, bool fullColour, unsigned char **buffer, unsigned long *size)
{
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrors *>(common->err)->jump, 1);
    };
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info); // 4:2:0
    jpeg_set_quality(&info, quality, TRUE);
    if (fullColour) {
        // jpeg_set_defaults has just filled comp_info with doubled luma factors; equal factors of
        // 1 keep chroma at full size. This has to precede jpeg_start_compress.
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Asking for each row by index respects QImage's padding: 5 pixels take 15 bytes but
        // occupy 16.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

std::optional<QByteArray> writeJpeg(const QImage &rgb, int quality, bool fullColour)
{
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const bool done = compress(rgb, quality, fullColour, &buffer, &size);
    std::optional<QByteArray> out;
    if (done)
        out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    // The buffer came from libjpeg's malloc, hence free, and only after QByteArray has taken its
    // copy.
    std::free(buffer);
    return out;
}

} // namespace dez
