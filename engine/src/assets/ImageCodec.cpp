#include <png.h>

// jpeglib.h needs the standard types declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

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

std::vector<std::uint8_t> EncodePng(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return {};
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(png, size, 0, image.rgba.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) return {};
    out.resize(size);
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

void IgnoreJpegMessage(j_common_ptr) {}

}  // namespace

// The libjpeg calls sit in functions without objects that need destructors, since a decoding
// error leaves them through longjmp.
static bool ReadJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits, Image& image, char* message) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = OnJpegError;
    err.manager.output_message = IgnoreJpegMessage;
    if (setjmp(err.jump)) {
        std::memcpy(message, err.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!SizeAllowed(info.image_width, info.image_height, limits, message)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.rgba.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.rgba.data() + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(image.width) * 4;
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
        auto* row = const_cast<JSAMPLE*>(image.rgba.data() +
                                         static_cast<size_t>(info.next_scanline) * static_cast<size_t>(image.width) * 4);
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
