#include "tools/content/TimePortals.h"

#include <cmath>
#include <cstdint>

#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/Objects.h"
#include "tools/content/Units.h"
#include "world/LevelFile.h"
#include "world/PlayerEvents.h"
#include "world/TimePortalObject.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- Time portals

// The portal's sphere, radius 1.5 about its origin, in latitude bands; the
// portal scales it from nothing to this size as it opens.
const std::string portalSphereMesh = "base/prop/portal/portalsphere.mesh";
constexpr float portalSphereRadius = 1.5f;

} // namespace

void writePortalSphere() {
    Part sphere{"sphere", "base/prop/portal/timeportal.mat", {}};
    Geometry& g = sphere.geometry;
    constexpr int bands = 12, segments = 24;
    for (int i = 0; i <= bands; ++i) {
        const float lat = pi * static_cast<float>(i) / bands; // from the top
        for (int j = 0; j <= segments; ++j) {
            const float lon = 2 * pi * static_cast<float>(j) / segments;
            Vertex v{};
            const float n[3] = {std::sin(lat) * std::cos(lon), std::cos(lat), std::sin(lat) * std::sin(lon)};
            for (int a = 0; a < 3; ++a) {
                v.n[a] = n[a];
                v.p[a] = n[a] * portalSphereRadius;
            }
            v.t[0] = -std::sin(lon), v.t[2] = std::cos(lon);
            v.b[1] = 1;
            v.uv[0] = static_cast<float>(j) / segments;
            v.uv[1] = static_cast<float>(i) / bands;
            g.vertices.push_back(v);
        }
    }
    for (int i = 0; i < bands; ++i)
        for (int j = 0; j < segments; ++j) {
            const auto a = static_cast<std::uint32_t>(i * (segments + 1) + j);
            const auto b = a + segments + 1;
            g.indices.insert(g.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    writeMesh(portalSphereMesh, {sphere});
}

namespace {

// A portal's level record without its sphere loaded (the materials want a
// GL context): the object head, a static body of one sphere shape, and the
// enemy flag. The game loads the sphere when it reads the record.
class PortalPlacement final : public DescribedPlacement {
public:
    explicit PortalPlacement(const zv::Vector4& at) {
        // As a read portal keeps its sphere: the portal's own material, and
        // answering rays without colliding, so the level writes back as read.
        const zv::Ref<NxShapeDesc> shape =
            mDesc.addSphere(units(portalSphereRadius), zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f), 11, false);
        if (shape.isValid())
            shape->shapeFlags |= NX_SF_DISABLE_COLLISION;
        mDesc.setPosition(units(at));
    }
    zv::ObjectKind getKind() const override { return zv::TimePortalObject::kind; }
    const char* getTypeName() const override { return "TimePortalObject"; }
    bool writeLevel(zv::FileWriteStream& out) override {
        const bool ok = Object::writeLevel(out);
        mDesc.write(out);
        zv::writeValue(out, std::uint8_t(0));
        return ok;
    }
};

} // namespace

// A time portal that a trigger opens as the level starts by sending it the
// next-level event with its destination.
void placeTimePortal(LevelPlan& plan, const std::string& name, const zv::Vector4& at, const std::string& destination) {
    zv::Ref<zv::Object> portal(new PortalPlacement(at));
    portal->setName(name);
    addObject(plan, portal);
    // Without a destination the portal stays closed until a level event
    // sends it somewhere.
    if (destination.empty())
        return;
    zv::Ref<zv::TriggerObject> opener = addTriggerVolume(plan, name + "_opener", at.x, at.y, at.z, 0.5f, 0.5f, 0.5f);
    if (opener.isNull())
        return;
    zv::Trigger& start = *opener->getTrigger();
    start.activation = zv::triggerAuto;
    start.activatorFilter = zv::activatorNobody;
    zv::Ref<zv::Event> next = zv::EventFactory::create(zv::eventNextLevel);
    static_cast<zv::NextLevelEvent&>(*next).text = destination;
    start.addConnection(name, next, 0.0f);
}

} // namespace content
