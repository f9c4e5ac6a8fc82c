/*
 * Keeps each object's placement relative to its parent and works out world values on demand by
 * climbing the parent chain. Nothing is cached, so a moved parent shows in its children at once,
 * but reads cost more with depth. World setters convert into the parent's space and store only
 * local values.
 */
#include "platform/core/Transform.h"

#include "platform/core/GameObject.h"

namespace ic {

Vec3 Transform::position() const {
    const GameObject* p = owner_.parent();
    if (!p) return localPosition_;
    return p->transform().transformPoint(localPosition_);
}

Quat Transform::rotation() const {
    const GameObject* p = owner_.parent();
    if (!p) return localRotation_;
    return (p->transform().rotation() * localRotation_).normalized();
}

Vec3 Transform::lossyScale() const {
    const GameObject* p = owner_.parent();
    if (!p) return localScale_;
    return scale(p->transform().lossyScale(), localScale_);
}

Vec3 Transform::transformPoint(Vec3 local) const { return position() + rotation() * scale(lossyScale(), local); }

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    Vec3 d = rotation().inverse() * (world - position());
    Vec3 s = lossyScale();
    // An axis scaled to nearly 0 divides by 1 instead, which avoids infinities. With scale 2, an
    // unrotated offset of 4 becomes local 2.
    auto safe = [](float v) { return std::fabs(v) < 1e-9f ? 1.0f : v; };
    return {d.x / safe(s.x), d.y / safe(s.y), d.z / safe(s.z)};
}

void Transform::setPosition(Vec3 p) {
    const GameObject* parent = owner_.parent();
    localPosition_ = parent ? parent->transform().inverseTransformPoint(p) : p;
}

void Transform::setRotation(Quat q) {
    const GameObject* parent = owner_.parent();
    localRotation_ = parent ? (parent->transform().rotation().inverse() * q).normalized() : q.normalized();
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    setPosition(p);
    setRotation(q);
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
    Vec3 dir = target - position();
    // A target closer than about 1e-6 units gives no direction, so the rotation stays.
    if (dir.lengthSquared() < 1e-12f) return;
    setRotation(Quat::lookRotation(dir, worldUp));
}

void Transform::rotate(Vec3 axis, float degrees, bool worldSpace) {
    Quat r = Quat::angleAxis(degrees, axis);
    // World turns multiply on the left, own-space turns on the right.
    if (worldSpace)
        setRotation(r * rotation());
    else
        localRotation_ = (localRotation_ * r).normalized();
}

// Neither form stretches delta by the object's scale.
void Transform::translate(Vec3 delta, bool worldSpace) {
    if (worldSpace)
        setPosition(position() + delta);
    else
        setPosition(position() + rotation() * delta);
}

}  // namespace ic
