#include <png.h>

#include <algorithm>

// jpeglib.h needs the standard types declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h, which it needs: the codes of libjpeg's warnings.
#include <jerror.h>

#include "engine/assets/Codecs.h"

namespace Engine {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Whether a picture of that size may be made; writes why not into message (JMSG_LENGTH_MAX bytes).
bool SizeAllowed(std::uint64_t width, std::uint64_t height, const ImageLimits& limits, char* message) {
    if (width == 0 || height == 0) {
        std::snprintf(message, JMSG_LENGTH_MAX, "the picture is empty");
        return false;
    }
    if (width > static_cast<std::uint64_t>(limits.maxSide) || height > static_cast<std::uint64_t>(limits.maxSide) ||
        width * height > limits.maxPixels) {
        std::snprintf(message, JMSG_LENGTH_MAX, "the picture is too large (%llux%llu)",
                      static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
        return false;
    }
    return true;
}

// Deflate packs at most about 1032 bytes into one (a run of 258-byte matches at a bit or two
// each): a picture whose compressed data is shorter than its pixels over this cannot hold them.
constexpr std::uint64_t MaxDeflateRatio = 1032;

std::uint32_t Be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Whether the PNG's picture data (its IDAT chunks, as far as the bytes go) is long enough to
// inflate to the rows its header declares; checked before the pixels are allocated.
bool PngDataSuffices(std::span<const std::uint8_t> bytes, std::uint64_t width, std::uint64_t height, char* message) {
    // Samples per pixel by colour type (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA).
    static constexpr std::uint8_t channels[7] = {1, 0, 3, 1, 2, 0, 4};
    std::uint64_t bitsPerPixel = 8;
    if (bytes.size() >= 33) {
        const std::uint8_t depth = bytes[24], type = bytes[25];
        bitsPerPixel = static_cast<std::uint64_t>(depth) * (type < 7 ? channels[type] : 1);
    }
    const std::uint64_t rows = height * (1 + (width * bitsPerPixel + 7) / 8);
    std::uint64_t data = 0;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint64_t length = Be32(&bytes[at]);
        const bool idat = std::memcmp(&bytes[at + 4], "IDAT", 4) == 0;
        if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) break;
        const std::uint64_t left = bytes.size() - at - 8;
        if (idat) data += std::min(length, left);
        if (length + 4 > left) break;
        at += static_cast<std::size_t>(length) + 12;
    }
    if (data >= rows / MaxDeflateRatio && data > 0) return true;
    std::snprintf(message, JMSG_LENGTH_MAX, "the picture data is missing or too short for %llux%llu",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    return false;
}

}  // namespace

ImageFormat DetectImageFormat(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) return ImageFormat::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, std::string* error) {
    return DecodePng(bytes, ImageLimits{}, error);
}

std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        SetError(error, std::string("PNG: ") + png.message);
        return std::nullopt;
    }
    if (char why[JMSG_LENGTH_MAX]; !SizeAllowed(png.width, png.height, limits, why)) {
        SetError(error, std::string("PNG: ") + why);
        png_image_free(&png);
        return std::nullopt;
    }
    if (char why[JMSG_LENGTH_MAX]; !PngDataSuffices(bytes, png.width, png.height, why)) {
        SetError(error, std::string("PNG: ") + why);
        png_image_free(&png);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        SetError(error, std::string("PNG: ") + png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

namespace {

// Appends what libpng writes; a failure to grow is reported after the catch, as libpng's own
// error, which leaves through longjmp.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        out->insert(out->end(), data, data + size);
    } catch (...) {
        grown = false;
    }
    if (!grown) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

}  // namespace

// One pass of the compressor over the rows, straight into `out` (libpng's simplified writer
// compresses a picture twice when it writes to memory: once to learn the size). The libpng
// calls sit in a function without objects that need destructors, since an error leaves them
// through longjmp.
static bool WritePngRows(const Image& image, std::vector<std::uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendPngBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.rgba.data() + static_cast<std::size_t>(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<std::uint8_t> EncodePng(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return {};
    std::vector<std::uint8_t> out;
    // Room for a picture that compresses to a quarter, so that most pictures grow the buffer
    // a few times at most.
    out.reserve(image.rgba.size() / 4 + 1024);
    if (!WritePngRows(image, &out)) return {};
    return out;
}

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings about damaged or missing data end the decode like errors: libjpeg would go on and
// fill the rest of the picture with grey. Other warnings (an unknown JFIF version, stray bytes
// between markers) leave the picture whole and are ignored.
void OnJpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_ARITH_BAD_CODE: OnJpegError(info); break;
        default: break;
    }
}

void IgnoreJpegMessage(j_common_ptr) {}

// Whether the entropy-coded data left after the first scan's header can code the blocks that
// scan covers. Huffman coding takes at least one bit a block; arithmetic coding has no such
// floor and is left to the decode itself.
bool JpegDataSuffices(const jpeg_decompress_struct& info, char* message) {
    if (info.arith_code) return true;
    std::uint64_t blocks = 0;
    for (int i = 0; i < info.comps_in_scan; ++i)
        blocks += static_cast<std::uint64_t>(info.cur_comp_info[i]->width_in_blocks) *
                  info.cur_comp_info[i]->height_in_blocks;
    const std::uint64_t left = info.src ? info.src->bytes_in_buffer : 0;
    if (left > 0 && left >= blocks / 8) return true;
    std::snprintf(message, JMSG_LENGTH_MAX, "the picture data is missing or too short for %ux%u", info.image_width,
                  info.image_height);
    return false;
}

}  // namespace

// The libjpeg calls sit in functions without objects that need destructors, since a decoding
// error leaves them through longjmp.
static bool ReadJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits, Image& image, char* message) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = OnJpegError;
    err.manager.output_message = IgnoreJpegMessage;
    err.manager.emit_message = OnJpegMessage;
    if (setjmp(err.jump)) {
        std::memcpy(message, err.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!SizeAllowed(info.image_width, info.image_height, limits, message) || !JpegDataSuffices(info, message)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.rgba.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            image.rgba.data() + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(image.width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string* error) {
    return DecodeJpeg(bytes, ImageLimits{}, error);
}

std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits, std::string* error) {
    if (bytes.empty()) {
        SetError(error, "JPEG: no bytes");
        return std::nullopt;
    }
    Image image;
    char message[JMSG_LENGTH_MAX] = {};
    if (!ReadJpeg(bytes, limits, image, message)) {
        SetError(error, std::string("JPEG: ") + message);
        return std::nullopt;
    }
    return image;
}

static bool WriteJpeg(const Image& image, int quality, unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = OnJpegError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(image.rgba.data() + static_cast<size_t>(info.next_scanline) *
                                                                 static_cast<size_t>(image.width) * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> out;
    if (WriteJpeg(image, quality < 1 ? 1 : quality > 100 ? 100 : quality, &buffer, &size))
        out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes, std::string* error) {
    return DecodeImage(bytes, ImageLimits{}, error);
}

std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits, std::string* error) {
    switch (DetectImageFormat(bytes)) {
        case ImageFormat::Png: return DecodePng(bytes, limits, error);
        case ImageFormat::Jpeg: return DecodeJpeg(bytes, limits, error);
        case ImageFormat::Unknown: break;
    }
    SetError(error, "not a PNG or JPEG image");
    return std::nullopt;
}

}  // namespace Engine
