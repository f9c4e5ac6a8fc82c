#pragma once
// 4×4 matrices for the renderer, stored column by column as GL reads them.
// Space conventions follow the scene: view space looks along +Z with Y up and X right, which
// is already GL's left-handed clip orientation, so no axis flip is needed anywhere.

#include "platform/core/Math.h"

namespace ic {

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 identity() { return {}; }
    // Translation, rotation and scale applied in the order scale → rotate → translate.
    static Mat4 trs(Vec3 t, Quat r, Vec3 s);
    // Perspective projection with a vertical field of view in degrees; depth maps near→-1, far→+1.
    static Mat4 perspective(float fovYDeg, float aspect, float nearZ, float farZ);
    // Orthographic projection of a box centred on the view axis.
    static Mat4 orthographic(float halfWidth, float halfHeight, float nearZ, float farZ);
    // The view matrix of an eye at `eye` with rotation `rot` (the inverse of its rigid pose).
    static Mat4 view(Vec3 eye, Quat rot);

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(Vec4 v) const;
    Vec3 transformPoint(Vec3 p) const;  // with the perspective divide
    Vec3 translation() const { return {m[12], m[13], m[14]}; }
    // Length of each basis column: the scale, when the matrix has no shear.
    Vec3 columnScale() const;
    Mat4 inverse() const;
};

// Six inward planes (ax + by + cz + d ≥ 0 inside) taken from a view-projection matrix.
struct Frustum {
    Vec4 planes[6];
    static Frustum fromMatrix(const Mat4& viewProj);
    bool intersectsSphere(Vec3 centre, float radius) const;
};

}  // namespace ic
