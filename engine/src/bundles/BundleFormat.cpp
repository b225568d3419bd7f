// The bundle file: the magic, the format version, and the message as one zlib stream.

#include "engine/bundles/BundleFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "bundles/BundleMessage.h"

namespace Engine {

namespace pb = detail::pb;
using detail::FailAsset;
using detail::FormatError;
using detail::FromMessage;
using detail::SetError;
using detail::ToMessage;

namespace {

void Inflate(std::span<const std::uint8_t> in, std::size_t maxBytes, std::string& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw FormatError("cannot start inflating");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    z.next_in = const_cast<Bytef*>(in.data());
    std::size_t remaining = in.size();
    // Announce the input in pieces an unsigned int can hold.
    auto feed = [&] {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(remaining, 1u << 30));
        z.avail_in = piece;
        remaining -= piece;
    };
    feed();
    out.resize(std::min<std::size_t>(std::max<std::size_t>(in.size() * 2, 4096), maxBytes));
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= maxBytes) throw FormatError("the bundle's message is larger than allowed");
            out.resize(std::min(maxBytes, out.size() * 2));
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        const auto room = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        z.avail_out = room;
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR)
            throw FormatError(std::string("corrupt compressed data") + (z.msg ? std::string(": ") + z.msg : ""));
        if (z.avail_in == 0) {
            if (remaining == 0) {
                // Nothing more to give: the stream was cut short (unless only output room lacked).
                if (z.avail_out != 0) throw FormatError("the compressed data is truncated");
                continue;
            }
            feed();
        }
    }
    if (z.avail_in != 0 || remaining != 0) throw FormatError("bytes follow the compressed data");
    out.resize(produced);
}

Bytes Deflate(const std::string& in) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("WriteBundle: cannot start compressing");
    Bytes out(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const auto size = out.size() - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("WriteBundle: compression failed");
    out.resize(size);
    return out;
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// `pictureBytes` counts the decoded pictures' bytes so far, against the options' budget.
void DecodeAsset(BundleAsset& asset, const BundleReadOptions& options, std::uint64_t& pictureBytes) {
    std::string why;
    if (auto* t = std::get_if<AssetData::Texture>(&asset.data)) {
        ImageLimits limits = options.imageLimits;
        const std::uint64_t left =
            options.maxDecodedPictureBytes > pictureBytes ? (options.maxDecodedPictureBytes - pictureBytes) / 4 : 0;
        const bool budgetBinds = left < limits.maxPixels;
        if (budgetBinds) limits.maxPixels = left;
        t->decoded = DecodeImage(t->encoded, limits, &why);
        if (!t->decoded && budgetBinds)
            why += " (the bundle's decoded pictures may take " + std::to_string(options.maxDecodedPictureBytes) +
                   " bytes in all, the budget)";
        if (!t->decoded) FailAsset(asset.name, why);
        pictureBytes += t->decoded->rgba.size();
    } else if (auto* s = std::get_if<AssetData::Sound>(&asset.data)) {
        s->decoded = DecodeWav(s->wav, &why);
        if (!s->decoded) FailAsset(asset.name, why);
    }
}

}  // namespace

std::optional<BundleContents> ReadBundle(std::span<const std::uint8_t> bytes, std::string* error,
                                         const BundleReadOptions& options) {
    try {
        if (bytes.size() < 8 || std::memcmp(bytes.data(), BundleMagic, 4) != 0)
            throw FormatError("not an asset bundle (no bundle magic)");
        const std::uint32_t version = Le32(bytes.data() + 4);
        if (version != BundleFormatVersion)
            throw FormatError("unsupported bundle format version " + std::to_string(version) + " (this engine reads " +
                              std::to_string(BundleFormatVersion) + ")");
        std::string message;
        Inflate(bytes.subspan(8), options.maxMessageBytes, message);
        pb::Bundle bundle;
        if (!bundle.ParseFromString(message)) throw FormatError("the bundle's message does not parse");
        message = std::string();

        BundleContents contents;
        contents.mainAsset = bundle.main_asset();
        contents.assets.reserve(static_cast<size_t>(bundle.asset_size()));
        std::uint64_t pictureBytes = 0;
        for (auto& a : *bundle.mutable_asset()) {
            BundleAsset asset = FromMessage(a);
            asset.size = a.ByteSizeLong();
            a.Clear();
            if (options.decode) DecodeAsset(asset, options, pictureBytes);
            contents.assets.push_back(std::move(asset));
        }
        return contents;
    } catch (const std::bad_alloc&) {
        SetError(error, "not enough memory for the bundle");
    } catch (const std::exception& e) {
        SetError(error, e.what());
    }
    return std::nullopt;
}

Bytes WriteBundle(const BundleContents& contents) {
    pb::Bundle bundle;
    bundle.set_main_asset(contents.mainAsset);
    for (const auto& asset : contents.assets) ToMessage(asset, bundle.add_asset());
    std::string message;
    if (!bundle.SerializeToString(&message)) throw std::runtime_error("WriteBundle: the bundle cannot be serialised");
    Bytes compressed = Deflate(message);
    Bytes out(8 + compressed.size());
    std::memcpy(out.data(), BundleMagic, 4);
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(4 + i)] = static_cast<std::uint8_t>(BundleFormatVersion >> (8 * i));
    std::memcpy(out.data() + 8, compressed.data(), compressed.size());
    return out;
}

}  // namespace Engine
