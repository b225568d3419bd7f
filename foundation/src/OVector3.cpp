#include "foundation/OVector3.h"

#include <algorithm>
#include <cmath>

namespace Tarvex::Collections {

namespace {
float SquaredLength(Engine::Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
}  // namespace

float OVector3::Angle(Vector3 a1, Vector3 a2) {
    const float d = static_cast<float>(std::sqrt(static_cast<double>(SquaredLength(a1) * SquaredLength(a2))));
    if (d < 1e-15f) return 0;
    const float c = std::clamp(Dot(a1, a2) / d, -1.0f, 1.0f);
    return static_cast<float>(std::acos(static_cast<double>(c))) * 57.29578f;
}

Engine::Vector3 OVector3::Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float OVector3::Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Engine::Vector3 OVector3::Reflect(Vector3 inDirection, Vector3 inNormal) {
    const float factor = -2 * Dot(inNormal, inDirection);
    return {factor * inNormal.x + inDirection.x, factor * inNormal.y + inDirection.y,
            factor * inNormal.z + inDirection.z};
}

}  // namespace Tarvex::Collections
