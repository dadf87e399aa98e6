/*
 * Moves a bullet along its curve, traces what each step crosses and lengthens its trail. The
 * constructor makes nothing but the ribbon, so the four curve points, the position, the rate and
 * the damage record have to be filled in before the first update(). CharacterLink supplies the
 * followed character, if it still exists, and the bound console settings shape new ribbons and can
 * freeze bullets in flight.
 */
#include "weapon/SniperBullet.h"

#include "core/ConsoleVariable.h"
#include "core/Matrix.h"
#include "render/Texture.h"
#include "weapon/BulletTrace.h"
#include "weapon/DNGrSniper.h"
#include "weapon/RibbonNode.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

namespace {

// A step shorter than this moves the trail but traces nothing.
constexpr float shortestTracedStep = 0.0001f;
// The push a bullet in flight gives along its step.
constexpr float flightPush = 1000.0f;

// Blends a with b and b with c by t, then blends the two results: t = 0 gives a, t = 1 gives c.
Vector4 bezierPoint3(const Vector4& a, const Vector4& b, const Vector4& c, float t) {
    return t * (t * c + (1.0f - t) * b) + (1.0f - t) * (t * b + (1.0f - t) * a);
}

} // namespace

SniperBulletSettings& sniperBulletSettings() {
    static SniperBulletSettings settings;
    // The static handles make the binding happen once, on the first call; the settings are static
    // too, so the bound addresses stay valid.
    static const auto width = bindConsoleVariable("bullet.width", &settings.width);
    static const auto length = bindConsoleVariable("bullet.length", &settings.length);
    static const auto pause = bindConsoleVariable("bullet.pause", &settings.pause);
    return settings;
}

CharacterLink::CharacterLink(const Object* object) {
    const Level* level = currentLevelPointer();
    if (!object || !level)
        return;
    for (std::uint32_t i = 0; i < level->characters.size(); ++i) {
        const Ref<Object>& character = level->characters[i];
        if (character.get() == object) {
            mBlock = character.block();
            mObject = object;
            return;
        }
    }
}

Object* CharacterLink::get() const {
    if (!mBlock)
        return nullptr;
    const Level* level = currentLevelPointer();
    if (!level)
        return nullptr;
    // Only a block the level still holds is read: a character it let go may
    // have taken its block with it.
    for (std::uint32_t i = 0; i < level->characters.size(); ++i) {
        const Ref<Object>& character = level->characters[i];
        // Both pointers must match, so a block address reused for another object does not revive
        // the link.
        if (character.block() == mBlock && character.get() == mObject)
            return character.get();
    }
    return nullptr;
}

Vector4 bezierPoint4(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, float t) {
    Vector4 p = t * bezierPoint3(b, c, d, t) + (1.0f - t) * bezierPoint3(a, b, c, t);
    p.w = a.w;
    return p;
}

SniperBullet::SniperBullet(Ref<Texture> texture) {
    const SniperBulletSettings& settings = sniperBulletSettings();
    Ref<RibbonNode> ribbon(new RibbonNode(settings.length, settings.width));
    ribbon->setTexture(texture);
    trail = ribbon;
}

SniperBullet::~SniperBullet() = default;

void SniperBullet::update(float h) {
    const SniperBulletSettings& settings = sniperBulletSettings();
    // The default of -1 turns the pause off. At 0.5 a bullet past half its path stops moving,
    // tracing and adding trail points.
    if (settings.pause > 0.0f && progress > settings.pause)
        return;
    if (const Object* followed = target.get())
        end = DNGrSniper::getTargetAimPoint(*followed) + endOffset;
    // Compared before multiplying: the largest rate (a shot at distance 0)
    // arrives in its first step without an overflow.
    if (h > 0.0f && rate >= (1.0f - progress) / h) {
        // With progress 0.75 and h 0.125 the limit is 2: a rate of 2 or more lands exactly on 1
        // instead of overshooting.
        progress = 1.0f;
        inFlight = false;
    } else if (h > 0.0f) {
        progress += rate * h;
    }
    // Tracing from the last position, not from a recomputed curve point, leaves no gap when the
    // end has moved.
    const Vector4 old = position;
    const Vector4 p = bezierPoint4(start, control1, control2, end, progress);
    position.x = p.x;
    position.y = p.y;
    position.z = p.z;
    const Vector4 m = position - old;
    const float length = m.length();
    if (length > shortestTracedStep) {
        if (inFlight) {
            const Vector4 u = m / length;
            damageRecord.direction = Vector4(flightPush * u.x, flightPush * u.y, flightPush * u.z, m.w);
            traceBullet(Ray(old, u), damageRecord, length, 0, false);
        } else {
            traceBullet(Ray(old, m), damageRecord, -1.0f, 0, false);
        }
    }
    if (auto* ribbon = static_cast<RibbonNode*>(trail.get()))
        ribbon->addPoint(position);
}

} // namespace zv
