#pragma once
// What the content-update tests share: version-list rows of file contents, the list files, and
// a fixture that starts each test from resources/' start state.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ResourcesTest.h"
#include "TestSupport.h"
#include "resources/NThread.h"
#include "resources/NUpdate.h"
#include "resources/NUpdateData.h"
#include "resources/NUpdateInPlay.h"
#include "resources/NWeb1.h"
#include "resources/ResetForTests.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"
#include "zutil/ZlibCompress.h"

namespace UpdateTest {

struct File {
    std::string part;
    std::string path;
    std::string body;
};

// "Part|Path|Key|Size" of a file, without the row separator.
inline std::string Row(const File& f) {
    return f.part + "|" + f.path + "|" + QX::ZEncrypt::MD5(f.body) + "|" + std::to_string(f.body.size());
}

// The rows of the files, each ending with "\r\n".
inline std::string List(const std::vector<File>& files) {
    std::string text;
    for (const auto& f : files) text += Row(f) + "\r\n";
    return text;
}

// Writes the bytes of a list file ("verData.bytes", "verDataNew.bytes").
inline void WriteList(const std::string& fullPath, const std::string& text) {
    QX::ZFile::CreateFile(QX::NUpdateData::EncodeList(text), fullPath);
}

// The text of a list file.
inline std::string ReadList(const std::string& fullPath) {
    auto bytes = QX::ZFile::GetFileBytes(fullPath);
    if (!bytes) return "<missing>";
    auto text = QX::ZlibCompress::DecompressBytes(*bytes);
    if (!text) return "<does not inflate>";
    return std::string(text->begin(), text->end());
}

}  // namespace UpdateTest

class UpdateStateTest : public ResourcesTest {
protected:
    UpdateStateTest() { QX::ResetForTests(); }

    // Runs the main-thread queue until pred holds; false after a generous deadline, so that a
    // fault fails the test instead of hanging it.
    template <class Pred>
    static bool PumpUntil(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            VR::NThread::Update();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Steps frames (the load manager's loads) and the main-thread queue until pred holds.
    template <class Pred>
    static bool FramesUntil(Pred pred) {
        for (int i = 0; i < 2000; ++i) {
            Frames(1);
            VR::NThread::Update();
            if (pred()) return true;
        }
        return false;
    }

    // Reads the local lists and works out the fetch list, as the game does before a strategy.
    void ComputeFetchList() {
        bool done = false;
        QX::NUpdate::_data->GetUpdateDatas([&] { done = true; });
        ASSERT_TRUE(FramesUntil([&] { return done; }));
    }

    std::string Download(const std::string& rel) const { return QX::NUpdate::GetDownloadDir() + rel; }
};
