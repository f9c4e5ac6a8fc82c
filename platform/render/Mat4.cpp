/*
 * Builds and applies the 4x4 matrices that take points from object space to clip space, and tests
 * spheres against the view volume. Storage is column by column with column vectors, so translation
 * sits in m[12] to m[14] and the right factor of a product acts first. View and projections agree
 * on a camera looking along +Z with depth from -1 to 1, and Frustum::fromMatrix relies on that
 * range.
 */
#include "platform/render/Mat4.h"

#include <cmath>

namespace ic {

// Scales, then rotates, then translates: each of the first three columns is a rotated axis times
// its scale. The quaternion must have unit length, or the rotation terms distort the result.
Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    Mat4 r;
    r.m[0] = (1 - 2 * (yy + zz)) * s.x;
    r.m[1] = (2 * (xy + wz)) * s.x;
    r.m[2] = (2 * (xz - wy)) * s.x;
    r.m[3] = 0;
    r.m[4] = (2 * (xy - wz)) * s.y;
    r.m[5] = (1 - 2 * (xx + zz)) * s.y;
    r.m[6] = (2 * (yz + wx)) * s.y;
    r.m[7] = 0;
    r.m[8] = (2 * (xz + wy)) * s.z;
    r.m[9] = (2 * (yz - wx)) * s.z;
    r.m[10] = (1 - 2 * (xx + yy)) * s.z;
    r.m[11] = 0;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    r.m[15] = 1;
    return r;
}

// The bottom row copies z into w, so dividing by w shrinks things with distance; depth comes to -1
// at n and 1 at f, which must differ. A field of view of 90 degrees gives t = 1, and aspect 2 then
// halves x.
Mat4 Mat4::perspective(float fovYDeg, float aspect, float n, float f) {
    float t = 1.0f / std::tan(fovYDeg * kDegToRad * 0.5f);
    Mat4 r;
    for (float& v : r.m) v = 0;
    r.at(0, 0) = t / aspect;
    r.at(1, 1) = t;
    r.at(2, 2) = (f + n) / (f - n);
    r.at(2, 3) = -2 * f * n / (f - n);
    r.at(3, 2) = 1;
    return r;
}

// hw and hh are half sizes. Entries not set here, such as the 1 that keeps w at 1, come from the
// default Mat4. With n 0 and f 100, a z of 50 lands at 0.
Mat4 Mat4::orthographic(float hw, float hh, float n, float f) {
    Mat4 r;
    r.at(0, 0) = 1 / hw;
    r.at(1, 1) = 1 / hh;
    r.at(2, 2) = 2 / (f - n);
    r.at(2, 3) = -(f + n) / (f - n);
    return r;
}

// Inverts the camera pose directly: the conjugate undoes a unit rotation, and the negated eye is
// turned by it too. An unrotated eye at 0, 0, -10 puts the origin at z 10, in front.
Mat4 Mat4::view(Vec3 eye, Quat rot) {
    Quat inv = rot.conjugate();
    Mat4 r = trs({}, inv, {1, 1, 1});
    Vec3 t = inv * (-eye);
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
            r.at(rr, c) = s;
        }
    return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vec3 Mat4::transformPoint(Vec3 p) const {
    Vec4 r = *this * Vec4{p.x, p.y, p.z, 1};
    // A w near zero counts as 1 to avoid dividing by it. A negative w still divides, so a point
    // behind a perspective camera comes out mirrored.
    float w = std::fabs(r.w) > 1e-12f ? r.w : 1.0f;
    return {r.x / w, r.y / w, r.z / w};
}

// Gives back the scale passed to trs without its sign: 2, -3, 1 returns 2, 3, 1.
Vec3 Mat4::columnScale() const {
    return {std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]),
            std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10])};
}

Mat4 Mat4::inverse() const {
    // Cofactor expansion; the renderer inverts only a few matrices per frame.
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // inv holds the cofactors already transposed, so four of them can be reused for the
    // determinant.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // The determinant goes with the cube of a uniform scale: 1e-6 gives 1e-18 and is inverted,
    // while 1e-7 gives 1e-21 and returns the default matrix.
    if (std::fabs(det) < 1e-20f) return r;
    float s = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * s;
    return r;
}

// A clip point is inside when x, y and z lie between -w and w, so each plane is the w row plus or
// minus another row, its normal pointing inward. Normalising makes the plane test yield a true
// distance.
Frustum Frustum::fromMatrix(const Mat4& vp) {
    Frustum f;
    auto row = [&](int r) { return Vec4{vp.at(r, 0), vp.at(r, 1), vp.at(r, 2), vp.at(r, 3)}; };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Vec4 a, Vec4 b, float s) { return Vec4{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w}; };
    f.planes[0] = add(r3, r0, 1);
    f.planes[1] = add(r3, r0, -1);
    f.planes[2] = add(r3, r1, 1);
    f.planes[3] = add(r3, r1, -1);
    f.planes[4] = add(r3, r2, 1);
    f.planes[5] = add(r3, r2, -1);
    for (Vec4& p : f.planes) {
        float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (l > 1e-12f) p = {p.x / l, p.y / l, p.z / l, p.w / l};
    }
    return f;
}

bool Frustum::intersectsSphere(Vec3 c, float r) const {
    for (const Vec4& p : planes)
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -r) return false;
    return true;
}

}  // namespace ic
