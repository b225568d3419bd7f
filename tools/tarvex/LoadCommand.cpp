#include "LoadCommand.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "StopSignal.h"
#include "ToolOutput.h"
#include "engine/assets/Assets.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/core/Frame.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "engine/services/Log.h"
#include "resources/NResBase.h"
#include "resources/NResPath.h"
#include "resources/NRes_LoadAB.h"
#include "resources/NRes_LoadM.h"
#include "zutil/ZFile.h"

namespace Tarvex::Tool {

namespace {

struct LoadOptions {
    std::string persistent, streaming, resources, deps;
    bool bundleMode = false;
    bool withDeps = false;
    std::string kind = "text";
    std::string pathType = "none";
    double timeout = DefaultLoadTimeoutSeconds;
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

// The name the options give a kind (the JSON's names too), from the table.
template <typename Table, typename Value>
std::string NameOf(const Table& table, Value value) {
    for (const auto& [name, v] : table)
        if (v == value) return name;
    return "unknown";
}

// What kind of asset came back, by the names --kind takes.
std::string TypeName(const Engine::Object& o) {
    if (dynamic_cast<const Engine::AssetBundle*>(&o)) return "ab";
    if (dynamic_cast<const Engine::ObjectTemplate*>(&o)) return "sceneobject";
    if (dynamic_cast<const Engine::Texture2D*>(&o)) return "texture";
    if (dynamic_cast<const Engine::Material*>(&o)) return "material";
    if (dynamic_cast<const Engine::AudioClip*>(&o)) return "audioclip";
    if (dynamic_cast<const Engine::AnimationClip*>(&o)) return "animationclip";
    if (dynamic_cast<const Engine::BehaviorTreeAssetBase*>(&o)) return "behaviortree";
    if (dynamic_cast<const Engine::TextAsset*>(&o)) return "text";
    return "object";
}

// The warning and error lines the log wrote while the tool ran, to tell which loads failed and why.
class ErrorLines final : public Engine::LogSink {
public:
    void Write(Engine::LogLevel level, std::string_view text, const Engine::Object*) override {
        if (level == Engine::LogLevel::Info) return;
        std::lock_guard lock(_mutex);
        (level == Engine::LogLevel::Error ? _lines : _warnings).emplace_back(text);
    }
    // The first error line (or, with warnings, warning line) that names one of these paths, as
    // one line; empty when none does.
    std::string About(const std::vector<std::string>& paths, bool warnings = false) const {
        std::lock_guard lock(_mutex);
        for (const auto& line : warnings ? _warnings : _lines)
            for (const auto& path : paths)
                if (!path.empty() && line.find(path) != std::string::npos) {
                    std::string first = line.substr(0, line.find_first_of("\r\n"));
                    while (!first.empty() && first.back() == ' ') first.pop_back();
                    return first;
                }
        return {};
    }

private:
    mutable std::mutex _mutex;  // guards _lines: loaders may log from worker threads
    std::vector<std::string> _lines, _warnings;
};

// What the record's result is, as JSON.
nlohmann::ordered_json Describe(const QX::NL_Info& e) {
    nlohmann::ordered_json result = nullptr;
    if (const auto* text = e.Text()) {
        result = {{"type", "text"}, {"length", text->size()}};
    } else if (const auto* bytes = e.BytesData()) {
        result = {{"type", "bytes"}, {"length", bytes->size()}};
    } else if (auto* request = std::get_if<std::shared_ptr<Engine::WebRequest>>(&e._dataO)) {
        auto clip = (*request)->audioClip();
        result = {{"type", clip ? "audioclip" : "webrequest"}, {"url", (*request)->url()}};
        if (clip) result["length"] = clip->length();
    } else if (auto* object = e._dataU.Get()) {
        result = {{"type", TypeName(*object)}, {"name", object->name()}};
        if (auto* texture = dynamic_cast<const Engine::Texture2D*>(object)) {
            result["width"] = texture->width();
            result["height"] = texture->height();
        }
    }
    return result;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A load that ended without an error line but without its file: where nothing lies.
std::string Missing(const QX::NL_Info& e) {
    const bool onDisk = e._pathType == QX::NResPathType::StreamingAssets ||
                        e._pathType == QX::NResPathType::PersistentDataPath || e._pathType == QX::NResPathType::PC;
    std::error_code ec;
    if (!onDisk || e._fullPath_sys.empty() || std::filesystem::exists(e._fullPath_sys, ec)) return {};
    return "no such file: " + e._fullPath_sys;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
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
    auto errors = std::make_shared<ErrorLines>();
    Engine::Log::AddSink(errors);
    if (!o.deps.empty()) {
        // Bad input: one error line and status 1 (see main.cpp).
        auto table = QX::ZFile::GetFileBytes(o.deps);
        if (!table) throw std::runtime_error("cannot read the dependency table " + o.deps);
        std::string why;
        if (!QX::NRes_AB_Txt::ParseTable(std::string(table->begin(), table->end()), &why))
            throw std::runtime_error("the dependency table " + o.deps + " does not read: " + why);
    }

    size_t pending = 0;
    std::vector<std::string> unanswered;  // asked paths whose callback has not come
    bool anyFailed = false;
    // "ok" and, for a load that failed, the reason, in the line's third place.
    auto verdict = [&](nlohmann::ordered_json& line, const std::string& reason) {
        line["ok"] = reason.empty();
        if (!reason.empty()) line["reason"] = reason;
        anyFailed |= !reason.empty();
    };
    auto print = [&](const std::string& asked, const QX::NL_Info* e) {
        if (auto at = std::find(unanswered.begin(), unanswered.end(), asked); at != unanswered.end())
            unanswered.erase(at);
        auto line = JsonEvent("loaded");
        line["path"] = asked;
        std::string reason;
        nlohmann::ordered_json result = e ? Describe(*e) : nlohmann::ordered_json(nullptr);
        if (e) reason = errors->About({asked, e->_fullPath_sys});
        if (e && reason.empty()) reason = Missing(*e);
        if (e && reason.empty() && result.is_null()) reason = errors->About({asked, e->_fullPath_www}, true);
        if (reason.empty() && result.is_null()) reason = "nothing came back";
        verdict(line, reason);
        line["frame"] = Engine::Time::frameCount();
        if (e) {
            line["kind"] = NameOf(kinds, e->_type);
            line["location"] = NameOf(pathTypes, e->_pathType);
            line["fullPathSys"] = e->_fullPath_sys;
            line["fullPathWww"] = e->_fullPath_www;
        }
        line["result"] = std::move(result);
        PrintJson(line);
    };
    for (const auto& path : o.paths) {
        if (o.withDeps) {
            // Bundle names relative to the bundle folder, with everything they need.
            ++pending;
            unanswered.push_back(path);
            auto list = QX::NRes_LoadAB::Load_G(path, [&, path] {
                if (auto at = std::find(unanswered.begin(), unanswered.end(), path); at != unanswered.end())
                    unanswered.erase(at);
                auto line = JsonEvent("loadedWithDependencies");
                line["path"] = path;
                auto cached = QX::NResBase::GetAB(QX::NResPath::P_AB(path));
                verdict(line, cached ? errors->About({path}) : "the bundle did not load: " + errors->About({path}));
                line["frame"] = Engine::Time::frameCount();
                line["result"] =
                    cached ? nlohmann::ordered_json{{"type", TypeName(*cached.Get())}, {"name", cached->name()}}
                           : nlohmann::ordered_json(nullptr);
                PrintJson(line);
                --pending;
            });
            auto line = JsonEvent("dependencies");
            line["path"] = path;
            line["bundles"] = list;
            PrintJson(line);
            continue;
        }
        ++pending;
        unanswered.push_back(path);
        QX::NRes_LoadM::Load(path, kinds.at(Lower(o.kind)), pathTypes.at(Lower(o.pathType)), [&, path](QX::NL_Info* e) {
            print(path, e);
            --pending;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.timeout);
    bool late = false;
    Engine::RunRealtime(60, [&] {
        late = pending > 0 && o.timeout > 0 && std::chrono::steady_clock::now() >= deadline;
        return pending == 0 || late || StopRequested();
    });
    for (const auto& path : unanswered) {
        auto line = JsonEvent("loaded");
        line["path"] = path;
        verdict(line, StopRequested() ? "stopped before it ended" : "no answer within " + Seconds(o.timeout));
        line["frame"] = Engine::Time::frameCount();
        line["result"] = nullptr;
        PrintJson(line);
    }
    Engine::Log::RemoveSink(errors);
    if (StopRequested()) EndStopped("load", "stopped before every load ended");
    if (anyFailed) throw CLI::RuntimeError(1);  // each failed load's line says why
}

}  // namespace

void AddLoadCommand(CLI::App& app) {
    auto options = std::make_shared<LoadOptions>();
    auto* load = app.add_subcommand("load", "Load logical paths through the load manager; one JSON line per callback");
    load->add_option("--persistent", options->persistent, "The persistent data folder (default ./PersistentData)");
    load->add_option("--streaming", options->streaming, "The streaming assets folder (default ./StreamingAssets)");
    load->add_option("--resources", options->resources, "The packaged resources folder (default ./Resources)");
    load->add_flag("--bundle-mode", options->bundleMode, "Content paths name bundles");
    load->add_option("--deps", options->deps, "The bundle dependency table, rows \"bundle:dep1,dep2\"")
        ->check(ExistingFile());
    auto names = [](const auto& table) {
        std::vector<std::string> list;
        for (const auto& [name, value] : table) list.push_back(name);
        return list;
    };
    load->add_option("--kind", options->kind, "The kind of asset")
        ->check(CLI::IsMember(names(kinds), CLI::ignore_case))
        ->type_name("KIND")
        ->capture_default_str();
    load->add_option("--path-type", options->pathType, "Where to look")
        ->check(CLI::IsMember(names(pathTypes), CLI::ignore_case))
        ->type_name("PLACE")
        ->capture_default_str();
    load->add_flag("--with-deps", options->withDeps, "Load bundle names (relative to ab/) with their dependencies");
    load->add_option("--timeout", options->timeout, "Seconds to wait for the loads; then the rest fail (0: no limit)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                double seconds = -1;
                try {
                    size_t used = 0;
                    seconds = std::stod(text, &used);
                    if (used != text.size()) seconds = -1;
                } catch (const std::exception&) {
                }
                return seconds >= 0 && std::isfinite(seconds) ? std::string() : text + " is no number of seconds";
            },
            "SECONDS"))
        ->capture_default_str();
    load->add_option("PATH", options->paths, "The logical paths")->required();
    load->callback([options] {
        CatchStopSignals();
        Run(*options);
    });
}

}  // namespace Tarvex::Tool
