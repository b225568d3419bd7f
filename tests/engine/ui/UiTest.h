#pragma once
// Shared pieces of the UI tests: a fixture that resets the engine around each test and builds
// canvases and graphics.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"

namespace UiTests {

class UiTest : public testing::Test {
protected:
    Engine::TestScope engine;

    // A root canvas of the given size; its pivot at the lower left corner unless given.
    static Engine::Ref<Engine::Canvas> MakeCanvas(Engine::Vector2 size, Engine::Vector2 pivot = {0, 0},
                                                  const std::string& name = "Canvas") {
        auto go = Engine::GameObject::Create<Engine::RectTransform>(name);
        auto canvas = go->AddComponent<Engine::Canvas>();
        canvas->rectTransform()->SetPivot(pivot);
        canvas->rectTransform()->SetSizeDelta(size);
        return canvas;
    }

    // A child object of `parent` with a component T, anchored and pivoted at its lower left
    // corner, at `position` from the parent's lower left corner, of `size`.
    template <class T>
    static Engine::Ref<T> MakeChild(Engine::Transform* parent, const std::string& name, Engine::Vector2 position,
                                    Engine::Vector2 size) {
        auto go = Engine::GameObject::Create<Engine::RectTransform>(name);
        go->transform()->SetParent(parent, false);
        auto component = go->AddComponent<T>();
        auto* rt = dynamic_cast<Engine::RectTransform*>(go->transform());
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(position);
        return component;
    }
};

}  // namespace UiTests
