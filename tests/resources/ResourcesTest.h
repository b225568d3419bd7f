#pragma once
// A fixture for the loading road: a fresh engine, application folders in a temporary folder
// handed to NDir, empty pools and cache, and the log captured.

#include <gtest/gtest.h>

#include <iostream>

#include "TestSupport.h"
#include "engine/Engine.h"
#include "engine/core/Application.h"
#include "engine/services/Log.h"
#include "engine/services/ThreadPool.h"
#include "resources/NResBase.h"
#include "resources/NRes_LoadM.h"
#include "resources/NUpdateInPlay.h"
#include "resources/ResetForTests.h"

class ResourcesTest : public ::testing::Test {
protected:
    ResourcesTest() { Configure(Engine::RuntimePlatform::LinuxPlayer); }
    // A failing test shows what the road logged.
    void TearDown() override {
        if (!HasFailure()) return;
        for (const auto& e : log->Entries())
            std::cerr << "[log " << Engine::LevelName(e.level) << "] " << e.text << "\n";
    }
    ~ResourcesTest() override { QX::ResetForTests(); }

    void Configure(Engine::RuntimePlatform platform) {
        auto settings = Engine::ApplicationSettings::Under(root.path().string());
        settings.platform = platform;
        Engine::Application::Configure(settings);
        QX::UseApplicationFolders();
    }

    static void Reset() { QX::ResetForTests(); }

    // Steps frames of 0.02 s, letting the background work queued so far finish before each, so
    // that what a frame is to see is there whatever the machine's speed.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Engine::ThreadPool::Default().WaitIdle();
            Engine::StepFrame(0.02);
        }
    }

    std::string Persistent(const std::string& rel) const {
        return Engine::Application::persistentDataPath() + "/" + rel;
    }
    std::string Streaming(const std::string& rel) const {
        return Engine::Application::streamingAssetsPath() + "/" + rel;
    }

    TestSupport::TempDir root;
    Engine::TestScope engine;
    Engine::ScopedLogCapture log;
};
