#include "weapon/BulletAim.h"

#include <algorithm>
#include <cmath>

#include "ai/AiEntity.h"
#include "character/Character.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "world/Level.h"

namespace zv {

namespace {


// Elements base .. base + 2 of m take v's x, y and z.
void setAxis(Matrix4& m, int base, const Vector4& v) {
    m.M[base] = v.x;
    m.M[base + 1] = v.y;
    m.M[base + 2] = v.z;
}

float& autoAimAngleVariable() {
    static float angle = 1.6f;
    static const auto bound = bindConsoleVariable("autoaim.angle", &angle);
    (void)bound;
    return angle;
}

} // namespace

float autoAimStrength() {
    static constexpr float byDifficulty[3] = {2.0f, 0.5f, 0.0f};
    return byDifficulty[std::min<std::uint32_t>(difficulty, 2)] * autoAimAngleVariable();
}

std::uint16_t currentPlayerTeams() {
    const Player* player = Player::current();
    if (!player || player->getAiEntity().isNull())
        return 0;
    return player->getAiEntity()->getTeam();
}

bool applyAutoAim(Matrix4& m, float minimumAngle, const Array<Ref<Object>>& characters, std::uint16_t playerTeams) {
    const float strength = autoAimStrength();
    if (!(strength > 0.0f))
        return false;
    const float cone = std::max(strength, minimumAngle);
    const float cosLimit = std::cos(cone * pi / 180.0f);
    const Vector4 forward(-m.M[8], -m.M[9], -m.M[10], 0.0f);
    const Vector4 eye(m.M[12], m.M[13], m.M[14], m.M[15]);

    float best = -2.0f;
    const Object* target = nullptr;
    Vector4 targetPosition;
    // Outside the cone for certain: the characters there are passed over
    // before anything else is asked of them (a shot weighs every character
    // of the level, and most stand well off the line). The margin leaves
    // the ones near the rim to the exact test below.
    const float rimSquared = cosLimit * cosLimit * (1.0f - 1e-4f);
    for (std::uint32_t i = 0; i < characters.size(); ++i) {
        const Object* object = characters[i].get();
        if (!object || object->getKind() != npcKind)
            continue;
        const Vector4 position = object->getPosition();
        Vector4 to = position - eye;
        to.w = 0.0f;
        const float along = to.x * forward.x + to.y * forward.y + to.z * forward.z;
        if (cosLimit >= 0.0f && (along <= 0.0f || along * along <= rimSquared * to.lengthSquared()))
            continue;
        const auto* npc = dynamic_cast<const Character*>(object);
        if (!npc || !(npc->getHealth() > 0.0f))
            continue;
        // A character without an agent has no side to tell.
        const Ref<AiEntity>& agent = npc->getAiEntity();
        if (agent.isNull() || agent->isSameTeam(playerTeams))
            continue;
        to.normalize();
        const float d = to.x * forward.x + to.y * forward.y + to.z * forward.z;
        if (d > best && d > cosLimit) {
            best = d;
            target = npc;
            targetPosition = position;
        }
    }
    if (!target)
        return false;

    Vector4 n = eye - targetPosition;
    n.normalize();
    // Sideways towards the target; the old pitch stays.
    const Vector4 z(n.x, m.M[9], n.z, n.w);
    Vector4 x(z.z, 0.0f, -z.x, 0.0f);
    // Straight above or below the eye there is no sideways turn to make.
    if (!(x.lengthSquared() > 0.0f))
        return false;
    x.normalize();
    const Vector4 y = Vector4::cross(z, x);
    setAxis(m, 0, x);
    setAxis(m, 4, y);
    setAxis(m, 8, z);
    m.M[3] = 0.0f;
    m.M[7] = 0.0f;
    m.M[11] = z.w;
    m.orthonormalize();
    m.orthonormalize();
    return true;
}

bool applyAutoAim(Matrix4& m, float minimumAngle) {
    const Level* level = currentLevelPointer();
    if (!level)
        return false;
    return applyAutoAim(m, minimumAngle, level->characters, currentPlayerTeams());
}

void spreadFireMatrix(Matrix4& m, float bloom, bool ironSightSway, float swayX, float swayY) {
    if (ironSightSway) {
        m.rotateAboutAxis(swayX, 1);
        m.rotateAboutAxis(swayY, 0);
        return;
    }
    const float u1 = globalRandom.nextFloat();
    m.rotateAboutAxis(u1 * 360.0f, 2);
    const float u2 = globalRandom.nextFloat();
    m.rotateAboutAxis(std::sqrt(u2) * bloom, 0);
}

Ray bulletRay(const Vector4& eye, const Matrix4& m, float spreadDegrees) {
    Ray ray;
    ray.origin = eye;
    if (spreadDegrees > 0.0f) {
        const float a = globalRandom.nextFloat() * 6.2831855f;
        // The cone's angle is taken as its sine: beyond a right angle it
        // would have none, so the widest cone is the half sphere ahead.
        const float h = std::min(std::sqrt(globalRandom.nextFloat()) * spreadDegrees * pi / 180.0f, 1.0f);
        const float c = std::sqrt(1.0f - h * h);
        const float s = h * std::sin(a);
        const float k = h * std::cos(a);
        ray.direction = Vector4(m.M[0] * k + m.M[4] * s - m.M[8] * c, m.M[1] * k + m.M[5] * s - m.M[9] * c,
                                m.M[2] * k + m.M[6] * s - m.M[10] * c, m.M[3] + m.M[7] + m.M[11]);
    } else {
        ray.direction = Vector4(-m.M[8], -m.M[9], -m.M[10], m.M[11]);
    }
    return ray;
}

Matrix4 tracerMatrix(const Vector4& dir, const Vector4& muzzle, float w) {
    Matrix4 t;
    const Vector4 x(dir.z, 0.0f, -dir.x, 0.0f);
    const Vector4 y = Vector4::cross(x, dir);
    setAxis(t, 0, x);
    setAxis(t, 4, y);
    setAxis(t, 8, Vector4(-dir.x, -dir.y, -dir.z, 0.0f));
    t.M[3] = 0.0f;
    t.M[7] = 0.0f;
    t.M[11] = dir.w;
    t.M[12] = muzzle.x;
    t.M[13] = muzzle.y;
    t.M[14] = muzzle.z;
    t.M[15] = w;
    return t;
}

} // namespace zv
