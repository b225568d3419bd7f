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

// The bundle's message as it inflates, a window at a time, for the protobuf reader.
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

using google::protobuf::internal::WireFormatLite;

// What reading a message from the inflating stream needs: the stream (for the reason when it
// fails), the limits, and the parsed bytes so far.
struct MessageReader {
    InflatingStream& stream;
    google::protobuf::io::CodedInputStream& in;
    const BundleReadOptions& options;
    std::size_t parsedBytes = 0;

    [[noreturn]] void FailParse() const {
        if (!stream.error().empty()) throw FormatError(stream.error());
        throw FormatError("the bundle's message does not parse");
    }
    void Count(std::size_t bytes) {
        parsedBytes += bytes;
        if (parsedBytes > options.maxParsedBytes)
            throw FormatError("the bundle's assets take more than " + std::to_string(options.maxParsedBytes) +
                              " bytes parsed");
    }

    // The kinds whose data is bytes: text, texture, sound (field 1 of their message).
    static bool IsDataKind(int field) {
        return field == pb::Asset::kTextFieldNumber || field == pb::Asset::kTextureFieldNumber ||
               field == pb::Asset::kSoundFieldNumber;
    }

    // The data of a text, texture or sound message, `length` bytes of the stream; the last data
    // field counts, as protobuf would take it.
    void ReadData(int length, Bytes& data) {
        auto limit = in.IncrementRecursionDepthAndPushLimit(length);
        if (limit.second < 0) FailParse();
        const auto dataTag = WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
        for (std::uint32_t tag; (tag = in.ReadTag()) != 0;) {
            if (tag != dataTag) {
                if (!WireFormatLite::SkipField(&in, tag)) FailParse();
                continue;
            }
            int size;
            if (!in.ReadVarintSizeAsInt(&size) || size > in.BytesUntilLimit()) FailParse();
            data = Bytes();
            Count(static_cast<std::size_t>(size));  // before the bytes are taken
            Bytes bytes(static_cast<std::size_t>(size));
            if (!in.ReadRaw(bytes.data(), size)) FailParse();
            data = std::move(bytes);
        }
        if (!in.DecrementRecursionDepthAndPopLimit(limit.first)) FailParse();
    }

    // One asset, `length` bytes of the stream. The data of texts, pictures and sounds is read
    // straight into its buffer at its exact size (protobuf would grow a string to up to twice
    // the size as the bytes come, and the plain data would then be a copy of it); the other
    // fields are parsed as the asset's message.
    BundleAsset ReadAsset(int length) {
        auto limit = in.IncrementRecursionDepthAndPushLimit(length);
        if (limit.second < 0) FailParse();
        std::string rest;
        int lastKind = 0;  // the field of the kind set last: the one the asset has
        Bytes data;
        {
            google::protobuf::io::StringOutputStream restStream(&rest);
            google::protobuf::io::CodedOutputStream restOut(&restStream);
            for (std::uint32_t tag; (tag = in.ReadTag()) != 0;) {
                const int field = WireFormatLite::GetTagFieldNumber(tag);
                const bool delimited = WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
                if (delimited && IsDataKind(field)) {
                    if (lastKind != field) data = Bytes();  // another kind before: nothing of it carries over
                    lastKind = field;
                    int size;
                    if (!in.ReadVarintSizeAsInt(&size)) FailParse();
                    ReadData(size, data);
                    continue;
                }
                if (delimited && field > pb::Asset::kNameFieldNumber && field <= pb::Asset::kControllerFieldNumber)
                    lastKind = field;
                if (!WireFormatLite::SkipField(&in, tag, &restOut)) FailParse();
            }
        }
        // The rest is parsed at the depth it had in the stream.
        google::protobuf::io::CodedInputStream restIn(reinterpret_cast<const std::uint8_t*>(rest.data()),
                                                      static_cast<int>(rest.size()));
        restIn.SetRecursionLimit(in.RecursionBudget());
        pb::Asset a;
        if (!a.MergePartialFromCodedStream(&restIn) || !restIn.ConsumedEntireMessage() ||
            !in.DecrementRecursionDepthAndPopLimit(limit.first))
            FailParse();
        rest = std::string();
        Count(a.SpaceUsedLong());
        if (!IsDataKind(lastKind)) {
            BundleAsset asset = FromMessage(a);
            asset.size = static_cast<std::size_t>(length);
            return asset;
        }
        if (lastKind == pb::Asset::kTextFieldNumber)
            a.mutable_text();
        else if (lastKind == pb::Asset::kTextureFieldNumber)
            a.mutable_texture();
        else
            a.mutable_sound();
        BundleAsset asset = FromMessage(a);  // the checks, with empty data
        asset.size = static_cast<std::size_t>(length);
        if (auto* t = std::get_if<AssetData::Text>(&asset.data))
            t->bytes = std::move(data);
        else if (auto* p = std::get_if<AssetData::Texture>(&asset.data))
            p->encoded = std::move(data);
        else if (auto* w = std::get_if<AssetData::Sound>(&asset.data))
            w->wav = std::move(data);
        return asset;
    }
};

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
        // The message is read one asset at a time as it inflates: each asset's message is
        // parsed, checked against the limits and turned into plain data before the next one,
        // so neither the whole inflated message nor its whole parsed form is ever held.
        if (bytes.size() == 8) throw FormatError("the compressed data is truncated (nothing follows the header)");
        InflatingStream stream(bytes.subspan(8), options.maxMessageBytes);
        google::protobuf::io::CodedInputStream in(&stream);
        MessageReader reader{stream, in, options};
        const auto assetTag =
            WireFormatLite::MakeTag(pb::Bundle::kAssetFieldNumber, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
        BundleContents contents;
        std::string rest;  // the fields other than the assets, read as a message at the end
        std::uint64_t pictureBytes = 0;
        {
            google::protobuf::io::StringOutputStream restStream(&rest);
            google::protobuf::io::CodedOutputStream restOut(&restStream);
            for (std::uint32_t tag; (tag = in.ReadTag()) != 0;) {
                if (tag != assetTag) {
                    if (!WireFormatLite::SkipField(&in, tag, &restOut)) reader.FailParse();
                    continue;
                }
                if (contents.assets.size() >= options.maxAssets)
                    throw FormatError("the bundle holds more than " + std::to_string(options.maxAssets) + " assets");
                int length;
                if (!in.ReadVarintSizeAsInt(&length)) reader.FailParse();
                BundleAsset asset = reader.ReadAsset(length);
                if (options.decode) DecodeAsset(asset, options, pictureBytes);
                contents.assets.push_back(std::move(asset));
            }
        }
        if (!in.ConsumedEntireMessage() || !stream.error().empty()) reader.FailParse();
        pb::Bundle others;
        if (!others.ParseFromString(rest)) reader.FailParse();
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
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(4 + i)] = static_cast<std::uint8_t>(BundleFormatVersion >> (8 * i));
    std::memcpy(out.data() + 8, compressed.data(), compressed.size());
    return out;
}

}  // namespace Engine
