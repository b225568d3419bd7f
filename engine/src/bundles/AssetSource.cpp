// The text source form of assets: protobuf text of the kind's message.

#include "engine/bundles/BundleFormat.h"

#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>

#include "bundles/BundleMessage.h"

namespace Engine {

namespace pb = detail::pb;
using detail::FormatError;
using detail::FromMessage;
using detail::SetError;

namespace {

class CollectErrors final : public google::protobuf::io::ErrorCollector {
public:
    void AddError(int line, google::protobuf::io::ColumnNumber column, const std::string& message) override {
        if (text.empty()) text = std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " + message;
    }
    void AddWarning(int, google::protobuf::io::ColumnNumber, const std::string&) override {}
    std::string text;
};

// Parses the text into `message`; throws FormatError with the first error.
void ParseText(std::string_view text, google::protobuf::Message* message) {
    google::protobuf::TextFormat::Parser parser;
    CollectErrors errors;
    // The parser keeps only the pointer, so the collector has to outlive the parse.
    parser.RecordErrorsTo(&errors);
    // Bounds how deeply messages may nest, and with it the recursion over template children when
    // the message is converted.
    parser.SetRecursionLimit(100);
    if (!parser.ParseFromString(std::string(text), message))
        throw FormatError(errors.text.empty() ? "the text does not parse" : errors.text);
}

}  // namespace

std::optional<BundleAsset> ParseAssetSource(AssetKind kind, std::string name, std::string_view text,
                                            std::string* error) {
    try {
        // Refuses the raw byte kinds first; the switch below has no case for them and would leave
        // part null.
        if (!HasTextSource(kind))
            throw FormatError(std::string("a ") + std::string(AssetKindName(kind)) + " has no text source form");
        pb::Asset asset;
        asset.set_name(std::move(name));
        // The text holds just the fields of the kind's own message. Taking the mutable part also
        // selects that kind in the asset, which FromMessage then switches on. A new kind with a
        // text source needs a case here.
        google::protobuf::Message* part = nullptr;
        switch (kind) {
            case AssetKind::Sprite: part = asset.mutable_sprite(); break;
            case AssetKind::Shader: part = asset.mutable_shader(); break;
            case AssetKind::Material: part = asset.mutable_material(); break;
            case AssetKind::AnimationClip: part = asset.mutable_clip(); break;
            case AssetKind::Mesh: part = asset.mutable_mesh(); break;
            case AssetKind::Template: part = asset.mutable_object_template(); break;
            case AssetKind::BehaviorTree: part = asset.mutable_tree(); break;
            case AssetKind::AnimatorController: part = asset.mutable_controller(); break;
            default: break;
        }
        ParseText(text, part);
        // Runs the same checks as for an asset read from a bundle, including the one that refuses
        // an empty name.
        BundleAsset out = FromMessage(asset);
        // FromMessage leaves the size unset. This is the serialised length of the whole asset
        // message, name included.
        out.size = asset.ByteSizeLong();
        return out;
    } catch (const std::exception& e) {
        // Parse errors and failed checks alike end as an empty result with the reason in *error.
        SetError(error, e.what());
    }
    return std::nullopt;
}

}  // namespace Engine
