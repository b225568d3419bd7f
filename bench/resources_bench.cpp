// The loading road against the plainest code that does the same job, in one run:
//   (a) requests answered from the cache against an unordered_map look-up plus a callback;
//   (b) files loaded as Bytes through the manager, frames stepped back to back, against
//       reading the same files with ZFile::GetFileBytes in a loop.
// Each prints ours/reference as a time ratio (below 1 means ours is faster): the best of
// several runs of each, ours and the reference taking turns so that a slow phase of the
// machine hits both alike.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/assets/Assets.h"
#include "engine/core/Application.h"
#include "resources/NResBase.h"
#include "resources/NRes_LoadM.h"
#include "zutil/ZFile.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double Best(int runs, F&& f) {
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// The best times of ours and of the reference over runs in which the two take turns.
template <class F, class G>
std::pair<double, double> BestInTurns(int runs, F&& ours, G&& reference) {
    double a = 1e100, b = 1e100;
    for (int i = 0; i < runs; ++i) {
        a = std::min(a, Best(1, ours));
        b = std::min(b, Best(1, reference));
    }
    return {a, b};
}

void CacheAnswers() {
    constexpr int requests = 100'000, paths = 1000;
    std::vector<std::string> names;
    std::unordered_map<std::string, Engine::Ref<Engine::Object>> plain;
    for (int i = 0; i < paths; ++i) {
        names.push_back("Images/icon_" + std::to_string(i) + ".png");
        auto texture = Engine::Texture2D::Create(1, 1);
        QX::NResBase::AddRes(names.back(), texture);
        plain.emplace(names.back(), texture);
    }
    long hits = 0;
    QX::NRes_LoadM::Callback count = [&hits](QX::NL_Info* e) { hits += e->_dataU ? 1 : 0; };
    const double ours = Best(5, [&] {
        for (int i = 0; i < requests; ++i)
            QX::NRes_LoadM::Load(names[static_cast<size_t>(i % paths)], QX::NResType::Texture, count);
    });
    std::function<void(Engine::Object*)> reference = [&hits](Engine::Object* o) { hits += o ? 1 : 0; };
    const double ref = Best(5, [&] {
        for (int i = 0; i < requests; ++i) {
            auto it = plain.find(names[static_cast<size_t>(i % paths)]);
            reference(it == plain.end() ? nullptr : it->second.Get());
        }
    });
    std::printf(
        "cache answers: %d requests, ours %.2f ms, unordered_map + callback %.2f ms, ratio ours/reference = %.2f (%ld "
        "hits)\n",
        requests, ours * 1e3, ref * 1e3, ours / ref, hits);
}

// where: None looks in the persistent data folder first (one more file-system probe per file,
// as the resolution rules ask); StreamingAssets goes straight to the packaged copy. goal is
// printed after the ratio.
void BytesLoads(QX::NResPathType where, const char* label, const char* goal) {
    constexpr int files = 2000;
    const std::string streaming = Engine::Application::streamingAssetsPath() + "/";
    std::vector<std::string> names;
    std::string payload(4096, 'b');
    for (int i = 0; i < files; ++i) {
        names.push_back("data/" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin");
        QX::ZFile::CreateFile(QX::BytesView(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()),
                              streaming + names.back());
    }
    size_t total = 0;
    const auto [ours, ref] = BestInTurns(
        15,
        [&] {
            int pending = files;
            for (const auto& n : names)
                QX::NRes_LoadM::Load(n, QX::NResType::Bytes, where, [&](QX::NL_Info* e) {
                    total += e->BytesData() ? e->BytesData()->size() : 0;
                    --pending;
                });
            while (pending > 0) Engine::StepFrame(0.016);
        },
        [&] {
            for (const auto& n : names)
                if (auto bytes = QX::ZFile::GetFileBytes(streaming + n)) total += bytes->size();
        });
    std::printf(
        "bytes loads (%s): %d files of 4 KiB, ours %.2f ms, ZFile::GetFileBytes loop %.2f ms, ratio ours/reference = "
        "%.2f%s\n",
        label, files, ours * 1e3, ref * 1e3, ours / ref, goal);
}

}  // namespace

int main() {
    Engine::TestScope engine;
    Engine::ScopedLogCapture quiet;
    auto root = std::filesystem::temp_directory_path() / ("tarvex-bench-" + std::to_string(::getpid()));
    Engine::Application::Configure(Engine::ApplicationSettings::Under(root.string()));
    QX::UseApplicationFolders();
    CacheAnswers();
    BytesLoads(QX::NResPathType::None, "location not given", " (goal <= 1.2)");
    BytesLoads(QX::NResPathType::StreamingAssets, "streaming assets asked for", "");
    std::filesystem::remove_all(root);
}
