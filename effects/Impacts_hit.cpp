// One hit: the squib, the decal, the splat behind a body, the ricochet and
// the destruction-layer impact; and the sounds weapons and bodies play.

#include <cmath>

#include "character/DamageInfo.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "effects/Impacts.h"
#include "effects/PSystem.h"
#include "effects/Squib.h"
#include "physics/Raycast.h"
#include "render/RenderGlobals.h"
#include "sound/SoundPool.h"
#include "world/ApexImpacts.h"
#include "world/MeshObject.h"

namespace zv::pmaterial {

namespace {

// How far behind a body blood reaches, and the surface that takes it:
// static level geometry in the groups bullets hit.
constexpr float splatReach = 13.0f;
constexpr std::uint32_t splatGroups = 0x8A;
// Half the edge of the test box around the point the blood lands on, so the box is 1 unit wide on
// each axis.
constexpr float splatProbe = 0.5f;
// The limit itself still passes: 4 triangles in the box take a splat, 5 refuse it.
constexpr std::uint32_t mostSplatTriangles = 4;

// The table is filled by the initialiser of a local static, so it is built once, on the first
// call, and every later call returns the same array.
const DecalCell* decalAtlas() {
    static DecalCell cells[16];
    static const bool built = [] {
        const float uv[16][4] = {
            {0.252f, 0.996f, 0.370f, 0.880f}, {0.378f, 0.996f, 0.496f, 0.880f}, {0.504f, 0.996f, 0.620f, 0.880f},
            {0.628f, 0.996f, 0.744f, 0.880f}, {0.752f, 0.996f, 0.870f, 0.880f}, {0.878f, 0.996f, 0.996f, 0.880f},
            {0.878f, 0.872f, 0.996f, 0.754f}, {0.378f, 0.498f, 0.496f, 0.380f}, {0.004f, 0.996f, 0.244f, 0.756f},
            {0.378f, 0.872f, 0.744f, 0.504f}, {0.504f, 0.498f, 0.996f, 0.006f}, {0.004f, 0.246f, 0.496f, 0.004f},
            {0.004f, 0.744f, 0.370f, 0.504f}, {0.754f, 0.746f, 0.996f, 0.630f}, {0.754f, 0.870f, 0.870f, 0.754f},
            {0.252f, 0.872f, 0.370f, 0.754f},
        };
        for (int i = 0; i < 16; ++i) {
            DecalCell& c = cells[i];
            c.uLeft = uv[i][0];
            c.vTop = uv[i][1];
            c.uRight = uv[i][2];
            c.vBottom = uv[i][3];
            // The texture's v runs downwards from vTop to vBottom, so the plain difference could
            // be negative. The first cell comes out 0.118 wide and 0.116 high.
            c.width = std::fabs(c.uRight - c.uLeft);
            c.height = std::fabs(c.vTop - c.vBottom);
        }
        // The wood and metal holes are drawn at half size.
        for (int i : {14, 15}) {
            // Just the drawn size is halved; the texture coordinates still cover the whole cell.
            // Cell 14 goes from 0.116 to 0.058 on both sides.
            cells[i].width *= 0.5f;
            cells[i].height *= 0.5f;
        }
        return true;
    }();
    (void)built;
    return cells;
}

// Runs at the head of every hit, but the static makes the binding happen on the first one alone.
void bindImpactVariables() {
    static const bool bound = [] {
        bindConsoleVariable("squib.debug", &impactSettings.debug);
        bindConsoleVariable("squib.fardist", &impactSettings.farDistance);
        bindConsoleVariable("shield.dist", &impactSettings.shieldDistance);
        return true;
    }();
    (void)bound;
}

// The decal slot of a material hit by a damage type; -1 for none.
int decalSlotFor(std::uint16_t material, std::uint32_t type) {
    // Burning leaves a mark on dirt and concrete only, and both share the ash slot. On the other
    // materials it gives -1, which layDecal takes as nothing to lay.
    const bool burning = type == burningDamage;
    switch (material) {
    case Dirt:
        return burning ? decalAsh : decalDirt;
    case Concrete:
        return burning ? decalAsh : decalConcrete;
    case Metal:
        return burning ? -1 : decalMetal;
    case Wood:
        return burning ? -1 : decalWood;
    case Flesh:
    case Head:
        return burning ? -1 : decalBlood;
    case Glass:
        return burning ? -1 : decalGlass;
    case Cloth:
        return burning ? -1 : decalCloth;
    default:
        return -1;
    }
}

// False means nothing was played: there is no pool, or the pool had no sound to give. The position
// is set before the start, so the sound does not begin at the place of its last use.
bool playPicked(SoundPool* pool, const Vector4& position) {
    if (!pool)
        return false;
    Ref<SoundEffect> sound = pool->pick();
    if (sound.isNull())
        return false;
    sound->setPosition(position);
    sound->play();
    return true;
}

} // namespace

// Indices past the capacity are dropped: with 126 stored and 5 reported, the first 2 go in. The
// answer turns false as soon as the array is exactly full, which ends the query.
bool NvxIndexReporter::onEvent(std::uint32_t n, std::uint32_t* reported) {
    for (std::uint32_t i = 0; i < n && count < capacity; ++i)
        indices[count++] = reported[i];
    return count < capacity;
}

// The mask keeps any number inside the 16 cells: 16 gives cell 0 and -1 gives cell 15.
const DecalCell& decalCell(int cell) {
    return decalAtlas()[cell & 15];
}

void makeAxisRotation(Matrix4& matrix, float angle, const Vector4& axis) {
    Matrix4 turn;
    turn.rotate(angle, axis);
    // Matrices are stored by column, so this writes elements 0-2, 4-6 and 8-10. A translation held
    // in elements 12 to 14 survives.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            matrix.M[4 * c + r] = turn.M[4 * c + r];
}

Ref<Squib> selectSquib(std::uint16_t material, std::uint32_t type, bool far) {
    // The material has no fallback row, while a damage type beyond the table is treated as type 0.
    if (material >= materialCount)
        return {};
    if (type >= damageTypeCount)
        type = 0;
    const int distance = far ? 1 : 0;
    Ref<Squib>(&row)[damageTypeCount][2] = impactTable[material];
    // The hit's own type wins over the distance. A far hit of type 3 that has a near effect of
    // type 3 and a far one of type 0 takes the near one.
    for (const Ref<Squib>* candidate : {&row[type][distance], &row[type][0], &row[0][distance], &row[0][0]})
        if (candidate->isValid())
            return *candidate;
    return {};
}

// Claims a free particle of the slot's system and writes the decal's geometry into it by hand.
// False means that nothing was laid.
bool layDecal(std::uint16_t material, const Vector4& position, const Vector4& normal, std::uint32_t type) {
    const int slot = decalSlotFor(material, type);
    // The sign is tested first because -1 must not index the array.
    if (slot < 0 || decalSystems[slot].isNull())
        return false;
    PSystem& system = *decalSystems[slot];
    // When every particle is taken the new decal is dropped; no older one is pushed out for it.
    const std::int32_t free = system.findFreeSlot();
    if (free < 0)
        return false;
    const auto particle = static_cast<std::uint32_t>(free);

    // -1 stands for the whole texture at full size.
    int cell = -1;
    if (material == Concrete)
        cell = globalRandom.rangeInt(0, 7);
    else if (material == Wood)
        cell = 15;
    else if (material == Metal)
        cell = 14;
    // Burnt concrete has picked a cell above, but its ash mark has a texture of its own, so the
    // cell is ignored and the factors stay 1.
    const bool cellUsed = cell >= 0 && type != burningDamage;
    const float w = cellUsed ? decalCell(cell).width : 1.0f;
    const float h = cellUsed ? decalCell(cell).height : 1.0f;

    // Lifted slightly off the surface, so that the decal and the wall do not fight for the same
    // depth.
    const Vector4 centre = position + normal * 0.05f;
    system.spawn(particle, 0.0f, 1.0f);
    // A half size: without a size array, Size 2 gives 1. With the wood cell's factor of 0.059, u
    // and v below are then 0.059 long.
    const float s = system.sizes.exists() ? system.sizes[particle].right : 0.5f * system.Size;

    // t lies in the surface and is horizontal: a wall with normal (0, 0, 1) gives (-1, 0, 0). On a
    // floor or ceiling x and z of the normal are close to zero and give no dependable direction,
    // so the x axis is used instead.
    Vector4 t;
    if (std::fabs(normal.y) > 0.98f)
        t = Vector4(normal.y > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f, 0.0f);
    else
        t = Vector4(-normal.z, 0.0f, normal.x, 0.0f).normalized();
    // Wood grain holes keep their upright look; the others turn at random.
    if (material != Wood) {
        // Turning about the normal keeps t in the surface, and b, computed afterwards, follows the
        // turn.
        Matrix4 turn;
        makeAxisRotation(turn, 359.0f * globalRandom.nextFloat(), normal);
        t.transform(turn);
    }
    const Vector4 b = Vector4::cross(normal, t);
    const Vector4 u = t * (s * w);
    const Vector4 v = b * (s * h);
    auto point = [](const Vector4& p) { return Vector3(p.x, p.y, p.z); };
    // Systems with corners get the full oriented face; those without can take just the centre.
    if (system.corners.exists())
        system.setFlatFace(particle, centre, u, v);
    else if (system.positions.exists())
        system.positions[particle] = point(centre);
    constexpr std::uint32_t frame = AttrNormal | AttrTangent | AttrBinormal;
    // All three attributes must be present; if one is missing, none of them is written.
    if ((system.attributeFlags & frame) == frame) {
        system.normals[particle] = point(normal);
        system.tangents[particle] = point(t.negated());
        system.binormals[particle] = point(b.negated());
    }
    if ((system.attributeFlags & AttrTexCoord) && cellUsed && system.texCoords.exists()) {
        const DecalCell& c = decalCell(cell);
        system.texCoords[particle] = {c.uLeft, c.uRight, c.vTop, c.vBottom};
    }
    return true;
}

// The ray starts at the hit point and goes on along the bullet. It asks for static shapes only, so
// a body with a dynamic actor cannot catch its own blood.
bool splatBehind(const Vector4& position, const Vector4& direction) {
    Vector4 along = direction.normalized();
    along.w = 0.0f;
    Vector4 from = position;
    from.w = 1.0f;
    NxRaycastHit hit;
    if (!raycastClosestShapeWithin(hit, Ray(from, along), splatReach, splatGroups,
                                   NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL, NX_STATIC_SHAPES) ||
        !hit.shape)
        return false;
    const Vector4 at(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
    // Other shapes, such as boxes, skip the triangle test and take the splat as they are.
    if (hit.shape->getType() == NX_SHAPE_MESH) {
        // A broken-up surface (a pipe, a grille, a corner) would show a
        // flat splat hanging in the air.
        NxBounds3 box;
        box.min = NxVec3(at.x - splatProbe, at.y - splatProbe, at.z - splatProbe);
        box.max = NxVec3(at.x + splatProbe, at.y + splatProbe, at.z + splatProbe);
        NvxIndexReporter reporter;
        hit.shape->overlapAABBTriangles(box, reporter);
        if (reporter.count > mostSplatTriangles)
            return false;
    }
    const Vector4 normal(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f);
    // Flesh with type 0 selects the blood slot, whatever was hit and by what kind of damage.
    return layDecal(Flesh, at, normal, 0);
}

// The steps are independent: a missing squib or a decal that finds no room does not keep the
// ricochet or the destruction layer from running.
void handleBulletHit(const DamageInfo& damage, Ref<Object> hitObject, std::uint16_t material,
                     const Vector4& direction, const Vector4& position, const Vector4& normal, bool attach) {
    bindImpactVariables();
    // Logged ahead of the material test, so hits that have no effect at all show up too.
    if (impactSettings.debug) {
        std::string line;
        if (hitObject.isValid() && hitObject->getKind() == MeshObject::kind) {
            const Ref<Mesh>& mesh = static_cast<MeshObject&>(*hitObject).getMeshSet().high;
            line = "impact on mesh '" + (mesh.isValid() ? mesh->getName() : std::string()) + "' ";
        } else {
            line = "impact on shape ";
        }
        line += std::string("with material '") + materialName(material) + "'\n";
        debugLog.write(line);
    }
    // Beyond the table is no material at all: nothing happens.
    if (material == None || material >= materialCount)
        return;
    // The replaced type is used for the rest of the hit, so an unknown type behaves as type 0 in
    // each step.
    const std::uint32_t type = damage.type < damageTypeCount ? damage.type : 0;

    const Vector4* camera = getCameraPosition();
    const Vector4 fromCamera = position - *camera;
    const float farDistance = impactSettings.farDistance;
    // Squares are compared to save the root. At the default of 100 a hit exactly 100 away still
    // counts as near.
    const bool far = fromCamera.lengthSquared() > farDistance * farDistance;

    const bool body = material == Head || material == Flesh;
    // Bodies and Win send the effect along the bullet, other materials along the surface normal.
    // Future is bound to the hit object even without attach, and the default of -0.5 puts its
    // effect half a unit back towards where the bullet came from.
    if (Ref<Squib> squib = selectSquib(material, type, far); squib.isValid()) {
        if (body || material == Win)
            squib->spawn(position, direction, attach ? hitObject : Ref<Object>());
        else if (material == Future)
            squib->spawn(position + direction * impactSettings.shieldDistance, normal, hitObject);
        else
            squib->spawn(position, normal, attach ? hitObject : Ref<Object>());
    }

    // A body gets no decal of its own, and its splat does not depend on attach, because it lands
    // on the level behind.
    if (body)
        splatBehind(position, direction);
    else if (!attach)
        layDecal(material, position, normal, type);

    if (type != burningDamage)
        playRicochet(material, position);

    if (type == burningDamage) {
        spawnApexExplosionImpact(body ? apexImpactBurnFlesh : apexImpactBurn, position, direction, normal);
    } else {
        // The change to Head reaches the destruction layer alone; squib and decal have already
        // used the real material.
        const std::uint16_t apexMaterial =
            damage.shrapnelFlag && material == Flesh ? static_cast<std::uint16_t>(Head) : material;
        // Pellets come many at once: a few of them are enough.
        const bool emit = type != 1 || globalRandom.nextFloat() < 0.3f;
        if (emit)
            spawnApexBulletImpact(apexMaterial, position, direction, normal, damage.fromPlayer != 0);
    }
}

// The number is drawn for every material, so each call moves the random sequence by one. A draw of
// 0.7 sounds on metal (below 0.8) but not on concrete (0.6).
bool playRicochet(std::uint16_t material, const Vector4& position) {
    const float r = globalRandom.nextFloat();
    const bool plays = (material == Metal && r < 0.8f) || (material == Concrete && r < 0.6f);
    return plays && playPicked(ricochetSounds.get(), position);
}

bool playSmack(const Vector4& position) {
    if (smackSounds.isValid()) {
        // The pool itself decides what to play, so every sound is moved to the hit first.
        for (int i = 0; i < smackSounds->size(); ++i)
            smackSounds->at(i)->setPosition(position);
        smackSounds->playUnlessPlaying();
    }
    return true;
}

bool playFlyby(const Vector4& position) {
    return playPicked(flybySounds.get(), position);
}

bool playHorseWhack(const Vector4& position) {
    return playPicked(horseWhackSounds.get(), position);
}

} // namespace zv::pmaterial
