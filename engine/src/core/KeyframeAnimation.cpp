/*
 * Plays keyframe tracks onto values of components on the same game object. While the component is
 * enabled, a PreLateUpdate hook calls Step once a frame, after Update and the routines. Step
 * samples the tracks at the current time, writes through the pointers that the IAnimatable
 * components hand out, notifies the components written to, and only then advances the time. Keys
 * are sorted when a track is added, and both the sampling and the length rely on that order.
 */
#include "engine/core/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/services/Log.h"

namespace Engine {

namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
Color Lerp(Color a, Color b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
Vector4 Lerp(Vector4 a, Vector4 b, float t) {
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), Lerp(a.w, b.w, t)};
}

// Needs at least one key, sorted by time. Outside the keys the first or last value holds, which
// also guarantees that the search finds a key with another before it. With keys 10 at time 0 and
// 30 at time 2, t = 0.5 lies a quarter of the way and gives 15.
template <class T>
T Sample(const std::vector<Keyframe<T>>& keys, float t) {
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    auto next = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe<T>& k) { return v < k.time; });
    auto prev = next - 1;
    const float span = next->time - prev->time;
    return span > 0 ? Lerp(prev->value, next->value, (t - prev->time) / span) : next->value;
}

// An empty variant means the component has no such property.
IAnimatable* Offering(Component* c, const std::string& property) {
    auto* a = dynamic_cast<IAnimatable*>(c);
    return a && !std::holds_alternative<std::monostate>(a->GetAnimatedValue(property)) ? a : nullptr;
}

}  // namespace

// The sort is stable: keys with equal times keep their given order and make a step. With 5 and
// then 9 both at time 1 between other keys, the value runs up to 5 and is 9 from time 1 on.
void KeyframeAnimation::Add(std::string property, Keys keys, const Ref<Component>& target) {
    std::visit(
        [](auto& list) {
            std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.time < b.time; });
        },
        keys);
    _tracks.push_back({std::move(property), std::move(keys), target});
}

void KeyframeAnimation::AddTrack(std::string property, std::vector<Keyframe<float>> keys,
                                 const Ref<Component>& target) {
    Add(std::move(property), std::move(keys), target);
}
void KeyframeAnimation::AddTrack(std::string property, std::vector<Keyframe<Color>> keys,
                                 const Ref<Component>& target) {
    Add(std::move(property), std::move(keys), target);
}
void KeyframeAnimation::AddTrack(std::string property, std::vector<Keyframe<Vector4>> keys,
                                 const Ref<Component>& target) {
    Add(std::move(property), std::move(keys), target);
}

// The next Step writes the values at time 0, since it advances the time only after writing.
void KeyframeAnimation::Play() {
    _time = 0;
    _playing = true;
}

// The latest key of all tracks, or 0 without keys; shorter tracks hold their last value until
// then.
float KeyframeAnimation::length() const noexcept {
    float end = 0;
    for (const auto& track : _tracks)
        std::visit(
            [&](const auto& keys) {
                if (!keys.empty()) end = std::max(end, keys.back().time);
            },
            track.keys);
    return end;
}

void KeyframeAnimation::OnEnable() {
    Ref<KeyframeAnimation> self(this);
    // Captures a Ref instead of the bare pointer, so a call after the component is gone does
    // nothing.
    _hook = AddFrameHook(FramePhase::PreLateUpdate, [self] {
        if (self) self->Step();
    });
}

// The time and the playing state are kept, so enabling again continues where it stopped.
void KeyframeAnimation::OnDisable() {
    RemoveFrameHook(_hook);
    _hook = 0;
}

bool KeyframeAnimation::Apply(Track& track, float t) {
    Component* target = track.target.Get();
    // Without an assigned target, the first component offering the property is bound for later
    // steps. A target that was assigned and has since gone is not replaced.
    if (!target && !track.target.WasAssigned()) {
        for (Component* c : gameObject()->components())
            if (Offering(c, track.property)) {
                target = c;
                track.target = Ref<Component>(c);
                break;
            }
    }
    auto* animatable = target && target->gameObject() == gameObject() ? dynamic_cast<IAnimatable*>(target) : nullptr;
    bool written = false;
    if (animatable) {
        AnimatedValue value = animatable->GetAnimatedValue(track.property);
        written = std::visit(
            [&](auto& keys) {
                using V = decltype(std::decay_t<decltype(keys)>::value_type::value);
                // The keys must be of the property's own kind: float keys on a Color write nothing
                // and lead to the warning, given once per track.
                auto* slot = std::get_if<V*>(&value);
                if (!slot || keys.empty()) return false;
                **slot = Sample(keys, t);
                return true;
            },
            track.keys);
    }
    if (!written) {
        if (!track.warned)
            Log::Warning(
                "KeyframeAnimation: no animatable value \"" + track.property + "\" of that kind on \"" + name() + "\"",
                this);
        track.warned = true;
        return false;
    }
    // Several tracks may write to one component; it is listed once, so it is notified once per
    // step.
    if (std::none_of(_written.begin(), _written.end(), [&](const Written& w) { return w.target == animatable; }))
        _written.push_back({Ref<Component>(target), animatable});
    return true;
}

void KeyframeAnimation::Step() {
    if (!_playing || !isActiveAndEnabled()) return;
    const float end = length();
    const float t = std::min(_time, end);
    _written.clear();
    for (auto& track : _tracks) Apply(track, t);
    for (auto& written : _written)
        if (written.component) written.target->OnDidApplyAnimationProperties();  // still there
    _written.clear();
    // Tested before advancing, so the end value is written before playback stops. With length 1
    // and frames of 0.4, the samples are at 0, 0.4, 0.8 and 1.
    if (!_loop && _time >= end) {
        _playing = false;
        return;
    }
    _time += static_cast<float>(Time::deltaTime());
    // Keeps the overshoot: with length 1, a time of 1.2 becomes 0.2. The test for a positive
    // length avoids a remainder by 0, which would be NaN.
    if (_loop && end > 0 && _time >= end) _time = std::fmod(_time, end);
}

}  // namespace Engine
