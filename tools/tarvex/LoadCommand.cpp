#include "LoadCommand.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/core/Frame.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "resources/NRes_LoadAB.h"
#include "resources/NRes_LoadM.h"
#include "resources/NResBase.h"
#include "resources/NResPath.h"
#include "zutil/ZFile.h"

namespace Tarvex::Tool {

namespace {

struct LoadOptions {
    std::string persistent, streaming, resources, deps;
    bool bundleMode = false;
    bool withDeps = false;
    QX::NResType kind = QX::NResType::Text;
    QX::NResPathType pathType = QX::NResPathType::None;
    std::vector<std::string> paths;
};

const std::map<std::string, QX::NResType> kinds = {
    {"none", QX::NResType::None},
    {"ab", QX::NResType::AB},
    {"text", QX::NResType::Text},
    {"bytes", QX::NResType::Bytes},
    {"sceneobject", QX::NResType::SceneObject},
    {"audioclip", QX::NResType::AudioClip},
    {"animationclip", QX::NResType::AnimationClip},
    {"texture", QX::NResType::Texture},
    {"material", QX::NResType::Material},
    {"scene", QX::NResType::Scene},
    {"behaviortree", QX::NResType::BehaviorTree},
};

const std::map<std::string, QX::NResPathType> pathTypes = {
    {"none", QX::NResPathType::None},
    {"resources", QX::NResPathType::Resources},
    {"streamingassets", QX::NResPathType::StreamingAssets},
    {"persistentdatapath", QX::NResPathType::PersistentDataPath},
    {"pc", QX::NResPathType::PC},
    {"http", QX::NResPathType::Http},
};

std::string KindName(const Engine::Object& o) {
    if (dynamic_cast<const Engine::AssetBundle*>(&o)) return "AssetBundle";
    if (dynamic_cast<const Engine::ObjectTemplate*>(&o)) return "ObjectTemplate";
    if (dynamic_cast<const Engine::Texture2D*>(&o)) return "Texture2D";
    if (dynamic_cast<const Engine::Material*>(&o)) return "Material";
    if (dynamic_cast<const Engine::AudioClip*>(&o)) return "AudioClip";
    if (dynamic_cast<const Engine::AnimationClip*>(&o)) return "AnimationClip";
    if (dynamic_cast<const Engine::BehaviorTreeAssetBase*>(&o)) return "BehaviorTree";
    if (dynamic_cast<const Engine::TextAsset*>(&o)) return "TextAsset";
    return "Object";
}

// What the record's result is, as JSON.
nlohmann::json Describe(const QX::NL_Info& e) {
    nlohmann::json result = nullptr;
    if (const auto* text = e.Text()) {
        result = {{"kind", "text"}, {"length", text->size()}};
    } else if (const auto* bytes = e.BytesData()) {
        result = {{"kind", "bytes"}, {"length", bytes->size()}};
    } else if (auto* request = std::get_if<std::shared_ptr<Engine::WebRequest>>(&e._dataO)) {
        result = {{"kind", "web request"}, {"url", (*request)->url()}};
        if (auto clip = (*request)->audioClip()) result["length"] = clip->length();
    } else if (auto* object = e._dataU.Get()) {
        result = {{"kind", KindName(*object)}, {"name", object->name()}};
        if (auto* texture = dynamic_cast<const Engine::Texture2D*>(object)) {
            result["width"] = texture->width();
            result["height"] = texture->height();
        }
    }
    return result;
}

void Run(const LoadOptions& o) {
    auto settings = Engine::Application::settings();
    auto absolute = [](const std::string& dir) { return std::filesystem::absolute(dir).lexically_normal().string(); };
    if (!o.persistent.empty()) settings.persistentDataPath = absolute(o.persistent);
    if (!o.streaming.empty()) settings.streamingAssetsPath = absolute(o.streaming);
    if (!o.resources.empty()) settings.resourcesPath = absolute(o.resources);
    Engine::Application::Configure(settings);
    QX::UseApplicationFolders();
    QX::NResBase::_isAB = o.bundleMode;
    if (!o.deps.empty()) {
        // Bad input: one error line and status 1 (see main.cpp).
        auto table = QX::ZFile::GetFileBytes(o.deps);
        if (!table) throw std::runtime_error("cannot read the dependency table " + o.deps);
        std::string why;
        if (!QX::NRes_AB_Txt::ParseTable(std::string(table->begin(), table->end()), &why))
            throw std::runtime_error("the dependency table " + o.deps + " does not read: " + why);
    }

    size_t pending = 0;
    auto print = [&](const std::string& asked, const QX::NL_Info* e) {
        nlohmann::json line = {{"path", asked}, {"frame", Engine::Time::frameCount()}};
        if (!e) {
            line["result"] = nullptr;
        } else {
            line["kind"] = QX::detail::Name(e->_type);
            line["location"] = QX::detail::Name(e->_pathType);
            line["fullPath_sys"] = e->_fullPath_sys;
            line["fullPath_www"] = e->_fullPath_www;
            line["result"] = Describe(*e);
        }
        std::cout << line.dump() << std::endl;
    };
    for (const auto& path : o.paths) {
        if (o.withDeps) {
            // Bundle names relative to the bundle folder, with everything they need.
            ++pending;
            auto list = QX::NRes_LoadAB::Load_G(path, [&, path] {
                nlohmann::json line = {{"path", path}, {"frame", Engine::Time::frameCount()}, {"event", "loaded with dependencies"}};
                auto cached = QX::NResBase::GetAB(QX::NResPath::P_AB(path));
                line["result"] = cached ? nlohmann::json{{"kind", KindName(*cached.Get())}, {"name", cached->name()}}
                                        : nlohmann::json(nullptr);
                std::cout << line.dump() << std::endl;
                --pending;
            });
            std::cout << nlohmann::json{{"path", path}, {"bundles", list}}.dump() << std::endl;
            continue;
        }
        ++pending;
        QX::NRes_LoadM::Load(path, o.kind, o.pathType, [&, path](QX::NL_Info* e) {
            print(path, e);
            --pending;
        });
    }
    Engine::RunRealtime(60, [&] { return pending == 0; });
}

}  // namespace

void AddLoadCommand(CLI::App& app) {
    auto options = std::make_shared<LoadOptions>();
    auto* load = app.add_subcommand("load", "Ask the load manager for logical paths and print each callback as a JSON line");
    load->add_option("--persistent", options->persistent, "the persistent data folder");
    load->add_option("--streaming", options->streaming, "the streaming assets folder");
    load->add_option("--resources", options->resources, "the packaged resources folder");
    load->add_flag("--bundle-mode", options->bundleMode, "content paths name bundles");
    load->add_option("--deps", options->deps, "bundle dependency table, rows \"bundle:dep1,dep2\"");
    load->add_option("--kind", options->kind, "the kind of asset")
        ->transform(CLI::CheckedTransformer(kinds, CLI::ignore_case))
        ->default_str("text");
    load->add_option("--path-type", options->pathType, "where to look")
        ->transform(CLI::CheckedTransformer(pathTypes, CLI::ignore_case))
        ->default_str("none");
    load->add_flag("--with-deps", options->withDeps, "load bundle names (relative to ab/) with their dependencies");
    load->add_option("PATH", options->paths, "logical paths")->required();
    load->callback([options] { Run(*options); });
}

}  // namespace Tarvex::Tool
