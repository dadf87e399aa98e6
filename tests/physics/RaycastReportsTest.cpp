// Ray casts, box overlaps, the contact and trigger reports' routing, and
// the debug view's parameters and geometry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "physics/PhysicsDebug.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsReports.h"
#include "physics/PhysicsServices.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "tests/support/LogCapture.h"

// The level object as the reports see it: a kind and a log of the calls.
namespace zv {
// Holds just what the service callbacks in Reports::SetUp read: kind answers objectKind, and name
// labels the entry that a callback adds to calls.
class Object {
public:
    Object(int kind, std::string name) : kind(kind), name(std::move(name)) {}
    int kind;
    std::string name;
};
} // namespace zv

namespace {

using zv::test::LogCapture;

// Lives outside the fixture because the service callbacks are lambdas without captures and can't
// reach fixture members. It outlives a single test, so SetUp empties it, and tests clear it again
// between the reports they compare.
std::vector<std::string> calls;

struct Reports : zv::test::StartedPhysics {
    void SetUp() override {
        StartedPhysics::SetUp();
        calls.clear();
        // The services table is global, so these entries stay in force for code outside the
        // fixture until TearDown assigns a default table.
        auto& s = zv::physicsServices;
        s.objectKind = [](zv::Object& o) { return o.kind; };
        // The event bits are logged as a plain decimal number, so a test can tell a start of touch
        // (2) from a continued touch (8).
        s.objectContact = [](zv::Object& o, NxContactPair&, std::uint32_t events) {
            calls.push_back("contact " + o.name + " " + std::to_string(events));
        };
        s.triggerEnter = [](zv::Object& o, NxShape&) { calls.push_back("enter " + o.name); };
        s.triggerLeave = [](zv::Object& o, NxShape&) { calls.push_back("leave " + o.name); };
        s.triggerStay = [](zv::Object& o, NxShape&) { calls.push_back("stay " + o.name); };
    }
    void TearDown() override {
        // The fixture's references go first, while physics is still up. The services are put back
        // last, so the callbacks above remain in place during the shutdown.
        nodes.clear();
        StartedPhysics::TearDown();
        zv::physicsServices = zv::PhysicsServices();
    }

    // The three sizes are half extents: a box at z = 10 spans 9 to 11, which is where the
    // distances expected below come from. The returned reference stays good when later calls grow
    // nodes, since the vector moves its Refs and not the nodes they point to.
    zv::PhysicsNode& box(zv::Vector4 position, bool trigger = false) {
        zv::PhysicsNodeDesc desc(0);
        desc.addBox(1.0f, 1.0f, 1.0f, zv::Matrix4(), 0, trigger);
        desc.setPosition(position);
        desc.createActor = true;
        nodes.push_back(zv::PhysicsNode::create(desc));
        return *nodes.back();
    }

    // Kept in creation order, so nodes[0] is the first box a test made.
    std::vector<zv::Ref<zv::PhysicsNode>> nodes;
};

} // namespace

TEST_F(Reports, RayCastsAnswerFalseWithRayTracingOff) {
    box({0, 0, 10, 1});
    zv::physicsSettings.raytracing = false;
    NxRaycastHit hit;
    // A marker value: if a refused cast wrote to the hit, the check after the four casts would
    // find something other than 123.
    hit.distance = 123.0f;
    // The length of 3 is deliberate. Normalizing in place would turn z into 1, so reading 3
    // afterwards shows that the work was done on a copy.
    zv::Ray ray({0, 0, 0, 1}, {0, 0, 3, 0});
    EXPECT_FALSE(zv::raycastClosestShape(hit, ray, ~0u, ~0u, NX_ALL_SHAPES));
    EXPECT_FALSE(zv::raycastClosestShapeWithin(hit, ray, 100.0f, ~0u, ~0u, NX_ALL_SHAPES));
    EXPECT_FALSE(zv::raycastClosestShapeNormalizing(hit, ray, ~0u, ~0u, NX_ALL_SHAPES));
    EXPECT_FALSE(zv::raycastClosestShapeWithinNormalizing(hit, ray, 100.0f, ~0u, ~0u, NX_ALL_SHAPES));
    EXPECT_EQ(hit.distance, 123.0f);
    EXPECT_EQ(hit.shape, nullptr);
    EXPECT_EQ(ray.direction.z, 3.0f);

    zv::physicsSettings.raytracing = true;
    EXPECT_TRUE(zv::raycastClosestShapeNormalizing(hit, ray, ~0u, ~0u, NX_ALL_SHAPES));
    // The near face is at 10 - 1 = 9. The distance comes out in world units although the direction
    // passed in is three units long.
    EXPECT_NEAR(hit.distance, 9.0f, 0.05f);
    EXPECT_NEAR(hit.worldImpact.z, 9.0f, 0.05f);
    EXPECT_EQ(ray.direction.z, 3.0f); // the caller's ray is left alone
    ASSERT_NE(hit.shape, nullptr);
    zv::ActorUserData* data = zv::getActorUserData(&hit.shape->getActor());
    ASSERT_NE(data, nullptr);
    // The way back from a hit shape to the game side: shape, actor, user data, node.
    EXPECT_EQ(data->node.get(), nodes[0].get());

    // The limit of 5 ends short of the face at 9.
    EXPECT_FALSE(zv::raycastClosestShapeWithinNormalizing(hit, ray, 5.0f, ~0u, ~0u, NX_ALL_SHAPES));
    // A zero direction stays zero and finds nothing.
    zv::Ray still({0, 0, 0, 1}, {0, 0, 0, 0});
    EXPECT_FALSE(zv::raycastClosestShapeNormalizing(hit, still, ~0u, ~0u, NX_ALL_SHAPES));
    // Groups outside the mask are not hit.
    EXPECT_FALSE(zv::raycastClosestShapeNormalizing(hit, ray, 1u << 9, ~0u, NX_ALL_SHAPES));
}

// A trigger stops rays of its group while its ray casting is on (water's
// box) and lets them through once it is off (a trigger volume's).
TEST_F(Reports, TriggersStopRaysUnlessTheirRayCastingIsOff) {
    // The trigger stands in front of the solid box on the same ray, so the distance tells which
    // was hit: 9 for the trigger, 19 for the box behind it.
    zv::PhysicsNode& trigger = box({0, 0, 10, 1}, true);
    box({0, 0, 20, 1});
    NxRaycastHit hit;
    const zv::Ray ray({0, 0, 0, 1}, {0, 0, 1, 0});
    ASSERT_TRUE(zv::raycastClosestShape(hit, ray, ~0u, ~0u, NX_ALL_SHAPES));
    EXPECT_NEAR(hit.distance, 9.0f, 0.05f);
    EXPECT_TRUE(hit.shape->isTrigger());
    // Takes effect on the existing shape; the node isn't rebuilt between the two casts.
    trigger.setRaycastEnabled(false);
    ASSERT_TRUE(zv::raycastClosestShape(hit, ray, ~0u, ~0u, NX_ALL_SHAPES));
    EXPECT_NEAR(hit.distance, 19.0f, 0.05f);
    EXPECT_FALSE(hit.shape->isTrigger());
}

TEST_F(Reports, OrientedBoxOverlap) {
    box({5, 0, 0, 1});
    box({-5, 0, 0, 1});
    zv::Matrix4 pose;
    pose.rotate(45.0f, 0.0f, 1.0f, 0.0f);
    // Element 12 is the x translation. It is written after the rotation, so the turn doesn't move
    // the centre.
    pose.M[12] = 3.5f;
    NxBox query;
    EXPECT_EQ(&zv::makeOrientedBox(query, {1, 1, 1, 0}, pose), &query);
    EXPECT_FLOAT_EQ(query.center.x, 3.5f);
    EXPECT_FLOAT_EQ(query.extents.y, 1.0f);
    // Room for four although one is expected, so an extra hit would show in the count. Turned by
    // 45 degrees, the query reaches about 1.41 to each side of x = 3.5, from 2.09 to 4.91: into
    // the box spanning 4 to 6, far from the one at -6 to -4.
    NxShape* shapes[4] = {};
    ASSERT_EQ(zv::overlapBoxShapes(query, shapes, 4, ~0u, NX_ALL_SHAPES), 1u);
    EXPECT_EQ(zv::getActorUserData(&shapes[0]->getActor())->node.get(), nodes[0].get());
}

TEST_F(Reports, ContactsReachHitReceiversButNotTreesOrApexObjects) {
    zv::Ref<zv::Object> tree(new zv::Object(3, "tree"));
    zv::Ref<zv::Object> apex(new zv::Object(45, "apex"));
    zv::Ref<zv::Object> crate(new zv::Object(1, "crate"));
    zv::Ref<zv::Object> shooter(new zv::Object(1, "shooter"));
    zv::PhysicsNode& a = box({0, 0, 0, 1});
    zv::PhysicsNode& b = box({5, 0, 0, 1});
    zv::PhysicsNode& c = box({10, 0, 0, 1});
    a.setOwner(tree.weak(), {});
    b.setOwner(crate.weak(), shooter.weak());
    c.setOwner(apex.weak(), {});

    zv::ContactReport report;
    // The pair is filled by hand and given straight to the report, so no simulation step is needed
    // and the events are exact.
    NxContactPair pair;
    pair.actors[0] = a.getActor();
    pair.actors[1] = b.getActor();
    report.onContactNotify(pair, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(calls, (std::vector<std::string>{"contact shooter 2"})); // the hit receiver, not the owner

    calls.clear();
    // With no hit receiver, the contact goes to the owner instead.
    b.setOwner(crate.weak(), {});
    pair.actors[0] = b.getActor();
    pair.actors[1] = c.getActor();
    report.onContactNotify(pair, NX_NOTIFY_ON_TOUCH);
    EXPECT_EQ(calls, (std::vector<std::string>{"contact crate 8"}));

    // Deleted actors, missing actors and actors without user data are skipped.
    calls.clear();
    // One side is flagged as deleted and the other is null, so neither may be reported, though the
    // flagged actor still has the crate as its owner.
    pair.isDeletedActor[0] = true;
    pair.actors[1] = nullptr;
    report.onContactNotify(pair, NX_NOTIFY_ON_TOUCH);
    pair.isDeletedActor[0] = false;
    pair.actors[1] = b.getActor();
    // Both sides of the pair are now this same actor, so clearing its user data silences the two
    // together.
    b.getActor()->userData = nullptr;
    report.onContactNotify(pair, NX_NOTIFY_ON_TOUCH);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Reports, TriggerEventsCallEnterLeaveStayInOrder) {
    zv::Ref<zv::Object> door(new zv::Object(10, "door"));
    zv::PhysicsNode& area = box({0, 0, 0, 1}, true);
    zv::PhysicsNode& other = box({0, 0, 0, 1});
    NxShape& triggerShape = *area.getActor()->getShapes()[0];
    NxShape& otherShape = *other.getActor()->getShapes()[0];
    zv::TriggerReport report;

    // No trigger object yet: ignored.
    report.onTrigger(triggerShape, otherShape, static_cast<NxTriggerFlag>(5));
    EXPECT_TRUE(calls.empty());

    area.setOwner(door.weak(), {});
    area.setTriggerOwner(door.weak());
    // One call may carry several status bits, and each set bit gives its own callback.
    report.onTrigger(triggerShape, otherShape,
                     static_cast<NxTriggerFlag>(NX_TRIGGER_STATUS_ENTER | NX_TRIGGER_STATUS_STAY));
    EXPECT_EQ(calls, (std::vector<std::string>{"enter door", "stay door"}));
    calls.clear();
    // 7 sets the three bits at once, which fixes the order: enter, leave, stay.
    report.onTrigger(triggerShape, otherShape, static_cast<NxTriggerFlag>(7));
    EXPECT_EQ(calls, (std::vector<std::string>{"enter door", "leave door", "stay door"}));

    // An actor that carries no user data is ignored.
    calls.clear();
    area.getActor()->userData = nullptr;
    report.onTrigger(triggerShape, otherShape, NX_TRIGGER_STATUS_ENTER);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Reports, VisualizationFollowsTheDebugSwitchAfterAFetch) {
    NxPhysicsSDK& sdk = *zv::physicsSdk();
    // A scale of zero switches the SDK's visualization off as a whole, so the shape and joint
    // limit parameters can already be 1 without anything being drawn.
    EXPECT_EQ(sdk.getParameter(NX_VISUALIZATION_SCALE), 0.0f);
    EXPECT_EQ(sdk.getParameter(NX_VISUALIZE_COLLISION_SHAPES), 1.0f);
    EXPECT_EQ(sdk.getParameter(NX_VISUALIZE_JOINT_LIMITS), 1.0f);
    EXPECT_EQ(sdk.getParameter(NX_VISUALIZE_WORLD_AXES), 0.0f);

    zv::physicsSettings.debug = true;
    EXPECT_EQ(sdk.getParameter(NX_VISUALIZATION_SCALE), 0.0f); // not before the fetch
    zv::fetchPhysicsResults();
    EXPECT_EQ(sdk.getParameter(NX_VISUALIZATION_SCALE), 1.0f);

    zv::ConsoleVariableBase* axes = zv::findConsoleVariable("physvis.axes.world");
    ASSERT_NE(axes, nullptr);
    axes->setFromString("1");
    zv::fetchPhysicsResults();
    EXPECT_EQ(sdk.getParameter(NX_VISUALIZE_WORLD_AXES), 0.0f); // waits for a toggle
    // Turning the switch either way makes the next fetch send the parameters again, so the axes
    // value set earlier arrives even though the scale drops to 0.
    zv::physicsSettings.debug = false;
    zv::fetchPhysicsResults();
    EXPECT_EQ(sdk.getParameter(NX_VISUALIZATION_SCALE), 0.0f);
    EXPECT_EQ(sdk.getParameter(NX_VISUALIZE_WORLD_AXES), 1.0f);
    // Console variables are looked up globally, so the changed value would otherwise carry over
    // into later tests.
    axes->reset();
}

TEST_F(Reports, DebugDataUpdatesAndControllerCopy) {
    LogCapture warnings(zv::warningLog);
    zv::physicsSettings.debug = true;
    zv::updatePhysicsDebugData(); // the scale is applied only by the next fetch
    EXPECT_TRUE(warnings.contains("WARNING! PhysX is returning null debug data\n"));
    EXPECT_EQ(zv::physicsSceneDebugData(), nullptr);

    box({0, 0, 0, 1});
    // Two rounds are needed: the first step still runs with scale 0 and its fetch raises it, so
    // the second step is the first to run with visualization on.
    zv::stepPhysics(0.05f);
    zv::fetchPhysicsResults();
    zv::stepPhysics(0.05f);
    zv::fetchPhysicsResults();
    zv::ConsoleVariableBase* cdebug = zv::findConsoleVariable("phys.cdebug");
    ASSERT_NE(cdebug, nullptr);
    cdebug->setFromString("1");
    zv::updatePhysicsDebugData();
    ASSERT_NE(zv::physicsSceneDebugData(), nullptr);
    EXPECT_GT(zv::physicsSceneDebugData()->getNbLines(), 0u);
    const NxDebugRenderable* controllers = zv::physicsControllerDebugData();
    ASSERT_NE(controllers, nullptr);
    // Controller debugging off: the last copy stays, frozen, while debug is on.
    cdebug->setFromString("0");
    zv::updatePhysicsDebugData();
    // The same pointer as before shows the copy was neither rebuilt nor dropped; turning debug off
    // below is what drops it.
    EXPECT_EQ(zv::physicsControllerDebugData(), controllers);
    zv::physicsSettings.debug = false;
    zv::updatePhysicsDebugData();
    EXPECT_EQ(zv::physicsControllerDebugData(), nullptr);
}

// Needs no running SDK, because the renderable is filled by hand. Colours are packed as 0xRRGGBB
// and unpacked to bytes in the order red, green, blue, alpha.
TEST(PhysicsDebug, VertexColoursAndAlphaByte) {
    NxDebugRenderable renderable;
    renderable.points.push_back({{1, 2, 3}, 0x102030});
    renderable.lines.push_back({{0, 0, 0}, {1, 1, 1}, 0xFF8000});
    renderable.triangles.push_back({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0x0000FF});
    zv::DebugVertexLists lists;
    zv::buildDebugVertices(renderable, 0.3f, lists);
    ASSERT_EQ(lists.points.size(), 1u);
    // A line gives two vertices and a triangle three, each repeating the colour of its primitive.
    ASSERT_EQ(lists.lines.size(), 2u);
    ASSERT_EQ(lists.triangles.size(), 3u);
    EXPECT_EQ(lists.points[0].colour[0], 0x10);
    EXPECT_EQ(lists.points[0].colour[1], 0x20);
    EXPECT_EQ(lists.points[0].colour[2], 0x30);
    // Alpha is cut down, not rounded: 0.3 * 255 = 76.5 becomes 76.
    EXPECT_EQ(lists.points[0].colour[3], 76);
    EXPECT_EQ(lists.lines[1].colour[0], 0xFF);
    EXPECT_EQ(lists.lines[1].colour[1], 0x80);
    EXPECT_EQ(lists.lines[1].position[2], 1.0f);
    EXPECT_EQ(lists.triangles[2].colour[2], 0xFF);
    // The lists are reused on purpose. Index 0 now reads 25 (0.1 * 255 = 25.5, cut), so a build
    // replaces the old vertices; appending would have left 76 there.
    zv::buildDebugVertices(renderable, 0.1f, lists);
    EXPECT_EQ(lists.points[0].colour[3], 25);
}
