#include "foundation/OUIVertexRect.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarvex::Collections {

namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

Engine::Color ToColor(Engine::Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// Clamped to 0..1, times 255, rounded to the nearest integer, halves to the even one.
std::uint8_t ToChannel(float v) {
    return static_cast<std::uint8_t>(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

Engine::Color LerpColor(Engine::Color32 a, Engine::Color32 b, float t) {
    Engine::Color x = ToColor(a), y = ToColor(b);
    return {Lerp(x.r, y.r, t), Lerp(x.g, y.g, t), Lerp(x.b, y.b, t), Lerp(x.a, y.a, t)};
}

Engine::Vector2 LerpUv(const Engine::Vector4& a, const Engine::Vector4& b, float t) {
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
}

}  // namespace

Engine::UIVertex OUIVertexRect::CreateNew(const UIVertex& v) {
    UIVertex copy;
    copy.position = v.position;
    copy.color = v.color;
    copy.uv0 = {v.uv0.x, v.uv0.y, 0, 0};
    return copy;
}

Engine::UIVertex OUIVertexRect::CreateNew(Engine::Vector3 pos, Engine::Color color, Engine::Vector2 uv) {
    UIVertex v;
    v.position = pos;
    v.color = {ToChannel(color.r), ToChannel(color.g), ToChannel(color.b), ToChannel(color.a)};
    v.uv0 = {uv.x, uv.y, 0, 0};
    return v;
}

std::array<OUIVertexRect, 2> OUIVertexRect::CutXAlone(float xPos) const {
    const float t = (xPos - _p1.position.x) / (_p2.position.x - _p1.position.x);  // not clamped
    const UIVertex upper = CreateNew({xPos, _p1.position.y, _p1.position.z}, LerpColor(_p1.color, _p2.color, t),
                                     LerpUv(_p1.uv0, _p2.uv0, t));
    const UIVertex lower = CreateNew({xPos, _p0.position.y, _p0.position.z}, LerpColor(_p0.color, _p4.color, t),
                                     LerpUv(_p0.uv0, _p4.uv0, t));
    return {Create(CreateNew(_p0), CreateNew(_p1), upper, lower), Create(lower, upper, CreateNew(_p2), CreateNew(_p4))};
}

List<OUIVertexRect> OUIVertexRect::CutX(std::span<const float> xPos) const {
    List<OUIVertexRect> pieces;
    OUIVertexRect current = *this;
    const float left = _p1.position.x, right = _p2.position.x;  // the span of this quad, not of the piece
    for (float x : xPos) {
        if (!(x > left && x < right)) continue;
        auto [leftPiece, rightPiece] = current.CutXAlone(x);
        pieces.push_back(leftPiece);
        current = rightPiece;
    }
    return pieces;
}

List<OUIVertexRect> OUIVertexRect::CutXAutoSort(std::span<const float> xPos) const {
    std::vector<float> sorted(xPos.begin(), xPos.end());
    // Not-a-number sorts before every number.
    std::sort(sorted.begin(), sorted.end(), [](float a, float b) {
        if (std::isnan(a)) return !std::isnan(b);
        return !std::isnan(b) && a < b;
    });
    return CutX(sorted);
}

}  // namespace Tarvex::Collections
