#pragma once
// A small animation player: key-framed float, colour and vector values played into named
// values of components on the player's object.
//
// A component makes values animatable by implementing IAnimatable: it names what may be
// animated and hands out where each value lives. Each frame in which the player plays, in the
// frame's animation step (after routine resumptions, before LateUpdate and so before the
// late-frame checks of the components), it writes every track's value at the current time,
// then calls OnDidApplyAnimationProperties() once on each component it wrote into, in the
// order of their first tracks.
//
// Time: a player that is enabled and playing samples at its time, then advances the time by the
// frame's delta; the first frame after Play() shows the keys at time 0. Values between keys
// are interpolated linearly (colours and vectors component by component); before the first key
// a track holds the first value, after the last key the last value. The length is the time of
// the latest key of all tracks. Without looping the player stops after the frame that showed
// the end; with looping the time wraps round the length.
//
// Plays in play mode only (it carries no edit-mode mark). Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Color.h"
#include "engine/core/Frame.h"
#include "engine/core/Vector.h"

namespace Engine {

// Where an animatable value lives; monostate when a component offers no value of that name.
using AnimatedValue = std::variant<std::monostate, float*, Color*, Vector4*>;

class IAnimatable {
public:
    virtual ~IAnimatable() = default;
    // The value called `name`, or monostate when there is none of that name.
    virtual AnimatedValue GetAnimatedValue(std::string_view name) = 0;
    // The after-animation notification: the animation has just written values into this component.
    virtual void OnDidApplyAnimationProperties() = 0;
};

template <class T>
struct Keyframe {
    float time = 0;
    T value{};
};

class KeyframeAnimation : public Behaviour {
public:
    // Adds a track playing `keys` (sorted by time here) into the value `property` of `target`,
    // a component on this object; with no target, the first IAnimatable component on this
    // object that offers the name. A track whose value is missing or of another kind is skipped
    // with a warning, once.
    void AddTrack(std::string property, std::vector<Keyframe<float>> keys, const Ref<Component>& target = {});
    void AddTrack(std::string property, std::vector<Keyframe<Color>> keys, const Ref<Component>& target = {});
    void AddTrack(std::string property, std::vector<Keyframe<Vector4>> keys, const Ref<Component>& target = {});

    // Starts from time 0 (a new player plays as soon as it is enabled).
    void Play();
    void Stop() noexcept { _playing = false; }
    bool isPlaying() const noexcept { return _playing; }

    bool loop() const noexcept { return _loop; }
    void SetLoop(bool value) noexcept { _loop = value; }
    float time() const noexcept { return _time; }
    void SetTime(float seconds) noexcept { _time = seconds; }
    float length() const noexcept;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    using Keys =
        std::variant<std::vector<Keyframe<float>>, std::vector<Keyframe<Color>>, std::vector<Keyframe<Vector4>>>;
    struct Track {
        std::string property;
        Keys keys;
        Ref<Component> target;  // as given, or found on first use
        bool warned = false;
    };

    void Add(std::string property, Keys keys, const Ref<Component>& target);
    void Step();
    bool Apply(Track& track, float t);

    std::vector<Track> _tracks;
    struct Written {
        Ref<Component> component;
        IAnimatable* target;
    };
    std::vector<Written> _written;  // the targets of one step
    HookId _hook = 0;
    float _time = 0;
    bool _playing = true;
    bool _loop = false;
};

}  // namespace Engine
