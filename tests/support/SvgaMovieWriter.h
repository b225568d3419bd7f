#pragma once
// Writes SVGA movies for tests, benchmarks and the tool's sample: movies are built with the
// message classes (solid or drawn PNG pictures, sprites, per-frame alpha and transforms) and
// stored as a zlib stream (two header bytes, raw deflate data, the Adler-32 trailer).
// Plain data: any thread.

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/Codecs.h"
#include "engine/core/Color.h"
#include "svga/Messages.h"

namespace TestSupport {

// The movie's message as a movie file.
inline std::string CompressMovieBytes(const std::string& serialized, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(static_cast<uLong>(serialized.size()));
    std::string file(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(file.data()), &size, reinterpret_cast<const Bytef*>(serialized.data()),
                  static_cast<uLong>(serialized.size()), level) != Z_OK)
        throw std::runtime_error("CompressMovieBytes: zlib failed");
    file.resize(size);
    return file;
}

// The movie's message as a movie file, the same bytes on every run (the images' map is written
// in key order rather than in the order of its hash, which changes from run to run).
inline std::string WriteMovieFile(const Svga::MovieEntity& movie) {
    std::string bytes;
    {
        google::protobuf::io::StringOutputStream stream(&bytes);
        google::protobuf::io::CodedOutputStream out(&stream);
        out.SetSerializationDeterministic(true);
        if (!movie.SerializeToCodedStream(&out))
            throw std::runtime_error("WriteMovieFile: the movie does not serialize");
    }
    return CompressMovieBytes(bytes);
}

// Protobuf wire pieces, for inputs the message classes would never write themselves (fields in
// an order of the test's own, unknown fields, wrong wire types).
inline std::string Varint(std::uint64_t v) {
    std::string s;
    while (v >= 0x80) {
        s.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    s.push_back(static_cast<char>(v));
    return s;
}
inline std::string VarintField(int number, std::uint64_t v) {
    return Varint(static_cast<std::uint64_t>(number) << 3) + Varint(v);
}
inline std::string BytesField(int number, const std::string& bytes) {
    return Varint((static_cast<std::uint64_t>(number) << 3) | 2) + Varint(bytes.size()) + bytes;
}

inline std::vector<std::uint8_t> AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

// A picture of one colour.
inline Engine::Image SolidImage(int width, int height, Engine::Color32 c) {
    Engine::Image image{width, height, {}};
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = c.r;
        image.rgba[i + 1] = c.g;
        image.rgba[i + 2] = c.b;
        image.rgba[i + 3] = c.a;
    }
    return image;
}

inline std::string PngBytes(const Engine::Image& image) {
    auto png = Engine::EncodePng(image);
    if (png.empty()) throw std::runtime_error("PngBytes: the picture does not encode");
    return {png.begin(), png.end()};
}

// A movie with params (stage size, fps, frame count) and nothing else yet.
inline Svga::MovieEntity MakeMovie(float width, float height, int fps, int frames) {
    Svga::MovieEntity movie;
    movie.set_version("2.0");
    auto* params = movie.mutable_params();
    params->set_viewboxwidth(width);
    params->set_viewboxheight(height);
    params->set_fps(fps);
    params->set_frames(frames);
    return movie;
}

inline void AddImage(Svga::MovieEntity& movie, const std::string& key, const Engine::Image& image) {
    (*movie.mutable_images())[key] = PngBytes(image);
}

inline Svga::SpriteEntity* AddSprite(Svga::MovieEntity& movie, const std::string& imageKey) {
    auto* sprite = movie.add_sprites();
    sprite->set_imagekey(imageKey);
    return sprite;
}

// The six numbers of a frame's 2D affine transform.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// Appends a frame record: with a transform, or without one when `transform` is null.
inline Svga::FrameEntity* AddFrame(Svga::SpriteEntity* sprite, float alpha, const Affine* transform) {
    auto* frame = sprite->add_frames();
    frame->set_alpha(alpha);
    if (transform) {
        auto* t = frame->mutable_transform();
        t->set_a(transform->a);
        t->set_b(transform->b);
        t->set_c(transform->c);
        t->set_d(transform->d);
        t->set_tx(transform->tx);
        t->set_ty(transform->ty);
    }
    return frame;
}

inline Svga::FrameEntity* AddFrame(Svga::SpriteEntity* sprite, float alpha, Affine transform) {
    return AddFrame(sprite, alpha, &transform);
}

}  // namespace TestSupport
