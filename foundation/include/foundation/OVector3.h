#pragma once
// Static 3D vector operations: the angle between two vectors in degrees, cross and dot
// products, and reflection off a plane given by its normal (not normalised first).
// Pure functions; any thread.

#include "engine/core/Vector.h"

namespace Tarvex::Collections {

struct OVector3 {
    using Vector3 = Engine::Vector3;

    // In degrees, 0 to 180; 0 when either vector is (nearly) zero.
    static float Angle(Vector3 a1, Vector3 a2);
    static Vector3 Cross(Vector3 a, Vector3 b);
    static float Dot(Vector3 a, Vector3 b);
    // inDirection - 2 * Dot(inDirection, inNormal) * inNormal.
    static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal);
};

}  // namespace Tarvex::Collections
