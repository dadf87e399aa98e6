/*
 * Runs the shared start-up work and the per-frame step behind the menu-like screens. Two
 * file-level flags make load and init do their work once per process, whichever screen calls
 * first. In update, data flows from the input translator through the console and the action maps
 * to the widgets, so the maps must be filled by load before the first update. The navigation turns
 * key and axis actions into widget moves, and one countdown paces them all.
 */
#include "states/BaseState.h"

#include <algorithm>
#include <utility>

#include "character/Player.h"
#include "core/Action.h"
#include "core/Console.h"
#include "core/ConsoleVariable.h"
#include "core/InputScript.h"
#include "core/InputTranslator.h"
#include "core/LogChannel.h"
#include "states/EngineConsole.h"
#include "states/GameConsole.h"
#include "states/GameState.h"
#include "gui/Gui.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "world/World.h"

namespace zv {

float guiRepeatCountdown = 0.0f;

namespace {

bool loadStepPending = true;
bool pixelFormatPending = true;

// Ids of the play actions the shared step creates; 19 and 20 stay empty.
constexpr int gameActionCount = 21;
// One more than the highest menu id, guiLeftMouse at 8. resetGuiActions walks the ids up to this
// bound, so a new id needs it raised.
constexpr int guiActionCount = 9;

void createGameActions() {
    // The map gets its full size first because the table below fills it by id, not in sequence:
    // "explosion" goes to 7 before "freezeFrustum" goes to 2.
    gameActionMap.resize(gameActionCount);
    static const struct {
        const char* name;
        int id;
    } actions[] = {{"console", 0},     {"exit", 1},        {"explosion", 7},     {"badGuy", 8},
                   {"saveCameras", 4}, {"loadCameras", 5}, {"freezeFrustum", 2}, {"changeCamera", 3},
                   {"cameraInput", 6}, {"continue", 9},    {"battle", 10},       {"pickGuy", 11},
                   {"slowTime", 18},   {"speedTime", 17},  {"formation", 12},    {"placeObject", 13},
                   {"quickLoad", 15},  {"quickSave", 14},  {"screenshot", 16}};
    for (const auto& a : actions)
        gameActionMap.addAction(a.id, a.name);
}

void createGuiActions() {
    guiActionMap.resize(guiActionCount);
    guiActionMap.addAction(guiLeft, "gui_left");
    guiActionMap.addAction(guiRight, "gui_right");
    guiActionMap.addAction(guiUp, "gui_up");
    guiActionMap.addAction(guiDown, "gui_down");
    guiActionMap.addAction(guiActivate, "gui_activate");
    guiActionMap.addAction(guiCancel, "gui_cancel");
    guiActionMap.addAction(guiLeftMouse, "gui_leftMouse");
    // The two axes are filtered actions with a threshold of 0.5, so the navigation can ask them
    // for presses and held state like a key, and read their sign for the direction.
    Ref<FilteredAction> upDown(new FilteredAction(guiUpDown));
    upDown->setThreshold(0.5f);
    guiActionMap.setAction(guiUpDown, "gui_updown", upDown);
    Ref<FilteredAction> leftRight(new FilteredAction(guiLeftRight));
    leftRight->setThreshold(0.5f);
    guiActionMap.setAction(guiLeftRight, "gui_leftright", leftRight);
}

// The menu action with that id; the maps hold it for the whole process.
Action* guiAction(int id) {
    return guiActionMap.action(id).get();
}
bool isActive(const Action* a) {
    // A null action counts as idle here and in the two helpers below, which lets callers skip
    // their own null check before asking.
    return a && a->isActive();
}
bool wasPressed(const Action* a) {
    return a && a->wasPressed();
}
bool wasReleased(const Action* a) {
    return a && a->wasReleased();
}

} // namespace

void BaseState::load() {
    if (!loadStepPending)
        return;
    // Cleared before the work starts, so a load reached again from inside one of these steps
    // returns at once.
    loadStepPending = false;

    openLogFiles();
    // The console registers its own functions when it is made; the engine's,
    // the game's and the middleware example's sets join it here, in that
    // order, so the game's "exit" and "quit" replace the engine's.
    EngineConsole::registerFunctions(Console::instance());
    GameConsole::registerFunctions(Console::instance());
    ApexConsole::registerFunctions(Console::instance());

    // The named actions exist before the binding files are read into their maps.
    createGameActions();
    createGuiActions();

    loadGuiBindings("base/interface/guiControls.cfg");
    // The controls file is read twice: here by the player into its own map, then into the play
    // action map. Both readers are virtual, so a derived screen may replace either.
    readControls("base/interface/controls.cfg");
    loadGameBindings("base/interface/controls.cfg");
}

void BaseState::init() {
    if (!pixelFormatPending)
        return;
    pixelFormatPending = false;

    // A glGetIntegerv call that fails leaves its variable untouched, so an unanswered query is
    // logged as 0 and not as a random number.
    GLint red = 0, green = 0, blue = 0, alpha = 0, stencil = 0, depth = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    debugLog.write("pixel format:\t", red, ",", green, ",", blue, ",", alpha, "\n");
    debugLog.write("depth bits:\t", depth, "\n");
    debugLog.write("stencil bits:\t", stencil, "\n");

    const AppSettings& settings = getAppSettings();
    // This sits behind the same flag as the log, so later screens do not set the viewport size
    // again through init.
    setViewportSize(settings.width, settings.height);
}

void BaseState::enter() {
    Console::instance().clearQueue();
}

void BaseState::leave() {
    gui::setFocus(nullptr, true);
}

void BaseState::update(double dt) {
    InputTranslator* input = getInputTranslator();
    if (input)
        input->pump();
    // A scripted run's input joins the frame's events before anything reads
    // them, as in a level.
    if (InputScript* script = activeInputScript(); script && input && playsInputScript())
        script->feed(*input, std::min(dt, longestWorldStep));

    Console& console = Console::instance();
    console.update();

    // The play map is refreshed even while the console is open, because the action that closes the
    // console lives in it.
    gameActionMap.update();
    Ref<Action> consoleAction = gameActionMap.action(0);
    if (consoleAction.isValid() && consoleAction->wasPressed())
        console.setOpen(!console.isOpen());

    // While the console is open the menu actions keep their last state, so
    // typing never moves the menu.
    if (!console.isOpen() && guiInput)
        guiActionMap.update();

    std::pair<int, int> mouse = input ? input->mousePosition() : std::pair<int, int>{0, 0};
    if (!guiInput && gui::isMouseDown())
        gui::mouseUp(static_cast<float>(mouse.first), static_cast<float>(mouse.second));

    if (guiInput)
        updateGuiNavigation(static_cast<float>(dt));

    // Window pixels to units of the window height.
    const AppSettings& settings = getAppSettings();
    // Both coordinates are divided by the height, since the width cancels out of x. In a 1920 by
    // 1080 window the pixel (960, 540) becomes x = 960 * 1.778 / 1920 = 0.889 and y = 0.5. A zero
    // width or height gives 0 instead of a division by zero.
    float w = settings.width, h = settings.height;
    float x = h > 0.0f && w > 0.0f ? static_cast<float>(mouse.first) * (w / h) / w : 0.0f;
    float y = h > 0.0f ? static_cast<float>(mouse.second) / h : 0.0f;
    // The pointer moves before the buttons are looked at, so a press in this frame lands where the
    // pointer is now.
    gui::mouseMove(x, y);

    if (guiInput) {
        Action* leftMouse = guiAction(guiLeftMouse);
        if (wasPressed(leftMouse))
            gui::mouseDown(x, y);
        if (wasReleased(leftMouse))
            gui::mouseUp(x, y);
    }
}

void BaseState::updateGuiNavigation(float dt) {
    // Static because the console variable is bound to its address and must find it alive after
    // this call.
    static float repeat = 0.1f;
    static auto repeatVariable = bindConsoleVariable("gui.repeat", &repeat);
    const float r = repeat;

    Action* left = guiAction(guiLeft);
    Action* right = guiAction(guiRight);
    Action* up = guiAction(guiUp);
    Action* down = guiAction(guiDown);
    Action* upDown = guiAction(guiUpDown);
    Action* leftRight = guiAction(guiLeftRight);

    // One countdown serves every direction. A press sets it to twice the repeat time and each
    // repeat sets it to one repeat time; with 0.1 that is 0.2 and then 0.1 seconds.
    guiRepeatCountdown -= dt;

    // This branch also runs when nothing is held. With up and left held together both outer tests
    // fail, so no move is sent.
    if (!isActive(left) && !isActive(right)) {
        // Fresh presses are tested before the countdown, so tapping a key moves at once even while
        // an earlier repeat is still waiting. If both keys go down in one frame, up wins.
        if (wasPressed(up)) {
            guiRepeatCountdown = 2.0f * r;
            gui::sendAction(guiUp);
        } else if (wasPressed(down)) {
            guiRepeatCountdown = 2.0f * r;
            gui::sendAction(guiDown);
        } else if (guiRepeatCountdown <= 0.0f) {
            if (isActive(up)) {
                guiRepeatCountdown = r;
                gui::sendAction(guiUp);
            } else if (isActive(down)) {
                guiRepeatCountdown = r;
                gui::sendAction(guiDown);
            }
        }
    } else if (!isActive(up) && !isActive(down)) {
        if (wasPressed(left)) {
            guiRepeatCountdown = 2.0f * r;
            gui::sendAction(guiLeft);
        } else if (wasPressed(right)) {
            guiRepeatCountdown = 2.0f * r;
            gui::sendAction(guiRight);
        } else if (guiRepeatCountdown <= 0.0f) {
            if (isActive(left)) {
                guiRepeatCountdown = r;
                gui::sendAction(guiLeft);
            } else if (isActive(right)) {
                guiRepeatCountdown = r;
                gui::sendAction(guiRight);
            }
        }
    }

    // The axes follow the same rules as the keys, each blocked while the other is active. They
    // share the countdown, so a key move just made above holds back an axis repeat in this frame,
    // though not a fresh axis press.
    if (!isActive(leftRight)) {
        if (wasPressed(upDown)) {
            guiRepeatCountdown = 2.0f * r;
            // The sign alone picks the direction: -0.8 moves up, 0.8 moves down. The pointer is
            // non-null here because wasPressed is false for null.
            gui::sendAction(upDown->getValue() < 0.0f ? guiUp : guiDown);
        } else if (isActive(upDown) && guiRepeatCountdown <= 0.0f) {
            guiRepeatCountdown = r;
            gui::sendAction(upDown->getValue() < 0.0f ? guiUp : guiDown);
        }
    }
    if (!isActive(upDown)) {
        if (wasPressed(leftRight)) {
            guiRepeatCountdown = 2.0f * r;
            gui::sendAction(leftRight->getValue() < 0.0f ? guiLeft : guiRight);
        } else if (isActive(leftRight) && guiRepeatCountdown <= 0.0f) {
            guiRepeatCountdown = r;
            gui::sendAction(leftRight->getValue() < 0.0f ? guiLeft : guiRight);
        }
    }

    // Activate and cancel react to the press only and never repeat while held.
    if (wasPressed(guiAction(guiActivate)))
        gui::sendAction(guiActivate);
    if (wasPressed(guiAction(guiCancel)))
        gui::sendAction(guiCancel);
}

void BaseState::resetGuiActions() {
    for (int id = 0; id < guiActionCount; ++id)
        if (Action* a = guiAction(id))
            a->setValue(0.0f);
    // Must follow the loop: setting a held "gui_activate" to 0 raises its released flag, which is
    // cleared here.
    if (Action* activate = guiAction(guiActivate))
        activate->clearEdges();
}

void BaseState::readControls(const std::string& path) {
    // The player keeps its own map; without a player there is nobody to
    // read it.
    if (Player* player = Player::current())
        player->reloadBindings(path);
}

void BaseState::loadGameBindings(const std::string& path) {
    gameActionMap.readBindings(path, false);
}

void BaseState::loadGuiBindings(const std::string& path) {
    guiActionMap.readBindings(path, false);
}

} // namespace zv
