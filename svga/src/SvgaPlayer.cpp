#include "svga/SvgaPlayer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace Svga {

namespace {

// Hide flags of the decoded textures and sprites: not saved in the editor or in builds, and not
// unloaded with the assets that nothing uses.
constexpr Engine::HideFlags DecodedFlags = Engine::HideFlags::DontSave;
static_assert(static_cast<uint32_t>(DecodedFlags) == 52);

// The time between two playback steps, in seconds of game time.
constexpr double StepSeconds = 0.04;

}  // namespace

void SvgaPlayer::Awake() {
    // The player's own image covers its rectangle and is all but transparent.
    if (auto image = gameObject()->AddComponent<Engine::UI::Image>()) {
        auto c = image->color();
        c.a = 0.004f;
        image->SetColor(c);
    }
}

void SvgaPlayer::OnDestroy() {
    if (SpriteImages) DestroySpritesDic();
    // The images go with the player's object; their material copies go with them.
    for (const auto& image : _viewImages)
        if (image) Engine::Destroy(image->ownMaterial());
}

const google::protobuf::Map<std::string, std::string>* SvgaPlayer::Images() const {
    return MovieEntity ? &MovieEntity->images() : nullptr;
}

const Svga::MovieParams* SvgaPlayer::MovieParams() const {
    return MovieEntity && MovieEntity->has_params() ? &MovieEntity->params() : nullptr;
}

int SvgaPlayer::TotalFrame() const {
    const auto* params = MovieParams();
    return params ? params->frames() : 0;
}

const google::protobuf::RepeatedPtrField<SpriteEntity>* SvgaPlayer::Sprites() const {
    return MovieEntity ? &MovieEntity->sprites() : nullptr;
}

void SvgaPlayer::LoadSvgaFileData(std::unique_ptr<std::istream> svgaFileBuffer) {
    if (!svgaFileBuffer) throw std::invalid_argument("LoadSvgaFileData: no stream (svgaFileBuffer)");
    // Nothing can be shown without these: refuse before anything changes.
    if (!m) throw PlayerSetupError("SVGA player: no template material (m) to copy for the images");
    if (!dynamic_cast<Engine::RectTransform*>(transform()))
        throw PlayerSetupError("SVGA player: its object has no rectangle transform");
    InflateSvgaFile(std::move(svgaFileBuffer));
    GetMovieEntity();
    GetSpritesDic();
    InitialView();
}

void SvgaPlayer::InflateSvgaFile(std::unique_ptr<std::istream> stream) {
    // The stream is released on leaving, whether inflating succeeded or threw.
    auto bytes = InflateMovie(*stream, inflateLimit);
    stream.reset();
    InflatedBytes = std::move(bytes);
}

void SvgaPlayer::GetMovieEntity() {
    if (!InflatedBytes) return;
    MovieEntity = std::make_shared<Svga::MovieEntity>(ParseMovie(*InflatedBytes, recordLimit));
}

void SvgaPlayer::DestroyView() {
    for (const auto& image : _viewImages) {
        if (!image) continue;
        Engine::DestroyImmediate(image->ownMaterial());
        Engine::DestroyImmediate(image->gameObject());
    }
    _viewImages.clear();
    _subSpritesList.clear();
}

void SvgaPlayer::GetSpritesDic() {
    if (SpriteImages) {
        // Nothing of the earlier view is left.
        DestroySpritesDic();
        DestroyView();
    }
    SpriteImages.emplace();
    if (const auto* images = Images()) {
        SpriteImages->reserve(images->size());
        std::uint64_t pictureBytes = 0;
        // In the order the file gives (the map has none of its own), the same on every run.
        for (const std::string& key : ImageKeysInReadOrder(*InflatedBytes)) {
            const auto entry = images->find(key);
            if (entry == images->end()) continue;  // not met: the parse read the same entries
            const std::string& bytes = entry->second;
            auto texture = Engine::Texture2D::Create(1, 1);
            texture->SetHideFlags(DecodedFlags);
            // A picture that does not decode, or would pass what is left of the pictures'
            // budget, leaves the 1 by 1 texture (the engine warns).
            Engine::ImageLimits limits;
            const std::uint64_t left = pictureBytesLimit > pictureBytes ? (pictureBytesLimit - pictureBytes) / 4 : 0;
            limits.maxPixels = std::min(limits.maxPixels, left);
            if (texture->LoadImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, limits))
                pictureBytes += texture->image().rgba.size();
            auto sprite = Engine::Sprite::Create(
                texture,
                Engine::Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
                Engine::Vector2{0.5f, 0.5f}, 100, 0, Engine::SpriteMeshType::FullRect);
            sprite->SetHideFlags(DecodedFlags);
            (*SpriteImages)[key] = std::move(sprite);
        }
    }
}

void SvgaPlayer::DestroySpritesDic() {
    for (auto& [key, sprite] : *SpriteImages) {
        if (!sprite) continue;
        Engine::DestroyImmediate(sprite->texture());
        Engine::DestroyImmediate(sprite);
    }
    SpriteImages.reset();
}

void SvgaPlayer::InitialView() {
    const auto* params = MovieParams();
    if (!params) throw MissingParamsError("SVGA load failed: the movie has no params, so no stage size");
    auto* own = static_cast<Engine::RectTransform*>(transform());
    own->SetSize({params->viewboxwidth(), params->viewboxheight()});
    const auto* sprites = Sprites();
    for (const SpriteEntity& entity : *sprites) {
        auto object = Engine::GameObject::Create(entity.imagekey());
        auto image = object->AddComponent<Engine::UI::Image>();
        _viewImages.push_back(image);
        image->SetMaterial(Engine::Material::CreateCopy(*m));
        auto feeder = object->AddComponent<ShaderPropertyController>();
        object->transform()->SetParent(own, true);
        auto found = SpriteImages->find(entity.imagekey());
        if (found == SpriteImages->end()) throw MissingImageKeyError(entity.imagekey());
        image->SetSprite(found->second);
        auto* rect = image->rectTransform();
        rect->SetAnchorMin({0, 1});
        rect->SetAnchorMax({0, 1});
        rect->SetPivot({0, 1});
        rect->SetAnchoredPosition({0, 0});
        rect->SetLocalScale({1, 1, 1});
        const auto texture = found->second->texture();
        rect->SetSize({static_cast<float>(texture->width()), static_cast<float>(texture->height())});
        // The records stay in the parsed movie; each pointer keeps that movie alive.
        feeder->frameEntities.clear();
        feeder->frameEntities.reserve(static_cast<size_t>(entity.frames_size()));
        for (const FrameEntity& frame : entity.frames()) feeder->frameEntities.emplace_back(MovieEntity, &frame);
        _subSpritesList.push_back(std::move(feeder));
    }
}

void SvgaPlayer::DrawFrame(int currentFrame) {
    for (const auto& feeder : _subSpritesList)
        if (auto* f = feeder.Get()) f->DrawFrame(currentFrame);
}

void SvgaPlayer::Play(int times, std::function<void()> callback) {
    // A negative count has no meaning: refused, nothing changes.
    if (times < 0) throw std::invalid_argument("SvgaPlayer::Play: times must not be negative");
    if (_isPlaying) return;
    StopRoutine(_loop);
    PlayedCount = 0;
    LoopCount = times;
    _isPlaying = true;
    _loop = StartRoutine(UpdateFrame(std::move(callback)));
}

void SvgaPlayer::Pause() { _isPlaying = false; }

Engine::Routine SvgaPlayer::UpdateFrame(std::function<void()> callback) {
    for (;;) {
        if (LoopCount != 0 && PlayedCount >= LoopCount) co_return;
        const int frames = TotalFrame();
        if (frames <= 0) {
            // Nothing to show: the run ends now, counted as finished, rather than looping
            // without a wait.
            _isPlaying = false;
            _currentFrame = 0;
            if (LoopCount > 0) {
                PlayedCount = LoopCount;
                if (callback) callback();
            }
            co_return;
        }
        if (_currentFrame > frames - 1) {
            _currentFrame = 0;
            ++PlayedCount;
            if (LoopCount != 0 && PlayedCount >= LoopCount) {
                _isPlaying = false;
                if (callback) callback();
                co_return;
            }
        }
        DrawFrame(_currentFrame);
        ++_currentFrame;
        if (!_isPlaying) co_return;
        co_await Engine::WaitForSeconds{StepSeconds};
    }
}

}  // namespace Svga
