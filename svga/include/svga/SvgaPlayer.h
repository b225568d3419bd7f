#pragma once
// The SVGA player: shows one movie as a set of child UI images of its own object.
//
// The player sits on a UI object inside a canvas. LoadSvgaFileData inflates and parses a movie,
// decodes each of its images, in the order the file gives them and within a budget for all of
// them (pictureBytesLimit), into a texture and a sprite (hide flags 52: not saved, not
// unloaded as unused; the player destroys them itself), and builds the view: the player's
// rectangle takes the movie's stage size, and every movie sprite gets a child image, in movie
// order (later ones drawn over earlier ones), with its own copy of the template material `m`
// and a transform feeder (ShaderPropertyController). Each child starts with its top-left corner
// on the player's top-left corner, at its picture's pixel size.
//
// Play(times, callback) runs a step routine owned by the player: one movie frame per step, the
// steps 0.04 s of game time apart, so a movie plays at most 25 frames a second whatever its fps
// says. The first step runs inside Play. After the last frame of a loop the next step shows
// frame 0 of the next loop; after `times` loops (0: for ever) the step after the last frame
// invokes the callback and the run ends. Pause clears the playing flag: the next step still
// draws its frame, then the run ends; Play goes on from the frame after the last one drawn.
//
// Decisions where the behaviour is open:
//   - Play with no movie, or a movie of 0 frames (none, or no params): the run ends inside
//     Play, the playing flag cleared; with times n > 0 the callback is invoked once, with 0 not.
//   - A negative count is refused with std::invalid_argument; nothing changes.
//   - A sprite with fewer frame records than the movie: past its records its image keeps what
//     it showed.
//   - The material copies are destroyed with their images: on a reload and with the player.
//   - A player without `m`, or whose object has no rectangle transform, fails to load with a
//     PlayerSetupError before anything of it changes.
//
// Failures of a load go to the caller (Errors.h): an inflate failure changes nothing; a parse
// failure keeps the new inflated bytes and the earlier movie, images and view; a movie without
// params fails at the view, after the new images were decoded and the earlier view removed; a
// sprite whose image key is missing fails at that sprite (the sprites before it keep their
// images and feeders; the failing sprite's object stays, without a sprite and not in the
// feeder list; a later load removes it with the rest). The player logs nothing of its own.
//
// Main thread only; the engine resumes the step routine there, between frames.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/assets/Material.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "svga/Errors.h"
#include "svga/Messages.h"
#include "svga/MovieReader.h"
#include "svga/ShaderPropertyController.h"

namespace Engine::UI {
class Image;
}

namespace Svga {

inline constexpr std::uint64_t DefaultPictureBytesLimit = std::uint64_t{256} << 20;

class SvgaPlayer : public Engine::Behaviour {
public:
    // The template material, copied once for every image; its shader takes "_Matrix32"
    // (the engine's "Svga/Matrix").
    Engine::Ref<Engine::Material> m;
    // How far a movie may inflate, and how many records it may hold (MovieReader.h).
    std::size_t inflateLimit = DefaultInflateLimit;
    std::size_t recordLimit = DefaultRecordLimit;
    // How much the movie's decoded pictures may take together (RGBA8 bytes), beside each
    // picture's own limits: a picture that would pass what is left of it does not decode. A
    // few small headers, each within the decoders' 16384 px a side, would otherwise claim
    // gigabytes. 256 MiB: sixteen pictures of 2048 x 2048.
    std::uint64_t pictureBytesLimit = DefaultPictureBytesLimit;

    // Loads a movie from a seekable stream, which the player takes over and releases (closing
    // a file stream) as soon as inflating ends, whether that succeeded or not. Inflating,
    // parsing, decoding the images and building the view all happen before this returns.
    // Throws the errors of Errors.h, and std::invalid_argument for no stream.
    void LoadSvgaFileData(std::unique_ptr<std::istream> svgaFileBuffer);

    // Starts playback unless the player is playing already (then the call is dropped, callback
    // and all). `times` loops, 0 for endless; `callback` (may be empty) comes once, when the
    // last loop has ended.
    void Play(int times, std::function<void()> callback = {});
    // Clears the playing flag: the running loop draws one more frame at its next step and ends.
    void Pause();

    // What the player holds and where playback stands.
    bool isPlaying() const noexcept { return _isPlaying; }
    int currentFrame() const noexcept { return _currentFrame; }
    int playedCount() const noexcept { return PlayedCount; }
    int loopCount() const noexcept { return LoopCount; }
    // The parsed movie (none until a parse succeeded) and its frame count (0 without params).
    std::shared_ptr<const Svga::MovieEntity> movie() const { return MovieEntity; }
    int totalFrame() const { return TotalFrame(); }
    // The decoded sprites by image key; none while no images are held.
    const std::optional<std::unordered_map<std::string, Engine::Ref<Engine::Sprite>>>& spriteImages() const {
        return SpriteImages;
    }
    const std::vector<Engine::Ref<ShaderPropertyController>>& subSprites() const { return _subSpritesList; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void InflateSvgaFile(std::unique_ptr<std::istream> stream);
    void GetMovieEntity();
    void GetSpritesDic();
    void DestroySpritesDic();
    void DestroyView();
    void InitialView();
    void DrawFrame(int currentFrame);
    Engine::Routine UpdateFrame(std::function<void()> callback);

    const google::protobuf::Map<std::string, std::string>* Images() const;
    const Svga::MovieParams* MovieParams() const;
    int TotalFrame() const;
    const google::protobuf::RepeatedPtrField<SpriteEntity>* Sprites() const;

    std::optional<std::vector<std::uint8_t>> InflatedBytes;
    std::shared_ptr<Svga::MovieEntity> MovieEntity;
    std::optional<std::unordered_map<std::string, Engine::Ref<Engine::Sprite>>> SpriteImages;
    std::vector<Engine::Ref<ShaderPropertyController>> _subSpritesList;
    // Every image made for the view, the one of a sprite whose load failed included, so that a
    // reload leaves nothing of the earlier view and each material copy goes with its image.
    std::vector<Engine::Ref<Engine::UI::Image>> _viewImages;
    int _currentFrame = 0;
    int PlayedCount = 0;
    int LoopCount = 0;
    bool _isPlaying = false;
    Engine::RoutineHandle _loop;
};

}  // namespace Svga
