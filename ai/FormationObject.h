#pragma once
// Formations: a placed unit of slots in rows and columns that drills its
// members.
//
// The formation owns its member slots and one officer slot beside the rows,
// and steers its own navigation agent from hint to hint. Characters join
// through events (addMember); each non-player member's brain then runs the
// formation action (ai/Actions.h), which keeps the body at its slot and
// carries out the formation's mode. Orders arrive as events: postEvent lets
// the officer shout the order and holds it back a second (a "volley" becomes
// five timed orders); handleEvent carries it out.
//
//     formation->addMember(soldier, false, false, false);
//     auto order = zv::Ref<zv::FormationModeEvent>(new zv::FormationModeEvent);
//     order->mode = "aim";
//     formation->postEvent(order);   // "Aim" now, mode 4 a second later
//
// An AI object (world/AiObject.h): its level record starts with the object
// head and the 64-byte matrix, and it follows its agent each frame.
//
// Level record (kind 24), after the object head and the 64-byte matrix:
// u16 rows (> 27); officer slot (>= 21 when reading, always written);
// u16 member count and each slot; f32 row and column spacing (> 50);
// f32 reinforce ratio, reinforcements name, u16 cooldown (> 58). A slot is
// its 64-byte offset matrix and its occupant's name, zero-terminated.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "ai/VisionSensor.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "world/AiObject.h"

namespace zv {

class Character;
class FormationObject;

// One place in a formation, held through counted handles.
struct FormationSlot {
    Ref<Object> occupant;
    // Read from the level file; resolved after loading.
    std::string occupantName;
    // The owning formation's mode, read by the members.
    const std::uint32_t* modeSource = nullptr;
    // In the formation's own frame: identity rotation, translation x, 0, z.
    Matrix4 offset;
    Vector4 jitter;
    Matrix4 world;
    bool kneel = false;
    bool excluded = false;
    // The owning formation, which outlives its slots; handed to the
    // occupant as its formation.
    FormationObject* formation = nullptr;

    // Stores the occupant and hands it this slot's formation; a non-player
    // whose brain runs the formation action has that action restarted.
    void setOccupant(const Ref<Object>& character);
    void updateWorld(const Matrix4& formationTransform);
    // updateWorld, then drops an occupant that is dead.
    void refresh(const Matrix4& formationTransform);
    void resolveOccupant();
    Vector4 worldPosition() const { return world.column(3); }
};

Ref<FormationSlot> createFormationSlot(FormationObject* formation);

// Modes a formation publishes to its members.
enum FormationMode : std::uint32_t {
    formationNone = 0,
    formationWalk = 1,
    formationMarch = 2,
    formationRun = 3,
    formationAim = 4,
    formationFire = 5,
    formationReload = 6,
    formationFireAtWill = 7,
};

class FormationObject : public AiObject {
public:
    static constexpr ObjectKind kind = 24;
    static constexpr float ordersDelay = 1.0f;

    FormationObject();
    ~FormationObject() override;

    static Ref<Object> createFromLevel(FileReadStream& in);
    // A formation made in code (tests and tools), placed at the transform.
    static Ref<FormationObject> create(const Matrix4& placement, int rows);

    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 20; }
    const char* getTypeName() const override { return "Formation"; }
    bool isSavable() const override { return true; }
    void postEvent(Ref<Event> event) override;
    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    void update(float dt) override;
    void pushTransformToAgent() override;
    void pullTransformFromAgent() override;
    bool applyTransform(const Matrix4& m) override;
    void resolveReferences() override;
    bool init(FileReadStream& in) override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    void onAddedToLevel() override;
    void onRemovedFromLevel() override { mode = formationNone; }

    // Appends one member slot laid out after the others.
    void addSlot();
    void placeOfficer();
    Ref<FormationSlot> addMember(const Ref<Object>& character, bool teleport, bool asOfficer, bool quiet);
    // Raises the unit's walk, march and run speeds to a member's own, so no
    // member is held below his pace (members only ever raise them).
    void keepPaceWith(const Character& member);
    void disband(bool regroup);
    void moveAlong(const Ref<Object>& node);
    void officerCall(const std::string& cue);
    void addWatcher(const Ref<Object>& trigger);
    std::uint16_t getTeam() const;
    // 1 - emptySlots / member slots; 0 without member slots.
    float strength() const;
    // The slot the character holds here (member or officer), or null.
    Ref<FormationSlot> slotOf(const Object* character) const;
    // The formation the character marches with, when it is one.
    static FormationObject* of(const Object* character);

    struct PendingOrder {
        Ref<Event> event;
        float delay = 0.0f;
    };

    std::uint32_t emptySlots = 0;
    float callTimer = 0.0f;
    std::uint32_t mode = formationRun;
    std::vector<Ref<Object>> watchers;
    Ref<Object> pathNode;
    std::string pathNodeName;
    bool moving = false;
    bool hasPlayer = false;
    bool silent = false;
    Ref<FormationSlot> officerSlot;
    std::vector<Ref<FormationSlot>> slots;
    int rows = 2;
    float rowSpacing = 6.0f;
    float columnSpacing = 3.0f;
    std::vector<PendingOrder> pendingOrders;
    float runSpeed = 1.0f;
    float marchSpeed = 1.0f;
    float walkSpeed = 1.0f;
    VisionSensor vision;
    float engageStart = -1.0f;
    float engageEnd = -1.0f;
    Ref<Object> resumeNode;
    std::vector<Ref<Object>> pathHistory;
    std::uint32_t resumeMode = 8;
    float retreatThreshold = 0.0f;
    float engageThreshold = 1.0f;
    bool advancing = false;
    Ref<Object> reinforcements;
    std::string reinforcementsName;
    float reinforceRatio = 0.5f;
    std::uint16_t reinforceCooldown = 0;

private:
    void queueOrder(const Ref<Event>& event, float delay);
    void advanceStep();
    void requestReinforcements();
    float speedForMode() const;
    void seekNode(const Ref<Object>& node);
    void enterMode(const std::string& text);
};

// "none", "walk" ... "fireatwill" by mode number; "halt" 8 and "potshot" 9
// of the members; "unknown" otherwise.
const char* formationModeName(std::int32_t mode);

} // namespace zv
