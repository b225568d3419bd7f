#pragma once
// Builds asset bundle files: from assets given one by one, from source files, or from a whole
// source folder (see BundleFormat.h for the source file names). The bundle tool and the tests
// build their bundles with it, so both make the same files.
//
// Every asset is checked as it is added (pictures and sounds must decode, text sources must
// parse) and the whole bundle when it is built (references between assets, the main asset).
// Problems are reported by throwing BundleBuildError; nothing is written then.
//
// Plain data only: usable on any thread, without the engine running.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/bundles/BundleFormat.h"

namespace Engine {

class BundleBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BundleWriter {
public:
    // Adds an asset at the end. Throws for an empty name, or a name that an asset of the same
    // kind already has.
    void Add(BundleAsset asset);
    void AddText(std::string name, std::string_view text);
    void AddBytes(std::string name, Bytes bytes);
    // PNG or JPEG bytes, kept as they are; they must decode.
    void AddTexture(std::string name, Bytes encoded);
    // A picture, stored as PNG.
    void AddTexture(std::string name, const Image& image);
    // WAV bytes; they must decode.
    void AddSound(std::string name, Bytes wav);
    // A sound, stored as 16-bit WAV.
    void AddSound(std::string name, const Sound& sound);
    // An asset of a kind with a text source, from its protobuf text.
    void AddSource(AssetKind kind, std::string name, std::string_view text);

    // What the built bundle must read back under (the reader's defaults unless set). A source
    // file larger than its maxMessageBytes could never be read back: AddFile refuses it before
    // reading a byte of it.
    void SetReadOptions(const BundleReadOptions& options) { _readOptions = options; }

    // Adds one source file as the asset `name`, its kind told by the file's suffix.
    void AddFile(const std::filesystem::path& file, std::string name, AssetKind kind);
    // Adds every source file below `folder`, in the order of their relative paths (byte order),
    // named as BundleFormat.h says. Files of no known kind are not added: their relative paths
    // come back. Hidden files and folders (names starting with ".") are passed over.
    std::vector<std::string> AddFolder(const std::filesystem::path& folder);

    // The asset that AssetBundle::mainAsset gives; "" for none.
    void SetMainAsset(std::string name) { _contents.mainAsset = std::move(name); }

    const BundleContents& contents() const { return _contents; }

    // Checks the bundle and gives its file bytes. Every reference must name an asset of the
    // bundle of the right kind (a texture for sprites and material textures, a material for
    // renderers and projectors, a controller for animators), except a material's shader, which
    // may be the application's. A sprite's rectangle must lie inside its texture, and the main
    // asset, when named, must exist.
    Bytes Build() const;
    // Builds and writes the file: to a temporary file beside it, then renamed into place.
    void WriteFile(const std::filesystem::path& path) const;

private:
    const BundleAsset* Find(std::string_view name, AssetKind kind) const;

    BundleContents _contents;
    BundleReadOptions _readOptions;
    std::unordered_map<std::string, std::pair<int, int>> _textureSizes;  // width, height by texture name
};

}  // namespace Engine
