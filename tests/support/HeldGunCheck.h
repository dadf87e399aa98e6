#pragma once
// The gun a character holds, as the running game draws it: the mouth of its
// barrel, the screen box about it, and a hider that takes its mesh out of
// the frame, for the picture checks of tests/support/PictureCheck.h.
//
//     if (const std::optional<zv::test::HeldGun> gun = zv::test::heldGun(*soldier))
//         if (const std::optional<zv::test::ScreenBox> box = zv::test::heldGunBox(*gun))
//             zv::test::HiddenDifference d = zv::test::compareWithout(zv::test::hideHeldGun(*gun, *box));

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "character/AnimatedCharacter.h"
#include "character/CharacterProp.h"
#include "tests/support/PictureCheck.h"

namespace zv::test {

// The mouth of the barrel in the gun mesh's own frame: the middle of the
// barrel chunk's end farthest from the grip. False without a barrel.
inline bool barrelMouth(const Mesh& mesh, Vector4& mouth) {
    for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
        const MeshChunk& chunk = mesh.chunk(c);
        if (chunk.name != "barrel" || chunk.vertexCount == 0 || !chunk.positions)
            continue;
        float far = 0.0f;
        for (std::uint32_t v = 0; v < chunk.vertexCount; ++v)
            far = std::max(far, std::fabs(chunk.positions[3 * v + 2]));
        Vector4 sum;
        int count = 0;
        for (std::uint32_t v = 0; v < chunk.vertexCount; ++v) {
            const float* p = chunk.positions + 3 * v;
            if (std::fabs(p[2]) < far - 1e-4f)
                continue;
            sum += Vector4(p[0], p[1], p[2], 0.0f);
            ++count;
        }
        if (count == 0)
            return false;
        mouth = sum * (1.0f / static_cast<float>(count));
        mouth.w = 1.0f;
        return true;
    }
    return false;
}

inline float distanceBetween(const Vector4& a, const Vector4& b) {
    return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f).length();
}

// A held gun in the world: its drawn mesh, its grip (the mesh's origin, in
// the hand) and the mouth of its barrel.
struct HeldGun {
    MeshInstance* mesh = nullptr;
    Vector4 grip;
    Vector4 mouth;
};

// The character's primary prop as drawn this frame; nothing when he holds
// no mesh with a barrel.
inline std::optional<HeldGun> heldGun(const AnimatedCharacter& character) {
    const Ref<CharacterProp>& prop = character.primaryProp;
    if (prop.isNull() || prop->mesh.isNull() || prop->mesh->getMesh().isNull())
        return std::nullopt;
    HeldGun gun;
    if (!barrelMouth(*prop->mesh->getMesh(), gun.mouth))
        return std::nullopt;
    const Matrix4& world = prop->mesh->world;
    gun.mesh = prop->mesh.get();
    gun.mouth.transformBy(world);
    gun.grip = Vector4(world.M[12], world.M[13], world.M[14], 1.0f);
    return gun;
}

// The gun's box on the screen: a ball about the middle of grip and mouth
// whose radius reaches past both ends (the butt is behind the grip).
inline std::optional<ScreenBox> heldGunBox(const HeldGun& gun, const std::string& name = "gun") {
    Vector4 middle = (gun.grip + gun.mouth) * 0.5f;
    middle.w = 1.0f;
    return projectSphere(name, middle, 0.8f * distanceBetween(gun.grip, gun.mouth));
}

// Takes the gun's mesh out of the frame's sets for the second picture.
inline Hider hideHeldGun(const HeldGun& gun, const ScreenBox& box) {
    auto hidden = std::make_shared<detail::Drawables>();
    hidden->pointers.push_back(gun.mesh);
    Hider hider;
    hider.what = box.name;
    detail::takeOut(hider, hidden);
    hider.boxes = {box};
    return hider;
}

// What the frame drawn again without a held gun showed: the pixels changed
// inside the gun's box and outside it.
struct HeldGunSight {
    bool compared = false;
    std::uint32_t changedAboutGun = 0;
    std::uint32_t changedElsewhere = 0;
    // Where the pictures are left for a person to look at; none when empty.
    std::string picture;
};

// Draws the frame with and without the gun, and notes the difference.
inline void lookWithoutHeldGun(HeldGunSight& sight, const HeldGun& gun, const ScreenBox& box) {
    const HiddenDifference drawn = compareWithout(hideHeldGun(gun, box));
    if (!sight.picture.empty())
        drawn.write(sight.picture);
    sight.compared = true;
    sight.changedAboutGun = drawn.changedInside;
    sight.changedElsewhere = drawn.changed - drawn.changedInside;
}

} // namespace zv::test
