// The player's input actions, their bindings, the prompt key texts and the
// per-frame input step.
#include <cmath>
#include <cwctype>

#include "character/Player.h"
#include "core/InputTranslator.h"
#include "core/KeyNames.h"
#include "core/PadOption.h"
#include "core/Translation.h"
#include "states/GameState.h"
#include "world/TriggerObject.h"
#include "weapon/DNGrSniper.h"
#include "world/World.h"

namespace zv {

// The third field picks the class in fillActionMap: true gives a FilteredAction, false a plain
// Action. The names are lookup keys for padLayout and for the starred words in prompt texts, so a
// renamed row must be renamed there too.
const std::array<PlayerActionRow, playerActionCount> playerActionRows = {{
    {actSprint, "sprint", false},
    {actWalk, "walk", false},
    {actForward, "forward", false},
    {actBack, "back", false},
    {actLeft, "left", false},
    {actRight, "right", false},
    {actJump, "jump", false},
    {actDuck, "duck", false},
    {actFire, "fire", false},
    {actReload, "reload", false},
    {actInteract, "interact", false},
    {actAim, "aim", false},
    {actFly, "fly", false},
    {actHorzView, "horzView", true},
    {actVertView, "vertView", true},
    {actMelee, "melee", false},
    {actBayonet, "bayonet", false},
    {actAdvance, "advance", false},
    {actRegroup, "regroup", false},
    {actLeanLeft, "leanLeft", false},
    {actLeanRight, "leanRight", false},
    {actChooseChasers, "chooseChasers", false},
    {actSwitchWeapon, "switchWeapon", false},
    {actDropWeapon, "dropWeapon", false},
    {actNextWeaponMode, "nextWeaponMode", false},
    {actNextGrenade, "nextGrenade", false},
    {actUseHealth, "useHealth", false},
    {actFireGrenade, "fireGrenade", false},
    {actFireMarble, "fireMarble", false},
    {actViewMap, "viewMap", false},
    {actViewObjectives, "viewObjectives", false},
    {actMenu, "menu", false},
    {actMove, "move", true},
    {actStrafe, "strafe", true},
    {actHorzTurn, "horzTurn", true},
    {actVertTurn, "vertTurn", true},
    {actSprintFire, "sprintFire", true},
}};

// Pad element numbers: button j is 10 + j, axis j is 30 + j, the hat's up
// and down are 39 and 40.
const std::array<PadBinding, 16> padLayout = {{
    {30, "strafe"},
    {31, "move"},
    {34, "horzTurn"},
    {33, "vertTurn"},
    {32, "sprintFire"},
    {10, "jump"},
    {15, "melee"},
    {12, "reload"},
    {13, "interact"},
    {14, "aim"},
    {11, "fireGrenade"},
    {16, "viewMap"},
    {17, "menu"},
    {18, "duck"},
    {39, "switchWeapon"},
    {40, "chooseChasers"},
}};

namespace {

// The player's own map and the prompt map are both filled here, so ids and names agree between
// them. The resize comes first because setAction places each row by its id.
void fillActionMap(ActionMap& map) {
    map.resize(playerActionCount);
    for (const PlayerActionRow& row : playerActionRows) {
        Ref<Action> action(row.filtered ? static_cast<Action*>(new FilteredAction(row.id)) : new Action(row.id));
        map.setAction(row.id, row.name, action);
    }
}

// The map the prompts take pad buttons from; read once per process.
ActionMap& padPromptMap() {
    // The map is built on the first call and never deleted, so the returned reference stays good
    // until the process ends. A later change to the pad file does not reach the prompts.
    static ActionMap* map = [] {
        auto* m = new ActionMap;
        fillActionMap(*m);
        m->readBindings(Player::padControlsPath, true);
        return m;
    }();
    return *map;
}

// Used in mid-step to let one input override another: later steps read the same Action objects, so
// where this is called in processInput matters.
void clearAction(Action* a) {
    if (!a)
        return;
    a->clearEdges();
    a->setValue(0.0f);
}

// This and the next three helpers accept null, so an action that was not found reads as not held,
// not pressed, not released and 0.
bool isHeld(const Action* a) {
    return a && a->isActive();
}

bool wasHit(const Action* a) {
    return a && a->wasPressed();
}

bool wasLet(const Action* a) {
    return a && a->wasReleased();
}

float valueOf(const Action* a) {
    return a ? a->getValue() : 0.0f;
}

// A body-frame vector in world axes: the orientation's rows are the side, up
// and backward axes.
Vector4 toWorld(const Matrix4& o, const Vector4& v) {
    // With w at 0 the result is a pure direction. Example: body forward (0, 0, -1) gives (-M[8],
    // -M[9], -M[10]), the reverse of the backward row.
    return {o.M[0] * v.x + o.M[4] * v.y + o.M[8] * v.z, o.M[1] * v.x + o.M[5] * v.y + o.M[9] * v.z,
            o.M[2] * v.x + o.M[6] * v.y + o.M[10] * v.z, 0.0f};
}

} // namespace

void Player::registerActions() {
    fillActionMap(actions);
}

bool Player::isGamepadEnabled() {
    return zv::isGamepadEnabled();
}

// The flag goes on before the mapping because mapPadButtons() may turn it off again when it finds
// no pad; callers should read isGamepadEnabled() afterwards. Switching off unbinds nothing here.
void Player::setGamepadEnabled(bool on) {
    zv::setGamepadEnabled(on);
    if (on)
        if (Player* player = current())
            player->mapPadButtons();
}

void Player::mapPadButtons() {
    InputTranslator* translator = getInputTranslator();
    const int pad = translator ? translator->findJoystick("xbox 360") : -1;
    // Pad slots 0 to 3 are accepted. Without one the flag is dropped, which also sends the prompts
    // back to keyboard names.
    if (pad < 0 || pad > 3) {
        zv::setGamepadEnabled(false);
        return;
    }
    // A layout name with no matching action is skipped. Example: on pad 0, row {10, "jump"} binds
    // padInputCode(10, 0) to the id of "jump".
    for (const PadBinding& b : padLayout)
        if (Ref<Action> a = actions.findByName(b.action); a.isValid())
            actions.bindCode(padInputCode(b.element, pad), a->getId());
}

void Player::reloadBindings(const std::string& path) {
    // The pad layout goes on after the file has been read, so its codes are the last ones bound.
    actions.readBindings(path, false);
    if (isGamepadEnabled())
        mapPadButtons();
}

// Replaces the starred part of a text with the key bound to that action. Example: with reload on
// R, "Press *reload* now" becomes "Press (R) now". A text without a star comes back unchanged.
std::u16string Player::getActionBindingText(const std::u16string& text) const {
    std::u16string out = text;
    const std::size_t first = out.find(u'*');
    const std::size_t last = out.rfind(u'*');
    if (first == std::u16string::npos || last == std::u16string::npos)
        return out;
    // A single star has no name in it and stands for "interact".
    std::string name = "interact";
    if (first != last) {
        // The name ends at the second star, while the replacement below runs to the last one, so a
        // text should hold one prompt only.
        const std::size_t next = out.find(u'*', first + 1);
        name = narrow(out.substr(first + 1, next - first - 1));
    }

    const bool pad = isGamepadEnabled();
    Ref<Action> action;
    if (pad)
        action = padPromptMap().findByName(name);
    // Reached with the keyboard in use, and also when the pad map does not know the name.
    if (action.isNull())
        action = actions.findByName(name);

    std::u16string key;
    if (action.isValid()) {
        if (pad) {
            // In padLayout "fire" has no row of its own; it is driven through the sprintFire axis,
            // so its label comes from the message table.
            if (name == "fire")
                key = getTranslation(messageTable, "keybindings_xbox_RT");
            else if (name == "aim")
                key = getTranslation(messageTable, "keybindings_xbox_LT");
            else
                key = xboxButtonName(action->getInputCode());
        } else {
            key = keyCodeDisplayText(action->getInputCode());
        }
    } else {
        // An unknown name is shown as it is, so a misspelt "relod" appears on screen as (RELOD).
        key.assign(name.begin(), name.end());
    }
    for (char16_t& c : key)
        c = static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
    // A text with its own bracket anywhere keeps its layout: "Press (*jump*)" does not get a
    // second pair.
    if (text.find(u'(') == std::u16string::npos)
        key = u"(" + key + u")";
    // The length counts both stars; for a single star it is 1.
    out.replace(first, last - first + 1, key);
    return out;
}

void Player::showSubtitle(const std::u16string& text, int unused) {
    (void)unused;
    // The key name is put in now, so rebinding later does not alter a subtitle already handed to
    // the HUD.
    hud.addSubtitle(getActionBindingText(text));
}

bool Player::canAct() const {
    return getHealth() > 0.0f && !missionFailed && !levelFinished;
}

// Merges a wish of length up to 1 into the velocity. Longer wishes are scaled down so that
// diagonals are no faster: at moveSpeed 4, (1, 0, -1) gives about 2.83 on each axis, while a
// half-pushed stick (0.5, 0, 0) gives 2.
void Player::requestMove(const Vector4& request) {
    Vector4 v = request;
    // On foot the vertical part is dropped, so a tilted orientation cannot lift the player or push
    // him down.
    if (!isFreeFlight())
        v.y = 0.0f;
    const float n = std::max(1.0f, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    const Vector4 r = v * (moveSpeed / n);
    // An axis is replaced only by a larger magnitude, so input never slows existing motion:
    // velocity.x 5 stays 5 against a request of -3.
    if (std::fabs(r.x) > std::fabs(velocity.x))
        velocity.x = r.x;
    if (std::fabs(r.y) > std::fabs(velocity.y))
        velocity.y = r.y;
    if (std::fabs(r.z) > std::fabs(velocity.z))
        velocity.z = r.z;
}

// Runs one input step. The actions are refreshed first, then the blocks run in a fixed order,
// since earlier ones clear actions or set state (mapRequested, speedMode, grenadeThrowState) that
// later ones test.
void Player::processInput(float dt) {
    bindPlayerVariables();
    const bool act = canAct();
    // A cutscene without a target still lets the player look around.
    const bool viewLocked = cutsceneActive && cutsceneTarget.isValid();

    Action* a[playerActionCount];
    // Borrowed pointers indexed by action id; the action map must not be refilled while the step
    // runs.
    for (int id = 0; id < playerActionCount; ++id)
        a[id] = findAction(id);
    // The view filters need this frame's time before actions.update() runs.
    if (auto* f = dynamic_cast<FilteredAction*>(a[actHorzView]))
        f->setDeltaTime(dt);
    if (auto* f = dynamic_cast<FilteredAction*>(a[actVertView]))
        f->setDeltaTime(dt);
    actions.update();
    tuneGamepad();

    // One trigger axis: pulled one way it sprints, the other way it fires.
    if (isHeld(a[actSprintFire])) {
        // The sign picks the action and the size is lost: 0.3 sets sprint to 1, -0.3 sets fire to
        // 1. This comes before every reader of the two actions.
        Action* target = valueOf(a[actSprintFire]) >= 0.0f ? a[actSprint] : a[actFire];
        if (target) {
            target->clearEdges();
            target->setValue(1.0f);
        }
    } else if (wasLet(a[actSprintFire])) {
        // Both are cleared because the axis may have crossed from one side to the other while
        // held.
        clearAction(a[actFire]);
        clearAction(a[actSprint]);
    }

    // Handles keep the weapons alive through the step.
    const Ref<Weapon> held = mainWeapons.getActiveWeapon();
    const Ref<Weapon> grenade = secondWeapons.getActiveWeapon();
    const Ref<Weapon> third = thirdWeapons.getActiveWeapon();
    Weapon* weapon = held.get();
    const std::int32_t type = weapon ? weapon->getType() : 0;
    // Like weapon and type, this is a snapshot. After leaveMount(), a switch or a drop it still
    // describes the start of the step, so a player who has just left a gun counts as mounted until
    // the next one.
    const bool mounted = mainWeapons.isActiveWeaponMounted();

    // Movement in the body frame: x right, y up, z backwards.
    float amount = 0.0f;
    moveApplied = true;
    if (act && !cutsceneActive) {
        Vector4 v;
        v.z += valueOf(a[actMove]);
        v.x += valueOf(a[actStrafe]);
        // The stick's deflection, capped at 1, later scales the view bob: (0.3, 0.4) gives 0.5.
        // Any movement key raises it to 1.
        amount = std::min(1.0f, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
        if (isHeld(a[actForward])) {
            v.z -= 1.0f;
            amount = 1.0f;
        }
        if (isHeld(a[actBack])) {
            // Pulling back leaves a mounted gun, except the sniper rifle, where "back" zooms out
            // further down.
            if (mounted && type != weaponSniperRifle) {
                leaveMount();
                if (type == weaponZeppelinMaxim)
                    clearAction(a[actBack]);
            }
            // That gun never walks backwards.
            if (type != weaponZeppelinMaxim) {
                v.z += 1.0f;
                amount = 1.0f;
            }
        }
        if (isHeld(a[actLeft])) {
            v.x -= 1.0f;
            amount = 1.0f;
        }
        // Left and right together cancel in v, but amount stays 1 and both count as movement for
        // the bob.
        if (isHeld(a[actRight])) {
            v.x += 1.0f;
            amount = 1.0f;
        }
        if (isFreeFlight()) {
            if (isHeld(a[actJump])) {
                v.y += 1.0f;
                amount = 1.0f;
            }
            if (isHeld(a[actDuck])) {
                v.y -= 1.0f;
                amount = 1.0f;
            }
        }
        if (isAgentActive() && !mounted) {
            if (isOnGround() || isFreeFlight()) {
                requestMove(toWorld(orientation, v));
            } else {
                // Weak air control, whatever the stick's deflection.
                requestMove(toWorld(orientation, v.normalized() * 0.2f));
            }
        } else {
            moveApplied = false;
        }
        // The movement above was still requested in the old mode; the speed choice at the end
        // already uses the new one.
        if (wasHit(a[actFly])) {
            if (mountedObject.isValid())
                leaveMount();
            setFreeFlight(!isFreeFlight());
        }
    }

    // Heal.
    if (getHealth() > 0.0f && wasHit(a[actUseHealth]) && mainWeapons.useHealthKit()) {
        setHealth(description.maxHealth);
        exhaustion = 0.0f;
        playVoice("Heal", false, false, 0.0f, false);
    }

    // Map.
    mapRequested = false;
    const bool busy = weapon && (weapon->isReloading() || weapon->isJammed());
    if (!busy && !mounted && grenadeThrowState == 0) {
        if (wasHit(a[actViewMap])) {
            stopAiming();
            mapRequested = true;
        }
        if (isHeld(a[actViewMap]))
            mapRequested = true;
        if (mapRequested) {
            // Opening takes several steps: mapRequested feeds lowerWeapons below, and the map
            // appears once the weapon reports fully lowered.
            if (!weapon || weapon->isFullyLowered()) {
                objectiveHintTimer = 0.0f;
                if (!hud.isMapShown())
                    hud.showMap();
                if (wasHit(a[actAim]))
                    hud.toggleMap();
            }
        } else {
            hud.hideMap();
        }
    } else {
        hud.hideMap();
    }

    // Crouch and stand.
    if (!inFormation && !viewLocked && act) {
        const float h = bodySize.y;
        const float d = playerSettings.duck;
        // Standing up follows the release of duck, or an earlier attempt that was blocked.
        const bool standRequest = !mounted && (standPending || wasLet(a[actDuck]));
        if (woundedInBattle)
            setControllerExtents(Vector3(bodySize.x * 0.5f, bodySize.y * 0.5f * woundedEyeFactor, bodySize.z * 0.5f));
        // footsteps.quiet doubles as the crouched flag; without this test a second press would
        // lower the player again.
        if (wasHit(a[actDuck]) && !woundedInBattle && !footsteps.quiet) {
            footsteps.quiet = true;
            standPending = false;
            // Extents are half sizes. With h 1.8 and d 0.6 the half height falls from 0.9 to 0.54
            // and the centre drops by 0.36, the same difference, so the feet stay on the floor.
            setControllerExtents(Vector3(bodySize.x * 0.5f, h * 0.5f * d, bodySize.z * 0.5f));
            Vector4 p = getPosition();
            p.y -= (1.0f - d) * h * 0.5f;
            setPosition(p);
            eyeDrop = -(1.0f - d) * h * 0.5f;
        }
        if (standRequest && !woundedInBattle) {
            const float s = (1.0f - d) * h * 0.5f;
            bool blocked = false;
            if (NxBoxController* c = getController()) {
                std::uint32_t up = 0, down = 0;
                c->move(NxVec3(0.0f, s, 0.0f), 10, 0.05f, up, 1.0f);
                c->move(NxVec3(0.0f, -s, 0.0f), 10, 0.05f, down, 1.0f);
                blocked = (up & NXCC_COLLISION_UP) != 0;
            }
            // standPending makes every later step try again without another key press, and keeps
            // the walking speed meanwhile.
            if (blocked) {
                footsteps.quiet = true;
                standPending = true;
            } else {
                Vector4 p = getPosition();
                p.y += s;
                setPosition(p);
                eyeDrop = s;
                standPending = false;
                footsteps.quiet = false;
                setControllerExtents(Vector3(bodySize.x * 0.5f, h * 0.5f, bodySize.z * 0.5f));
            }
        }
    }

    // Speed mode and head bob.
    speedMode = 1;
    const bool anyMove = isHeld(a[actForward]) || isHeld(a[actBack]) || isHeld(a[actLeft]) ||
                         isHeld(a[actRight]) || isHeld(a[actMove]) || isHeld(a[actStrafe]);
    if (act || cutsceneActive) {
        float speedFactorNow = (viewLocked || !moveApplied) ? 0.0f : 1.0f;
        if (inFormation)
            speedFactorNow = 0.0f;
        if (standPending || isHeld(a[actDuck])) {
            speedMode = 0;
        } else if (isSprinting()) {
            if (anyMove) {
                speedMode = 2;
                viewSway.bobIntensity = speedFactorNow * amount;
                // Sprinting cancels aiming, so the aim block below sees the button as up.
                clearAction(a[actAim]);
            } else {
                speedMode = 0;
            }
        } else if (isHeld(a[actWalk])) {
            speedMode = 0;
        } else if (anyMove) {
            // Example: a half-pushed stick gives a bob of 0.15, or 0.05 while aiming.
            viewSway.bobIntensity = speedFactorNow * amount * (isHeld(a[actAim]) ? 0.1f : 0.3f);
        }
    }

    // The map and the grenade throw wait for the lowered weapon. This is set before
    // processFireInput(), so a throw begun there lowers the weapons from the next step on.
    lowerWeapons = grenadeThrowState != 0 || mapRequested || interactLatch;

    // Reload.
    if (wasHit(a[actReload]) && grenadeThrowState == 0 && act) {
        if (!mounted && weapon) {
            weapon->reload();
            // Flag 4 arms the quick reload hint and flag 5 means it is on screen. It is taken down
            // once the weapon is no longer reloading.
            if (hintFlags[4]) {
                tutorialTimer = 30.0f;
                hintFlags[4] = false;
                hintFlags[5] = true;
                hud.setMessage(getActionBindingText(getTranslation(messageTable, "game_player_hud_press") +
                                                    u" *reload* " +
                                                    getTranslation(messageTable, "game_player_quickreload")));
            }
        }
        hud.showAmmo();
    }
    if (hintFlags[5] && weapon && !weapon->isReloading()) {
        hintFlags[4] = hintFlags[5] = false;
        clearTutorialPrompt();
    }

    // Must run before the blocks below: a throw started here already bars melee, switching,
    // dropping and interaction in this step.
    processFireInput();

    // Melee.
    if (act && !mounted && grenadeThrowState == 0 && weapon) {
        if (wasHit(a[actBayonet]))
            weapon->meleeCharge();
        else if (wasHit(a[actMelee]))
            weapon->melee();
    }

    // Lean, and the forward lean over a hand bomb or on a platform.
    if (!mounted) {
        const float s = playerSettings.leanSpeed * dt;
        // Moves a value to zero without passing it: with s 0.1, -0.3 becomes -0.2 and 0.05 becomes
        // 0.
        const auto towardsZero = [s](float x) { return std::copysign(std::max(0.0f, std::fabs(x) - s), x); };
        if (isHeld(a[actLeanLeft]) && !cutsceneActive)
            lean = std::max(lean - s, -1.0f);
        else if (isHeld(a[actLeanRight]) && !cutsceneActive)
            lean = std::min(lean + s, 1.0f);
        else
            lean = towardsZero(lean);
        if (type == weaponHandBomb && isHeld(a[actAim]))
            forwardLean = std::min(forwardLean + s, 1.0f);
        else
            forwardLean = towardsZero(forwardLean);
        // On a platform a sideways lean also leans forward: lean -0.4 gives a forward lean of at
        // least 0.4.
        if (getCurrentPlatform().isValid())
            forwardLean = std::max(forwardLean, std::fabs(lean));
    }

    // Jump.
    if (!isFreeFlight() && !mounted && wasHit(a[actJump])) {
        float speed = description.jumpSpeed;
        // Empty-handed and little exhausted, the player takes off 10% faster: 5 becomes 5.5.
        if (!weapon && exhaustion <= 25.0f)
            speed *= 1.1f;
        jump(speed);
    }

    // Weapon switch and the marbles.
    if (wasHit(a[actSwitchWeapon]) && !isHeld(a[actViewMap]) && grenadeThrowState == 0 && act && !cutsceneActive) {
        if (mounted) {
            if (type != weaponSniperRifle)
                leaveMount();
        } else {
            mainWeapons.switchWeapon();
            // Resets the view so that an aiming zoom does not carry over to the next weapon.
            targetFieldOfView = playerSettings.fov;
        }
        hud.onWeaponChanged();
    }
    if (wasHit(a[actChooseChasers]) && act && grenadeThrowState == 0 && !cutsceneActive) {
        // The pointer needs no test, since wasHit() is false for null. Codes 4 and 5 select the
        // marbles outright; any other input toggles between them and a weapon.
        const int code = a[actChooseChasers]->getInputCode();
        if (code == 4 || code == 5)
            mainWeapons.selectMarbles();
        else if (mainWeapons.isMarblesSelected())
            mainWeapons.switchWeapon();
        else
            mainWeapons.selectMarbles();
        hud.onWeaponChanged();
    }

    // Drop.
    if (wasHit(a[actDropWeapon]) && act && !cutsceneActive && grenadeThrowState == 0) {
        if (mounted) {
            leaveMount();
        } else if (weapon && type != weaponStunMarbles && weapon->droppable) {
            mainWeapons.dropActiveWeapon(true);
            targetFieldOfView = playerSettings.fov;
        }
        hud.onWeaponChanged();
    }

    // Interaction.
    if (!act || cutsceneActive || grenadeThrowState != 0 || mapRequested) {
        // A use in progress is cancelled once when the player loses control; the cleared action
        // then keeps the press test below from starting a new one.
        if (interactLatch) {
            interactLatch = false;
            cancelTargetUse(interactTarget);
        }
        clearAction(a[actInteract]);
    }
    if (wasHit(a[actInteract])) {
        interact();
    } else if (wasLet(a[actInteract]) && interactTarget.isValid() && interactLatch) {
        cancelTargetUse(interactTarget);
        interactLatch = false;
    }
    pickUpStep();

    // Aim.
    if (!viewLocked) {
        // Flag 0 starts aiming once without the button, even where the other conditions fail.
        if (hintFlags[0] ||
            (act && weapon && !hud.isMapShown() && speedMode != 2 && isHeld(a[actAim]))) {
            startAiming();
            hintFlags[0] = false;
        }
        if (!mounted && (wasLet(a[actAim]) || wasHit(a[actSwitchWeapon])))
            stopAiming();
    }

    // The DNGr sniper: "aim" drops the old target and picks one under the
    // crosshair while held; "forward" and "back" step the zoom.
    if (act && weapon && weapon->getType() == weaponSniperRifle) {
        // The type test makes the cast valid, and the handle taken at the top keeps the object
        // alive even if it was dropped in this step.
        auto* sniper = static_cast<DNGrSniper*>(weapon);
        if (wasHit(a[actAim])) {
            hud.showAmmo();
            sniper->clearTarget();
        }
        if (isHeld(a[actAim]))
            sniper->selectTarget();
        if (wasHit(a[actBack]))
            sniper->zoomOut();
        if (wasHit(a[actForward]))
            sniper->zoomIn();
    }

    // Look: mouse axes are per-frame deltas, pad axes are rates.
    if (act && !viewLocked &&
        (isHeld(a[actHorzView]) || isHeld(a[actVertView]) || isHeld(a[actHorzTurn]) || isHeld(a[actVertTurn]))) {
        // Turning slows with zoom: at a field of view of 30 against a setting of 60, k is 0.125
        // instead of 0.25.
        const float k = 0.25f * fieldOfView / playerSettings.fov;
        const float g = actions.getLookSpeed() * playerSettings.padLookScale;
        const float yaw = -valueOf(a[actHorzView]) * k * playerSettings.mouseLookScale -
                          valueOf(a[actHorzTurn]) * dt * k * g;
        const float pitch = -valueOf(a[actVertView]) * k * playerSettings.mouseLookScale -
                            valueOf(a[actVertTurn]) * dt * k * g;
        turnView(pitch, yaw);
    }

    // Speed.
    const int mode = isFreeFlight() ? 3 : speedMode;
    float m = 1.0f;
    if (isInWater()) {
        // Wading slows by depth: immersion up to 0.2 gives 0.85, 0.5 gives 0.625 and full
        // immersion 0.25.
        const float w = std::clamp(immersion, 0.2f, 1.0f);
        m = 0.25f + 0.75f * (1.0f - w);
    }
    if (slowed)
        m *= 0.2f;
    const float f = speedFactor;
    // Movement was requested earlier in the step, so this speed serves the next one. Flying leaves
    // out m, so water and slowed do not affect it.
    switch (mode) {
    case 0: setMoveSpeed(description.walkSpeed * m * f); break;
    case 2: setMoveSpeed(description.sprintSpeed * m * f); break;
    case 3: setMoveSpeed(std::max(description.runSpeed, description.sprintSpeed) * f * 3.0f); break;
    default: setMoveSpeed(description.runSpeed * m * f); break;
    }

    if (wasHit(a[actMenu])) {
        menuRequested = true;
        a[actMenu]->setValue(0.0f);
    }
}

// Turns the fire actions into trigger calls. grenadeThrowState is 0 when idle, 1 while waiting for
// the main weapon to go down and 2 once the grenade's trigger is pulled.
void Player::processFireInput() {
    const bool alive = getHealth() > 0.0f && !missionFailed && !levelFinished;
    Weapon* w1 = mainWeapons.activeWeapon();
    Weapon* w2 = secondWeapons.activeWeapon();
    Weapon* w3 = thirdWeapons.activeWeapon();
    Action* fire = findAction(actFire);
    Action* fireGrenade = findAction(actFireGrenade);
    const bool mounted = mainWeapons.isActiveWeaponMounted();
    if (!cutsceneActive) {
        // Fully under water no new shot starts, but releases are still passed on.
        const bool request = wasHit(fire) && immersion < 1.0f;
        if (alive) {
            if (request && w1)
                w1->pullTrigger();
            if (request || (w1 && w1->isFiring()))
                hud.showAmmo();
            if (request && hintFlags[2] && w1 && w1->getType() == weaponStunMarbles) {
                tutorialTimer = 30.0f;
                hintFlags[2] = false;
                hintFlags[3] = true;
                hud.setMessage(getActionBindingText(getTranslation(messageTable, "game_player_hud_press") +
                                                    u" *aim* " +
                                                    getTranslation(messageTable, "game_player_chaser_retrieve")));
            }
        }
        // Not tied to alive, so a trigger held at the moment of death is still let go.
        if (wasLet(fire) && w1)
            w1->letGoTrigger();
        if (alive && !mounted) {
            if (w2 && w2->loadedRounds > 0) {
                if (wasHit(fireGrenade) && immersion < 1.0f && !(w1 && w1->isReloading()) &&
                    !isHeld(findAction(actViewMap)) && !isHeld(findAction(actSprint)))
                    grenadeThrowState = 1;
                // Tested straight after state 1 is set, so with empty hands the throw goes from 0
                // to 2 in one step.
                if (grenadeThrowState == 1 && (!w1 || w1->isFullyLowered())) {
                    w2->pullTrigger();
                    grenadeThrowState = 2;
                }
            }
            // Reaching for the map breaks off a throw in either state.
            if (grenadeThrowState != 0 && isHeld(findAction(actViewMap))) {
                if (w2)
                    w2->letGoTrigger();
                grenadeThrowState = 0;
            }
            if (w3) {
                if (wasHit(findAction(actFireMarble)) && immersion < 1.0f)
                    w3->pullTrigger();
                if (wasLet(findAction(actFireMarble)))
                    w3->letGoTrigger();
            }
        } else {
            if (w2)
                w2->letGoTrigger();
            if (w3)
                w3->letGoTrigger();
            grenadeThrowState = 0;
        }
    } else {
        if (w1)
            w1->letGoTrigger();
        grenadeThrowState = 0;
        if (w2)
            w2->letGoTrigger();
    }
    // This also runs in the step that pulled the trigger, so isFiring() has to be true right after
    // pullTrigger(), or the throw state ends at once.
    if (grenadeThrowState == 2 && (!w2 || !w2->isFiring()))
        grenadeThrowState = 0;
}

} // namespace zv
