#pragma once
// The guided bullet of the DNGr sniper rifle and the weak link to the
// character it follows.
//
// A bullet flies along a cubic Bezier curve from the eye to the aimed point
// at rate path-units per second. While it has a target, the curve's end
// follows the target's aim point (plus the offset the shot gave it), so the
// bullet bends towards a running character. Each flight step traces the
// segment it flew through the scene (restricted to characters) and feeds its
// ribbon trail; the step that arrives traces on along its last heading
// without a limit.
//
// The rifle holds its bullets by counted handles; the trail goes with the
// bullet. Main thread only.

#include <cstdint>

#include "character/DamageInfo.h"
#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class Object;
class RenderNode;
class Texture;

// A weak link to a character of the current level. It takes no count, and
// it reads empty as soon as the level lets the character go (taken out of
// the level or deleted), so a target that has died away never dangles: the
// link is checked against the level's character handles before each use and
// never reads through a handle block the level no longer holds.
class CharacterLink {
public:
    CharacterLink() = default;
    // Empty unless the object is one of the current level's characters.
    explicit CharacterLink(const Object* object);

    // The character, or null once it is gone (or without a current level).
    Object* get() const;
    bool isValid() const { return get() != nullptr; }
    void clear() {
        mBlock = nullptr;
        mObject = nullptr;
    }
    // Both name the same living character, or both none.
    bool sameAs(const CharacterLink& other) const { return get() == other.get(); }

private:
    RefCount* mBlock = nullptr;
    const Object* mObject = nullptr;
};

// The cubic Bezier point of the four control points at t (x, y and z; w of
// the first point).
Vector4 bezierPoint4(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, float t);

struct SniperBullet {
    explicit SniperBullet(Ref<Texture> texture);
    ~SniperBullet();
    SniperBullet(const SniperBullet&) = delete;
    SniperBullet& operator=(const SniperBullet&) = delete;

    // One flight step of h seconds.
    void update(float h);

    Ref<RenderNode> trail;
    DamageInfo damageRecord;
    CharacterLink target;
    float rate = 1.0f;
    Vector4 start;
    Vector4 control1;
    Vector4 control2;
    Vector4 end;
    Vector4 endOffset;
    Vector4 position;
    float progress = 0.0f;
    bool inFlight = true;
};

// The bullets' console variables: "bullet.width", "bullet.length",
// "bullet.pause".
struct SniperBulletSettings {
    float width = 0.1f;
    std::uint32_t length = 40;
    float pause = -1.0f;
};
SniperBulletSettings& sniperBulletSettings();

} // namespace zv
