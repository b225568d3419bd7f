#pragma once
// Shared pieces of the engine tests: a fixture that resets the engine around each test, and a
// journal that behaviours and routines write what happened into, in order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"

namespace EngineTests {

inline std::vector<std::string>& Journal() {
    static std::vector<std::string> entries;
    return entries;
}
inline void Note(std::string entry) { Journal().push_back(std::move(entry)); }
// Returns the journal and empties it.
inline std::vector<std::string> TakeJournal() {
    auto entries = std::move(Journal());
    Journal().clear();
    return entries;
}

class EngineTest : public testing::Test {
protected:
    EngineTest() { Journal().clear(); }
    ~EngineTest() override { Journal().clear(); }

    Engine::TestScope engine;
};

// Writes every lifecycle callback as "<object name>.<callback>".
class Recorder : public Engine::Behaviour {
public:
    explicit Recorder(std::string label = {}) : _label(std::move(label)) {}
    std::string Label() const { return _label.empty() ? name() : _label; }

protected:
    void Awake() override { Note(Label() + ".Awake"); }
    void OnEnable() override { Note(Label() + ".OnEnable"); }
    void Start() override { Note(Label() + ".Start"); }
    void Update() override { Note(Label() + ".Update"); }
    void LateUpdate() override { Note(Label() + ".LateUpdate"); }
    void OnDisable() override { Note(Label() + ".OnDisable"); }
    void OnDestroy() override { Note(Label() + ".OnDestroy"); }

private:
    std::string _label;
};

// A behaviour without callbacks of its own, to own routines.
class Host : public Engine::Behaviour {};

}  // namespace EngineTests
