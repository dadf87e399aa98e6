// Formations: layout, joining, orders, marching, advancing and records.
#include "ai/FormationObject.h"

#include <algorithm>
#include <cmath>

#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "ai/AiHintObject.h"
#include "character/AnimStateNames.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "core/Clock.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "world/CharacterEvents.h"
#include "world/Level.h"
#include "world/LogicTrigger.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

constexpr ObjectKind hintKind = 19;

Ref<Object> findNamed(const std::string& name) {
    Level* level = currentLevelPointer();
    return level && !name.empty() ? level->findObject(name) : Ref<Object>();
}

Character* characterOf(const Ref<Object>& object) {
    return dynamic_cast<Character*>(object.get());
}

// An empty place counts as gone, which requestReinforcements() relies on; an occupant that is no
// character has no death to check and counts as present.
bool isGone(const Ref<Object>& occupant) {
    const Character* c = characterOf(occupant);
    return occupant.isNull() || (c && c->isDead());
}

// Tells the formation's logic triggers that the character joined (it is
// watched from now on) or left (it no longer is).
void tellWatchers(const std::vector<Ref<Object>>& watchers, const Ref<Object>& character, bool joined) {
    for (const Ref<Object>& watcher : watchers) {
        if (watcher.isNull() || watcher->getKind() != LogicTrigger::kind)
            continue;
        auto& trigger = static_cast<LogicTrigger&>(*watcher);
        if (joined)
            trigger.addObject(character, 0);
        else
            trigger.removeObject(character);
    }
}

Matrix4 translation(float x, float y, float z) {
    Matrix4 m;
    m.setIdentity();
    m.M[12] = x;
    m.M[13] = y;
    m.M[14] = z;
    return m;
}

bool readSlot(FileReadStream& in, FormationSlot& slot) {
    for (float& element : slot.offset.M) {
        if (!readValue(in, element))
            return false;
    }
    return readStringInto(in, slot.occupantName);
}

void writeSlot(FileWriteStream& out, const FormationSlot& slot) {
    for (float element : slot.offset.M)
        writeValue(out, element);
    // A name not yet resolved is written back as it was read, so saving before the lookup keeps
    // the occupant.
    writeString(out, slot.occupant.isValid() ? slot.occupant->getName() : slot.occupantName);
}

// The officer's and the order's voice cues by mode text.
struct ModeOrder {
    const char* text;
    const char* call;
    std::uint32_t mode;
};
// "break" has no mode of its own: enterMode() disbands on it before the table's mode is used.
// "volley" has no entry because postEvent() splits it into timed orders.
constexpr ModeOrder modeOrders[] = {
    {"aim", "Aim", formationAim},       {"fireatwill", "FireAtWill", formationFireAtWill},
    {"fire", "Fire", formationFire},    {"reload", "Reload", formationReload},
    {"walk", "Walk", formationWalk},    {"march", "March", formationMarch},
    {"run", "Run", formationRun},       {"break", "Break", formationNone},
};

const ModeOrder* findModeOrder(const std::string& text) {
    for (const ModeOrder& order : modeOrders) {
        if (text == order.text)
            return &order;
    }
    return nullptr;
}

// The hint that follows a node of a chain (its links' rolls choose among
// branches); empty at a chain's end.
Ref<Object> nextHintOf(const Ref<Object>& node) {
    const auto* hint = dynamic_cast<const AiHintObject*>(node.get());
    return hint ? hint->pickNext() : Ref<Object>();
}

std::uint32_t modeForSpeed(std::int32_t speed) {
    return speed >= 0 && speed <= 2 ? static_cast<std::uint32_t>(speed) : formationRun;
}

} // namespace

const char* formationModeName(std::int32_t mode) {
    static const char* const names[] = {"none", "walk",       "march", "run",  "aim",
                                        "fire", "reload",     "fireatwill", "halt", "potshot"};
    return mode >= 0 && mode <= 9 ? names[mode] : "unknown";
}

// ---- slots ----

Ref<FormationSlot> createFormationSlot(FormationObject* formation) {
    Ref<FormationSlot> slot(new FormationSlot);
    slot->offset.setIdentity();
    slot->world.setIdentity();
    // Drawn once per slot, so a member's deviation from the straight line stays the same from
    // frame to frame instead of trembling.
    slot->jitter = globalRandom.rangeVector(Vector4(-1.0f, 0.0f, -1.5f, 0.0f), Vector4(1.0f, 0.0f, 1.5f, 0.0f));
    slot->formation = formation;
    // The slot keeps the address of the formation's mode and so sees changes at once; it must not
    // be read after the formation is gone.
    if (formation)
        slot->modeSource = &formation->mode;
    return slot;
}

// The place is recorded before the brain is touched, so a formation action that restarts finds its
// new slot. A player or a character without a brain just gets the link to the formation.
void FormationSlot::setOccupant(const Ref<Object>& character) {
    occupant = character;
    auto* c = characterOf(character);
    if (!c)
        return;
    c->setFormation(formation ? formation->copyHandle() : Ref<Object>());
    if (character->getKind() == playerObjectKind || c->getBrain().isNull())
        return;
    AiBrain& brain = *c->getBrain();
    Ref<ActionState> action = brain.getActionState(actionFormation);
    // A running formation action starts over at the new place.
    if (action.isValid() && brain.getCurrentAction() == action)
        brain.startAction(actionFormation, ActionInit());
}

// Works on a copy, so the jitter does not add up in offset. Slots within 5 units of the centre
// line stand exact; one at 7.5 with a jitter of -0.8 stands at 6.7.
void FormationSlot::updateWorld(const Matrix4& formationTransform) {
    Matrix4 placed = offset;
    if (std::fabs(offset.M[12]) > 5.0f) {
        placed.M[12] += jitter.x;
        placed.M[13] += jitter.y;
        placed.M[14] += jitter.z;
    }
    Matrix4::multiply(world, formationTransform, placed);
}

void FormationSlot::refresh(const Matrix4& formationTransform) {
    updateWorld(formationTransform);
    if (occupant.isValid() && isGone(occupant))
        occupant.release();
}

void FormationSlot::resolveOccupant() {
    if (occupantName.empty())
        return;
    Ref<Object> found = findNamed(occupantName);
    // Cleared before the result is known, so a name is looked up once and a missing occupant
    // leaves the slot empty.
    occupantName.clear();
    if (found.isNull())
        return;
    setOccupant(found);
    // A member placed in the level takes up its drill at once.
    auto* c = characterOf(found);
    // setOccupant() restarts a formation action that is already current; this starts one that is
    // not.
    if (c && found->getKind() != playerObjectKind && c->getBrain().isValid()) {
        AiBrain& brain = *c->getBrain();
        Ref<ActionState> action = brain.getActionState(actionFormation);
        if (action.isValid() && brain.getCurrentAction() != action)
            brain.startAction(actionFormation, ActionInit());
    }
}

// ---- the formation ----

FormationObject::FormationObject() {
    Ref<AiEntity> agent = createAiEntity();
    agent->setSolid(false);
    agent->setAvoids(false);
    agent->setAvoidsOccupiedCells(false);
    setAiEntity(agent);
    vision.setOwner(this);
    vision.setDistanceMode(1);
    vision.setDistance(150.0f);
    vision.setFov(85.0f + 25.0f * globalRandom.nextFloat());
    vision.setNearDistance(20.0f);
}

FormationObject::~FormationObject() = default;

Ref<Object> FormationObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<FormationObject>(in);
}

Ref<FormationObject> FormationObject::create(const Matrix4& placement, int rowCount) {
    Ref<FormationObject> f(new FormationObject);
    f->setHandle(f);
    f->rows = std::max(1, rowCount);
    f->applyTransform(placement);
    return f;
}

// Puts a new officer slot in place, so an officer in the old one is not carried over; call it
// before characters join.
bool FormationObject::applyTransform(const Matrix4& m) {
    officerSlot = createFormationSlot(this);
    placeOfficer();
    return AiObject::applyTransform(m);
}

// Slots fill in blocks of twice the row count: one column front to back on the positive side, then
// one on the negative side. With 2 rows and 5 slots present, the new one is in column 2 with k =
// 1, on the positive side, 1.5 column spacings out and one row back.
void FormationObject::addSlot() {
    const int n = static_cast<int>(slots.size());
    const int R = std::max(1, rows);
    const int column = n / (2 * R) + 1;
    int k = n % (2 * R);
    float side = 1.0f;
    if (k >= R) {
        k -= R;
        side = -1.0f;
    }
    // Even rows shift half a column the same way on both sides: with 2 rows the front row's first
    // places are at 1 and 0 column spacings, the second row's at 0.5 and -0.5.
    const float stagger = k % 2 == 0 ? 0.5f * columnSpacing : 0.0f;
    Ref<FormationSlot> slot = createFormationSlot(this);
    slot->offset = translation(columnSpacing * (static_cast<float>(column) - 0.5f) * side + stagger, 0.0f,
                               0.5f - static_cast<float>(k) * rowSpacing);
    // Front and back rows kneel when there is more than one row, so with three rows the middle one
    // stands; about 7 in 100 of the kneelers stand all the same.
    slot->kneel = (k == 0 || k == R - 1) && R != 1;
    if (slot->kneel && globalRandom.nextFloat() < 0.07f)
        slot->kneel = false;
    slot->updateWorld(transform);
    slots.push_back(slot);
    placeOfficer();
}

// Puts the officer beside the ranks, about halfway down their depth. 12 slots in 3 rows give 12 /
// 3 + 3 = 7, so 3.5 column spacings out and 1.5 row spacings back; through the integer division he
// moves out when a further column is full.
void FormationObject::placeOfficer() {
    if (officerSlot.isNull())
        officerSlot = createFormationSlot(this);
    const int R = std::max(1, rows);
    const int n = static_cast<int>(slots.size());
    officerSlot->offset = translation(columnSpacing * static_cast<float>(n / R + 3) * 0.5f, 0.0f,
                                      -rowSpacing * static_cast<float>(R) * 0.5f);
    officerSlot->updateWorld(transform);
}

Ref<FormationSlot> FormationObject::slotOf(const Object* character) const {
    // Without this a null character would match an empty slot, whose occupant is null too.
    if (!character)
        return {};
    if (officerSlot.isValid() && officerSlot->occupant.get() == character)
        return officerSlot;
    for (const Ref<FormationSlot>& slot : slots) {
        if (slot->occupant.get() == character)
            return slot;
    }
    return {};
}

FormationObject* FormationObject::of(const Object* character) {
    const auto* c = dynamic_cast<const Character*>(character);
    return c ? dynamic_cast<FormationObject*>(c->getFormation().get()) : nullptr;
}

Ref<FormationSlot> FormationObject::addMember(const Ref<Object>& character, bool teleport, bool asOfficer,
                                              bool quiet) {
    auto* c = characterOf(character);
    if (character.isNull() || !c)
        return {};
    asOfficer = c->description.officer;
    // A character joining again leaves its old place first.
    if (Ref<FormationSlot> old = slotOf(character.get()); old.isValid()) {
        old->occupant.release();
        // The watchers are told too, or the join below would add the character to them a second
        // time.
        tellWatchers(watchers, character, false);
    }

    Ref<FormationSlot> slot;
    if (asOfficer && !officerSlot->excluded && officerSlot->occupant.isNull()) {
        slot = officerSlot;
    } else {
        auto isFree = [](const Ref<FormationSlot>& s) { return !s->excluded && s->occupant.isNull(); };
        if (std::none_of(slots.begin(), slots.end(), isFree)) {
            // One time in ten a gap is left in the ranks: no slot was free, so the loop marks just
            // the one added here, and the next addSlot() makes the place that is filled. Twelve
            // full slots become fourteen.
            if (globalRandom.nextFloat() < 0.1f) {
                addSlot();
                for (Ref<FormationSlot>& s : slots) {
                    if (isFree(s))
                        s->excluded = true;
                }
            }
            addSlot();
        }
        const Vector4 at = character->getPosition();
        float best = 0.0f;
        for (const Ref<FormationSlot>& s : slots) {
            if (!isFree(s))
                continue;
            Matrix4 placed;
            Matrix4::multiply(placed, transform, s->offset);
            const float d = (placed.column(3) - at).lengthSquared();
            if (slot.isNull() || d < best) {
                slot = s;
                best = d;
            }
        }
        if (slot.isNull())
            return {};
    }

    slot->setOccupant(character);
    c->setFormation(copyHandle());
    if (teleport) {
        // The stored world matrix may be older than the formation's transform, so it is worked out
        // before the character is put there.
        slot->updateWorld(transform);
        character->setPosition(slot->worldPosition());
    }
    if (character->getKind() == playerObjectKind) {
        // A player stands in the back row of the first column. The offsets are swapped rather than
        // the slots, so both occupants keep their slots and no place is lost; with 3 rows the
        // player trades with slots[2], added first if missing.
        const std::size_t R = static_cast<std::size_t>(std::max(1, rows));
        while (slots.size() < R)
            addSlot();
        std::swap(slot->offset, slots[R - 1]->offset);
        slot->updateWorld(transform);
        slots[R - 1]->updateWorld(transform);
    } else {
        keepPaceWith(*c);
        tellWatchers(watchers, character, true);
    }
    if (asOfficer && !quiet) {
        officerCall("FormLine");
        if (auto* officer = dynamic_cast<AnimatedCharacter*>(c))
            officer->setAnimState(animstate::comeHere, true, false);
    }
    return slot;
}

// Empties the formation. With regroup the members are gathered first and asked to join again after
// the slots are cleared, so the ranks are laid out anew; the officer's slot itself is kept.
void FormationObject::disband(bool regroup) {
    mode = formationNone;
    std::vector<Ref<Object>> members;
    for (Ref<FormationSlot>& slot : slots) {
        if (slot->occupant.isNull())
            continue;
        tellWatchers(watchers, slot->occupant, false);
        if (regroup)
            members.push_back(slot->occupant);
        slot->updateWorld(transform);
        if (auto* c = characterOf(slot->occupant))
            c->setFormation(Ref<Object>());
        slot->occupant.release();
    }
    Ref<Object> officer;
    if (officerSlot.isValid() && officerSlot->occupant.isValid()) {
        officer = officerSlot->occupant;
        tellWatchers(watchers, officer, false);
        if (auto* c = characterOf(officer))
            c->setFormation(Ref<Object>());
        officerSlot->occupant.release();
    }
    slots.clear();
    emptySlots = 0;
    if (!regroup)
        return;
    auto join = [this](bool asOfficer) {
        Ref<CharacterJoinFormationEvent> e(new CharacterJoinFormationEvent);
        e->formation = getName();
        e->thirdFlag = 1;
        e->officer = asOfficer ? 1 : 0;
        return e;
    };
    for (Ref<Object>& member : members)
        member->postEvent(join(false));
    if (officer.isValid())
        officer->postEvent(join(true));
}

void FormationObject::officerCall(const std::string& cue) {
    if (officerSlot.isNull())
        return;
    if (auto* officer = dynamic_cast<AnimatedCharacter*>(officerSlot->occupant.get()))
        officer->playVoice(cue, false, true, 0.0f, true);
}

void FormationObject::addWatcher(const Ref<Object>& trigger) {
    // Empty and repeated triggers are ignored, as a trigger listed twice would be told of a join
    // twice. Members already here are not announced to it.
    if (trigger.isValid() && std::find(watchers.begin(), watchers.end(), trigger) == watchers.end())
        watchers.push_back(trigger);
}

// Combines the team bits of the ranks, so masks 1 and 4 give 5; the officer is not counted, and
// empty ranks give 0.
std::uint16_t FormationObject::getTeam() const {
    std::uint16_t team = 0;
    for (const Ref<FormationSlot>& slot : slots) {
        if (slot->occupant.isValid() && slot->occupant->getAiEntity().isValid())
            team = static_cast<std::uint16_t>(team | slot->occupant->getAiEntity()->getTeam());
    }
    return team;
}

void FormationObject::seekNode(const Ref<Object>& node) {
    const Ref<AiEntity>& agent = getAiEntity();
    if (agent.isNull())
        return;
    const Matrix4 t = node->getTransform();
    agent->seekPoint(node->getPosition(), 1, 0.5f);
    // Looking 1000 units out along the node's own forward axis turns the formation to the heading
    // set by the node, not towards the node itself.
    agent->lookAtPoint(node->getPosition() + t.column(2) * 1000.0f, true);
}

// An empty node means stop. The members' agents are woken in both cases.
void FormationObject::moveAlong(const Ref<Object>& node) {
    if (node.isValid()) {
        moving = true;
        pathNode = node;
        seekNode(node);
    } else {
        pathNode.release();
        moving = false;
    }
    auto wake = [](const Ref<FormationSlot>& slot) {
        if (slot.isValid())
            if (auto* c = characterOf(slot->occupant))
                c->setAgentActive(true);
    };
    for (const Ref<FormationSlot>& slot : slots)
        wake(slot);
    wake(officerSlot);
}

// ---- orders ----

void FormationObject::queueOrder(const Ref<Event>& event, float delay) {
    pendingOrders.push_back({event, delay});
}

// Holds back move and mode orders: the officer calls first, and the order itself follows after
// ordersDelay. When due, update() gives them to queueEvent() and not back to this method, where
// they would be called out and delayed again.
void FormationObject::postEvent(Ref<Event> event) {
    if (event.isNull())
        return;
    switch (event->getType()) {
    case eventCharacterMove: {
        const auto* move = dynamic_cast<const CharacterMoveEvent*>(event.get());
        const std::int32_t speed = move ? move->speedMode : 3;
        officerCall(speed == 0 ? "Halt" : speed == 1 ? "Walk" : speed == 2 ? "March" : "Run");
        callTimer = 8.0f + 7.0f * globalRandom.nextFloat();
        queueOrder(event, ordersDelay);
        return;
    }
    case eventFormationMode: {
        const auto* order = dynamic_cast<const FormationModeEvent*>(event.get());
        if (!order)
            return;
        if (order->mode == "volley") {
            auto sound = [](const char* cue) {
                Ref<CharacterSoundEvent> e(new CharacterSoundEvent);
                e->soundName = cue;
                return Ref<Event>(e);
            };
            auto modeOrder = [](const char* text) {
                Ref<FormationModeEvent> e(new FormationModeEvent);
                e->setMode(text);
                e->fromFormation = 1;
                return Ref<Event>(e);
            };
            // The delays run side by side from now, so the fire order comes 6 s after the volley,
            // not after the sum of those before. The mode orders carry fromFormation, which keeps
            // an advance alive in handleEvent().
            queueOrder(sound("Aim"), 2.0f);
            queueOrder(modeOrder("aim"), 3.0f);
            queueOrder(sound("Fire"), 5.0f);
            queueOrder(modeOrder("fire"), 6.0f);
            queueOrder(sound("Reload"), 8.0f);
            return;
        }
        const ModeOrder* known = findModeOrder(order->mode);
        if (!known)
            return; // names no mode: dropped
        officerCall(known->call);
        queueOrder(event, ordersDelay);
        return;
    }
    default:
        EventHandler::postEvent(event);
    }
}

void FormationObject::enterMode(const std::string& text) {
    const ModeOrder* known = findModeOrder(text);
    if (!known) {
        errorLog.write("Unknown formation mode \"", text, "\"\n");
        return;
    }
    if (text == "break") {
        disband(false);
        return;
    }
    mode = known->mode;
    if (mode == formationAim || mode == formationFire || mode == formationFireAtWill)
        silent = true;
}

// Carries out orders once they are due. Move and advance orders are refused while hasPlayer is
// set, skipping the base handling; the rest end in Object::handleEvent().
bool FormationObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    switch (type) {
    case eventCharacterSound:
        if (const auto* e = dynamic_cast<const CharacterSoundEvent*>(event.get())) {
            officerCall(e->soundName);
            callTimer = globalRandom.range(8.0f, 15.0f);
        }
        break;
    case eventCharacterMove:
        advancing = false;
        if (hasPlayer)
            return false;
        if (const auto* e = dynamic_cast<const CharacterMoveEvent*>(event.get())) {
            // The mode changes even when the destination is unknown, and the present path is then
            // kept: speed 0 without a destination halts the march by a top speed of 0.
            mode = modeForSpeed(e->speedMode);
            if (Ref<Object> destination = findNamed(e->destination); destination.isValid())
                moveAlong(destination);
        }
        break;
    case eventCharacterLook:
        if (const auto* e = dynamic_cast<const CharacterLookEvent*>(event.get())) {
            Ref<Object> target = findNamed(e->text);
            // With moving set, update() leaves the agent's turn alone instead of calling
            // stopSeek(); an unknown name ends the march.
            moving = target.isValid();
            if (moving && getAiEntity().isValid())
                getAiEntity()->lookAtPoint(target->getPosition() + target->getTransform().column(2) * 1000.0f,
                                           true);
        }
        break;
    case eventFormationMode:
        if (const auto* e = dynamic_cast<const FormationModeEvent*>(event.get())) {
            // A mode order ends the march. One from outside ends the advance too, while the
            // formation's own volley orders leave it on for advanceStep() to resume.
            pathNode.release();
            moving = false;
            if (!e->fromFormation)
                advancing = false;
            enterMode(e->mode);
        }
        break;
    case eventFormationAdvance:
        if (hasPlayer)
            return false;
        if (const auto* e = dynamic_cast<const FormationAdvanceEvent*>(event.get())) {
            mode = modeForSpeed(e->speedMode);
            moveAlong(findNamed(e->path));
            advancing = true;
            engageThreshold = e->engageThreshold;
            retreatThreshold = e->retreatThreshold;
        }
        break;
    default:
        break;
    }
    return Object::handleEvent(event, type);
}

// ---- the frame ----

float FormationObject::speedForMode() const {
    switch (mode) {
    case formationNone:
        return 0.0f;
    case formationWalk:
        return walkSpeed;
    case formationMarch:
        return marchSpeed;
    default:
        return runSpeed;
    }
}

void FormationObject::pullTransformFromAgent() {
    if (getAiEntity().isValid())
        setTransform(getAiEntity()->getTransform());
}

// Slots are placed after the base class has done its part, then counted. Gaps left on purpose by
// addMember() count as empty too, which lowers strength().
void FormationObject::pushTransformToAgent() {
    AiObject::pushTransformToAgent();
    if (officerSlot.isValid())
        officerSlot->refresh(transform);
    emptySlots = 0;
    for (Ref<FormationSlot>& slot : slots) {
        slot->refresh(transform);
        if (slot->occupant.isNull())
            ++emptySlots;
    }
}

void FormationObject::update(float dt) {
    const Ref<AiEntity>& agent = getAiEntity();
    if (agent.isValid()) {
        if (moving)
            agent->setMaxSpeed(speedForMode());
        else
            agent->stopSeek();
    }
    // The agent's new transform comes first, then the slots are placed from it; the other way
    // round they would trail a frame behind.
    pullTransformFromAgent();
    pushTransformToAgent();
    if (!moving)
        pathNode.release();

    // Walking on along the chain.
    if (pathNode.isValid() && agent.isValid() && (pathNode->getPosition() - getPosition()).lengthXZ() < 6.0f &&
        pathNode->getKind() == hintKind) {
        // Within 6 units of a hint, height ignored, the march goes on to the next one. At the
        // chain's end the last node is kept. Nodes passed during an advance are remembered as the
        // way back for a retreat.
        Ref<Object> next = nextHintOf(pathNode);
        if (next.isValid()) {
            if (advancing)
                pathHistory.push_back(pathNode);
            seekNode(next);
            pathNode = next;
        }
    }

    callTimer -= dt;
    if (callTimer <= 0.0f) {
        callTimer = 8.0f + 7.0f * globalRandom.nextFloat();
        if (mode >= formationWalk && mode <= formationRun && agent.isValid() && agent->getSpeed() > 1.0f)
            officerCall("KeepMoving");
        else if (mode == formationAim)
            officerCall(globalRandom.rangeInt(0, 10) >= 5 ? "WaitForIt" : "Hold");
    }

    for (std::size_t i = 0; i < pendingOrders.size();) {
        pendingOrders[i].delay -= dt;
        if (pendingOrders[i].delay <= 0.0f) {
            queueEvent(pendingOrders[i].event);
            // The last order fills the gap, so i stays where it is and that order gets its own
            // countdown this frame. Orders due in the same frame may therefore swap places.
            pendingOrders[i] = pendingOrders.back();
            pendingOrders.pop_back();
        } else {
            ++i;
        }
    }

    if (advancing)
        advanceStep();
    requestReinforcements();
}

float FormationObject::strength() const {
    // No member slots: nothing to lose, so the unit counts as whole.
    if (slots.empty())
        return 0.0f;
    return 1.0f - static_cast<float>(emptySlots) / static_cast<float>(slots.size());
}

// Runs an advance's contact with the enemy: too many sighted, and the formation stops for a volley
// or falls back, depending on its strength; after 10 s it looks again and marches on if the number
// has dropped.
void FormationObject::advanceStep() {
    vision.update(true, false);
    const float now = static_cast<float>(getGameTime());
    // An engagement is marked by its start lying after its end: start 100 and end -1 is engaged,
    // -1 and -1 is not.
    const bool engaged = engageEnd < engageStart;
    const std::int32_t threshold = static_cast<std::int32_t>(engageThreshold);
    if (!engaged) {
        if (vision.getSeenCount() <= threshold)
            return;
        engageStart = now;
        engageEnd = -1.0f;
        // The test is strict. With a threshold of 0.5, 5 empty slots of 12 (0.58) stand and fire,
        // 6 (0.5) fall back.
        if (strength() > retreatThreshold) {
            Ref<FormationModeEvent> volley(new FormationModeEvent);
            volley->setMode("volley");
            volley->fromFormation = 1;
            postEvent(volley);
            if (moving) {
                moving = false;
                // Saved because the volley's own orders drop pathNode and change the mode before
                // the march resumes.
                resumeNode = pathNode;
                resumeMode = mode;
            }
            if (mode >= formationWalk && mode <= formationRun)
                officerCall("Halt");
            return;
        }
        // Fall back along the way we came.
        Ref<Object> node;
        // Nodes are taken from the latest back and used up. Those nearer than 75 units are passed
        // over; if none is far enough, node ends empty and the formation goes 75 units straight
        // back.
        while (!pathHistory.empty()) {
            node = pathHistory.back();
            pathHistory.pop_back();
            if (node.isNull())
                continue;
            resumeNode = node;
            if ((node->getPosition() - getPosition()).length() >= 75.0f)
                break;
            node.release();
        }
        const Vector4 target = node.isValid() ? node->getPosition() : getPosition() - transform.column(2) * 75.0f;
        setPosition(target);
        // The agent must be moved too, since update() copies its transform back and would undo the
        // retreat.
        if (getAiEntity().isValid())
            getAiEntity()->setTransform(transform);
        officerCall("Retreat");
        // min() keeps the subtraction from wrapping below zero if emptySlots exceeds the slot
        // count.
        const std::size_t remaining = slots.size() - std::min<std::size_t>(emptySlots, slots.size());
        // More than five left are asked to join again at the new place; five or fewer keep their
        // slots.
        if (remaining > 5)
            disband(true);
        // Set after disband(), which puts in a mode of its own.
        mode = formationRun;
        moving = false;
        return;
    }
    if (now - engageStart > 10.0f) {
        // Equal marks end the engagement. If too many are still in sight, the next update starts a
        // new one with its own volley or retreat.
        engageStart = -1.0f;
        engageEnd = -1.0f;
        if (vision.getSeenCount() <= threshold) {
            mode = resumeMode;
            moveAlong(resumeNode);
        }
    }
}

// Asks the reinforcements object for replacements once losses reach a limit. The cooldown counts
// updates, not seconds, so after a request the losses are next checked on the tenth update.
void FormationObject::requestReinforcements() {
    if (reinforceCooldown > 0)
        --reinforceCooldown;
    if (reinforcements.isNull() || reinforceCooldown > 0)
        return;
    std::uint32_t lost = 0;
    for (Ref<FormationSlot>& slot : slots) {
        // Gaps left on purpose are not losses. The dead may have been freed by refresh() already,
        // which is why empty slots count.
        if (slot->excluded || !isGone(slot->occupant))
            continue;
        slot->occupant.release();
        ++lost;
    }
    const std::size_t n = slots.size();
    if (lost == 0 || n == 0)
        return;
    // With 10 slots and a ratio of 0.5, 4 lost leave 0.6 and nothing happens; 5 lost leave 0.5 and
    // the request goes out.
    if (static_cast<float>(n - lost) / static_cast<float>(n) > reinforceRatio)
        return;
    for (std::uint32_t i = 0; i < lost; ++i)
        reinforcements->queueEvent(Ref<Event>(new Event));
    Ref<CharacterJoinFormationEvent> join(new CharacterJoinFormationEvent);
    join->formation = getName();
    reinforcements->queueEvent(join);
    reinforceCooldown = 10;
}

// ---- level records and saved games ----

bool FormationObject::init(FileReadStream& in) {
    // The AI object's part: the object head and the matrix, a degenerate
    // matrix repaired once as every placed object's is.
    if (!Object::init(in))
        return false;
    Matrix4 placed;
    for (float& element : placed.M) {
        if (!readValue(in, element)) {
            errorLog.write("Formation: ", in.name(), ": file ends inside the transform of ", getName(), "\n");
            return false;
        }
    }
    repairStoredPose(in, placed);
    applyTransform(placed);
    const int version = in.getVersion();
    auto shortRecord = [&in](const char* what) {
        errorLog.write("Formation: ", in.name(), ": file ends inside ", what, "\n");
        return false;
    };
    if (version > 27) {
        std::uint16_t stored = 0;
        if (!readValue(in, stored))
            return shortRecord("the row count");
        rows = std::max<int>(1, stored);
    }
    officerSlot = createFormationSlot(this);
    if (version >= 21 && !readSlot(in, *officerSlot))
        return shortRecord("the officer's slot");
    std::uint16_t count = 0;
    if (!readValue(in, count))
        return shortRecord("the slot count");
    // Each slot takes at least its matrix and a terminator.
    const int left = in.bytesLeft();
    // 65 is 16 floats of 4 bytes and one byte for the name. A count of 100 needs 6500 bytes left,
    // so too large a count is refused before slots are made.
    if (static_cast<std::size_t>(count) * 65u > static_cast<std::size_t>(left))
        return shortRecord("the slots");
    // Read into a separate list and taken over at the end, so a record that breaks off leaves the
    // present slots alone.
    std::vector<Ref<FormationSlot>> read;
    for (std::uint16_t i = 0; i < count; ++i) {
        Ref<FormationSlot> slot = createFormationSlot(this);
        if (!readSlot(in, *slot))
            return shortRecord("a slot");
        read.push_back(slot);
    }
    if (version > 50 && (!readValue(in, rowSpacing) || !readValue(in, columnSpacing)))
        return shortRecord("the spacing");
    if (version > 58 &&
        (!readValue(in, reinforceRatio) || !readStringInto(in, reinforcementsName) || !readValue(in, reinforceCooldown)))
        return shortRecord("the reinforcements");
    slots = std::move(read);
    for (Ref<FormationSlot>& slot : slots)
        slot->updateWorld(transform);
    // Replaces the stored officer offset by one worked out from the rows and slots just read; the
    // stored occupant name stays.
    placeOfficer();
    return true;
}

// Writes the fields in the order init() reads them, the newer ones without condition, as init()
// expects for versions above 58. The jitter is not written; a loaded slot draws its own.
bool FormationObject::writeLevel(FileWriteStream& out) {
    const bool ok = AiObject::writeLevel(out);
    writeValue(out, static_cast<std::uint16_t>(std::max(1, rows)));
    writeSlot(out, *officerSlot);
    writeValue(out, static_cast<std::uint16_t>(slots.size()));
    for (const Ref<FormationSlot>& slot : slots)
        writeSlot(out, *slot);
    writeValue(out, rowSpacing);
    writeValue(out, columnSpacing);
    writeValue(out, reinforceRatio);
    writeString(out, reinforcements.isValid() ? reinforcements->getName() : reinforcementsName);
    writeValue(out, reinforceCooldown);
    return ok;
}

bool FormationObject::writeState(FileWriteStream& out) {
    const bool ok = Object::writeState(out);
    writeValue(out, mode);
    writeValue(out, static_cast<std::uint8_t>(moving));
    writeValue(out, static_cast<std::uint8_t>(hasPlayer));
    writeValue(out, runSpeed);
    writeValue(out, marchSpeed);
    writeValue(out, walkSpeed);
    writeString(out, pathNode.isValid() ? pathNode->getName() : std::string());
    writeValue(out, emptySlots);
    writeValue(out, resumeMode);
    writeValue(out, static_cast<std::uint8_t>(advancing));
    writeValue(out, retreatThreshold);
    writeValue(out, engageThreshold);
    writeString(out, resumeNode.isValid() ? resumeNode->getName() : std::string());
    return ok;
}

bool FormationObject::readState(FileReadStream& in) {
    if (!Object::readState(in))
        return false;
    // Flags are stored as bytes and turned into bools after the whole state has been read, so a
    // state that ends early leaves them unchanged.
    std::uint8_t flags[3] = {};
    std::string resumeName;
    if (!readValue(in, mode) || !readValue(in, flags[0]) || !readValue(in, flags[1]) || !readValue(in, runSpeed) ||
        !readValue(in, marchSpeed) || !readValue(in, walkSpeed) || !readStringInto(in, pathNodeName) ||
        !readValue(in, emptySlots) || !readValue(in, resumeMode) || !readValue(in, flags[2]) ||
        !readValue(in, retreatThreshold) || !readValue(in, engageThreshold) || !readStringInto(in, resumeName)) {
        errorLog.write("Formation: ", in.name(), ": the state of \"", getName(), "\" ends early\n");
        return false;
    }
    moving = flags[0] != 0;
    hasPlayer = flags[1] != 0;
    advancing = flags[2] != 0;
    resumeNode = findNamed(resumeName);
    return true;
}

// The fastest member sets the pace: a run speed of 30 joining 25 raises it to 30. A leaving member
// does not lower it.
void FormationObject::keepPaceWith(const Character& member) {
    walkSpeed = std::max(walkSpeed, member.description.walkSpeed);
    marchSpeed = std::max(marchSpeed, member.description.jogSpeed);
    runSpeed = std::max(runSpeed, member.description.runSpeed);
}

void FormationObject::resolveReferences() {
    if (!pathNodeName.empty()) {
        pathNode = findNamed(pathNodeName);
        pathNodeName.clear();
        if (pathNode.isValid()) {
            moving = true;
            seekNode(pathNode);
        }
    }
    for (Ref<FormationSlot>& slot : slots)
        slot->resolveOccupant();
    if (officerSlot.isValid())
        officerSlot->resolveOccupant();
    // Members placed in the level set the pace as members who join do.
    for (const Ref<FormationSlot>& slot : slots) {
        // Occupants placed through setOccupant() bypass addMember(), where the pace is otherwise
        // set.
        const Character* member = characterOf(slot->occupant);
        if (member && slot->occupant->getKind() != playerObjectKind)
            keepPaceWith(*member);
    }
    if (!reinforcementsName.empty()) {
        reinforcements = findNamed(reinforcementsName);
        reinforcementsName.clear();
    }
}

void FormationObject::onAddedToLevel() {
    AiObject::onAddedToLevel();
    colour = Vector4(1.0f, 0.2f, 1.0f, 1.0f);
    for (Ref<FormationSlot>& slot : slots) {
        // Setting the same occupant again renews its link to the formation and restarts its
        // formation action if that is current.
        if (slot->occupant.isValid())
            slot->setOccupant(slot->occupant);
    }
}

} // namespace zv
