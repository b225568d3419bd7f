// The bundle file: the magic, the format version, and the message as one zlib stream.

#include "engine/bundles/BundleFormat.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "bundles/BundleMessage.h"
#include "zutil/ZlibCompress.h"

namespace Engine {

namespace pb = detail::pb;
using detail::FailAsset;
using detail::FormatError;
using detail::FromMessage;
using detail::SetError;
using detail::ToMessage;

namespace {

// The bundle's message as it inflates, in pieces of a window, for the protobuf reader.
class InflatingStream final : public google::protobuf::io::ZeroCopyInputStream {
public:
    InflatingStream(std::span<const std::uint8_t> in, std::size_t maxBytes)
        : _inflater(in, maxBytes), _window(64 * 1024) {}

    bool Next(const void** data, int* size) override {
        if (_backedUp == 0) {
            auto n = _inflater.Read(_window.data(), _window.size());
            if (!n || *n == 0) return false;
            _filled = *n;
            _backedUp = *n;
        }
        *data = _window.data() + (_filled - _backedUp);
        *size = static_cast<int>(_backedUp);
        _count += static_cast<std::int64_t>(_backedUp);
        _backedUp = 0;
        return true;
    }
    void BackUp(int count) override {
        _backedUp = static_cast<std::size_t>(count);
        _count -= count;
    }
    bool Skip(int count) override {
        while (count > 0) {
            const void* data;
            int size;
            if (!Next(&data, &size)) return false;
            if (size > count) {
                BackUp(size - count);
                return true;
            }
            count -= size;
        }
        return true;
    }
    std::int64_t ByteCount() const override { return _count; }

    // Why the stream did not inflate; "" while it does.
    const std::string& error() const { return _inflater.error(); }

private:
    QX::ZlibCompress::Inflater _inflater;
    Bytes _window;
    std::size_t _filled = 0, _backedUp = 0;
    std::int64_t _count = 0;
};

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

void DecodeAsset(BundleAsset& asset, const BundleReadOptions& options) {
    std::string why;
    if (auto* t = std::get_if<AssetData::Texture>(&asset.data)) {
        t->decoded = DecodeImage(t->encoded, options.imageLimits, &why);
        if (!t->decoded) FailAsset(asset.name, why);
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
        // The message is read one asset at a time as it inflates: each asset's message is
        // parsed, checked against the limits and turned into plain data before the next one,
        // so neither the whole inflated message nor its whole parsed form is ever held.
        using google::protobuf::internal::WireFormatLite;
        if (bytes.size() == 8) throw FormatError("the compressed data is truncated (nothing follows the header)");
        InflatingStream stream(bytes.subspan(8), options.maxMessageBytes);
        google::protobuf::io::CodedInputStream in(&stream);
        auto failParse = [&]() -> void {
            if (!stream.error().empty()) throw FormatError(stream.error());
            throw FormatError("the bundle's message does not parse");
        };
        constexpr int assetField = pb::Bundle::kAssetFieldNumber;
        const auto assetTag = WireFormatLite::MakeTag(assetField, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
        BundleContents contents;
        std::string rest;  // the fields other than the assets, read as a message at the end
        std::size_t parsedBytes = 0;
        {
            google::protobuf::io::StringOutputStream restStream(&rest);
            google::protobuf::io::CodedOutputStream restOut(&restStream);
            for (std::uint32_t tag; (tag = in.ReadTag()) != 0;) {
                if (tag != assetTag) {
                    if (!WireFormatLite::SkipField(&in, tag, &restOut)) failParse();
                    continue;
                }
                if (contents.assets.size() >= options.maxAssets)
                    throw FormatError("the bundle holds more than " + std::to_string(options.maxAssets) + " assets");
                int length;
                if (!in.ReadVarintSizeAsInt(&length)) failParse();
                // Counted as one level of nesting, as inside the whole message.
                auto limit = in.IncrementRecursionDepthAndPushLimit(length);
                pb::Asset a;
                if (limit.second < 0 || !a.MergePartialFromCodedStream(&in) || !a.IsInitialized() ||
                    !in.DecrementRecursionDepthAndPopLimit(limit.first))
                    failParse();
                parsedBytes += a.SpaceUsedLong();
                if (parsedBytes > options.maxParsedBytes)
                    throw FormatError("the bundle's assets take more than " + std::to_string(options.maxParsedBytes) +
                                      " bytes parsed");
                BundleAsset asset = FromMessage(a);
                asset.size = a.ByteSizeLong();
                a = pb::Asset();  // frees the message's copy of the data before the next asset
                if (options.decode) DecodeAsset(asset, options);
                contents.assets.push_back(std::move(asset));
            }
        }
        if (!in.ConsumedEntireMessage() || !stream.error().empty()) failParse();
        pb::Bundle others;
        if (!others.ParseFromString(rest)) failParse();
        contents.mainAsset = others.main_asset();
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
