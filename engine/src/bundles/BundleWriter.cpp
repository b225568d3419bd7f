#include "engine/bundles/BundleWriter.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "services/Files.h"

namespace Engine {

namespace {

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

const BundleAsset* BundleWriter::Find(std::string_view name, AssetKind kind) const {
    for (const auto& a : _contents.assets)
        if (a.kind() == kind && a.name == name) return &a;
    return nullptr;
}

void BundleWriter::Add(BundleAsset asset) {
    if (asset.name.empty()) throw BundleBuildError("an asset needs a name");
    if (Find(asset.name, asset.kind()))
        throw BundleBuildError("two assets of kind " + std::string(AssetKindName(asset.kind())) + " are named " +
                               Quoted(asset.name));
    std::string why;
    if (auto* t = std::get_if<AssetData::Texture>(&asset.data)) {
        auto image = DecodeImage(t->encoded, &why);
        if (!image) throw BundleBuildError("texture " + Quoted(asset.name) + ": " + why);
        _textureSizes.try_emplace(asset.name, image->width, image->height);
        t->decoded.reset();  // only the encoded bytes are written
    } else if (auto* s = std::get_if<AssetData::Sound>(&asset.data)) {
        if (!DecodeWav(s->wav, &why)) throw BundleBuildError("sound " + Quoted(asset.name) + ": " + why);
        s->decoded.reset();
    }
    _contents.assets.push_back(std::move(asset));
}

void BundleWriter::AddText(std::string name, std::string_view text) {
    AddBytes(std::move(name), Bytes(text.begin(), text.end()));
}

void BundleWriter::AddBytes(std::string name, Bytes bytes) {
    Add(BundleAsset{std::move(name), AssetData::Text{std::move(bytes)}});
}

void BundleWriter::AddTexture(std::string name, Bytes encoded) {
    Add(BundleAsset{std::move(name), AssetData::Texture{std::move(encoded), std::nullopt}});
}

void BundleWriter::AddTexture(std::string name, const Image& image) {
    Bytes png = EncodePng(image);
    if (png.empty()) throw BundleBuildError("texture " + Quoted(name) + ": the picture cannot be encoded");
    AddTexture(std::move(name), std::move(png));
}

void BundleWriter::AddSound(std::string name, Bytes wav) {
    Add(BundleAsset{std::move(name), AssetData::Sound{std::move(wav), std::nullopt}});
}

void BundleWriter::AddSound(std::string name, const Sound& sound) { AddSound(std::move(name), EncodeWav16(sound)); }

void BundleWriter::AddSource(AssetKind kind, std::string name, std::string_view text) {
    std::string why;
    const std::string label = std::string(AssetKindName(kind)) + " " + Quoted(name);
    auto asset = ParseAssetSource(kind, std::move(name), text, &why);
    if (!asset) throw BundleBuildError(label + ": " + why);
    Add(std::move(*asset));
}

void BundleWriter::AddFile(const std::filesystem::path& file, std::string name, AssetKind kind) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > _readOptions.maxMessageBytes)
        throw BundleBuildError(file.string() + ": " + std::to_string(size) + " bytes, larger than the " +
                               std::to_string(_readOptions.maxMessageBytes) + " bytes a bundle may hold to be read");
    std::string why;
    auto read = detail::ReadWholeFile(file.string(), &why);
    if (!read) throw BundleBuildError(why);
    Bytes bytes = std::move(*read);
    try {
        switch (kind) {
            case AssetKind::Text: AddBytes(std::move(name), std::move(bytes)); break;
            case AssetKind::Texture: AddTexture(std::move(name), std::move(bytes)); break;
            case AssetKind::Sound: AddSound(std::move(name), std::move(bytes)); break;
            default:
                AddSource(kind, std::move(name),
                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                break;
        }
    } catch (const BundleBuildError& e) {
        throw BundleBuildError(file.string() + ": " + e.what());
    }
}

std::vector<std::string> BundleWriter::AddFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) throw BundleBuildError("not a folder: " + folder.string());
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    if (ec) throw BundleBuildError("cannot list " + folder.string() + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw BundleBuildError("cannot list " + folder.string() + ": " + ec.message());
        const auto& entry = *it;
        const std::string leaf = entry.path().filename().string();
        if (!leaf.empty() && leaf.front() == '.') {
            if (entry.is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(ec)) continue;
        files.emplace_back(entry.path().lexically_relative(folder).generic_string(), entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> skipped;
    for (const auto& [relative, path] : files) {
        auto source = ClassifySourcePath(relative);
        if (!source) {
            skipped.push_back(relative);
            continue;
        }
        AddFile(path, std::move(source->name), source->kind);
    }
    return skipped;
}

Bytes BundleWriter::Build() const {
    std::vector<std::string> problems;
    auto require = [&](const BundleAsset& from, const std::string& name, AssetKind kind, bool allowEmpty) {
        if (name.empty()) {
            if (!allowEmpty)
                problems.push_back(std::string(AssetKindName(from.kind())) + " " + Quoted(from.name) + " names no " +
                                   std::string(AssetKindName(kind)));
            return;
        }
        if (!Find(name, kind))
            problems.push_back(std::string(AssetKindName(from.kind())) + " " + Quoted(from.name) + " refers to " +
                               std::string(AssetKindName(kind)) + " " + Quoted(name) + ", which the bundle lacks");
    };
    std::function<void(const BundleAsset&, const AssetData::TemplateNode&)> walk =
        [&](const BundleAsset& from, const AssetData::TemplateNode& node) {
            for (const auto& m : node.rendererMaterials) require(from, m, AssetKind::Material, true);
            if (node.hasProjector) require(from, node.projectorMaterial, AssetKind::Material, true);
            if (node.hasAnimator) require(from, node.animatorController, AssetKind::AnimatorController, true);
            for (const auto& c : node.children) walk(from, c);
        };

    for (const auto& a : _contents.assets) {
        if (const auto* s = std::get_if<AssetData::Sprite>(&a.data)) {
            require(a, s->texture, AssetKind::Texture, false);
            auto size = _textureSizes.find(s->texture);
            if (s->rect && size != _textureSizes.end() &&
                (s->rect->x + s->rect->width > static_cast<float>(size->second.first) ||
                 s->rect->y + s->rect->height > static_cast<float>(size->second.second)))
                problems.push_back("sprite " + Quoted(a.name) + ": its rectangle lies outside texture " +
                                   Quoted(s->texture));
        } else if (const auto* m = std::get_if<AssetData::Material>(&a.data)) {
            for (const auto& p : m->properties)
                if (const auto* texture = std::get_if<std::string>(&p.value))
                    require(a, *texture, AssetKind::Texture, true);
        } else if (const auto* t = std::get_if<AssetData::Template>(&a.data)) {
            walk(a, t->root);
        }
    }
    if (!_contents.mainAsset.empty() &&
        std::none_of(_contents.assets.begin(), _contents.assets.end(),
                     [&](const BundleAsset& a) { return a.name == _contents.mainAsset; }))
        problems.push_back("the main asset " + Quoted(_contents.mainAsset) + " is not in the bundle");
    if (!problems.empty()) {
        std::string text = "the bundle cannot be built:";
        for (const auto& p : problems) text += "\n  " + p;
        throw BundleBuildError(text);
    }

    Bytes bytes = WriteBundle(_contents);
    // What is written must read back: the reader's checks are the format's rules.
    std::string why;
    BundleReadOptions check = _readOptions;
    check.decode = false;
    if (!ReadBundle(bytes, &why, check)) throw BundleBuildError("the bundle does not read back: " + why);
    return bytes;
}

void BundleWriter::WriteFile(const std::filesystem::path& path) const {
    const Bytes bytes = Build();
    try {
        detail::ReplaceFile(path, bytes);
    } catch (const std::system_error& e) {
        throw BundleBuildError(e.what());
    }
}

}  // namespace Engine
