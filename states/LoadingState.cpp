#include "states/LoadingState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string_view>
#include <vector>

#include "character/Player.h"
#include "core/Console.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "states/GameState.h"
#include "states/SDLBootState.h"
#include "states/TextFont.h"
#include "gui/Draw2D.h"
#include "gui/MenuState.h"
#include "physics/PhysicsWorld.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "sound/SoundDevice.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponInventory.h"
#include "world/Appendix.h"
#include "world/Level.h"
#include "world/LevelLoader.h"
#include "world/SavedGame.h"
#include "world/UpgradeTable.h"
#include "world/World.h"

namespace zv {

bool skipLoadingKey = false;
bool makeCageOnce = false;
InstantActionSettings instantAction;
bool instantActionMode = false;
bool newGameRequested = false;
std::int32_t chapterWeapons[2] = {0, 0};
std::int32_t chapterUpgradePreset = 0;
bool worldNeedsInit = true;
bool loadFailureReturnsToMenu = false;
CarriedGunSlots carriedGunSlots;

namespace {

// The screen fades to white in this many seconds after the key.
constexpr double fadeSeconds = 0.35;
// Progress reports closer together than this do not redraw.
constexpr double redrawSeconds = 0.6;
// Mouse motion comes every frame and is not a key.
constexpr std::int32_t mouseMotionCodes[2] = {6, 7};
constexpr int triviaColumns = 80;

struct TriviaList {
    const char* prefix;
    unsigned count;
};

// The level's setting by its path; the first rule that matches wins.
TriviaList triviaListFor(const std::string& levelFile) {
    auto has = [&](const char* part) { return levelFile.find(part) != std::string::npos; };
    if (has("Antietam"))
        return {"loadtrivia_ant", 25};
    if (has("Tannenberg") || has("trestle") || has("stairway"))
        return {"loadtrivia_tan", 16};
    if (has("cause") || has("gauntlet") || has("pow_1"))
        return {"loadtrivia_pow", 9};
    if (has("pompeii"))
        return {"loadtrivia_pom", 9};
    if (has("zuv") || has("trap"))
        return {"loadtrivia_zuv", 8};
    if (has("secret"))
        return {"loadtrivia_sec", 3};
    return {"loadtrivia_mis", 13};
}

bool isBenchmark(const std::string& levelFile) {
    return levelFile.find("benchmark") != std::string::npos ||
           levelFile.find("Benchmark") != std::string::npos;
}

// Breaks the text into lines of at most the given columns at blanks; a word
// longer than a line stands alone.
std::string wrapText(const std::string& text, std::size_t columns) {
    std::string out;
    std::size_t lineLength = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\n') {
            out += '\n';
            lineLength = 0;
            ++at;
            continue;
        }
        std::size_t end = text.find_first_of(" \n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t word = end - at;
        if (lineLength > 0 && lineLength + 1 + word > columns) {
            out += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            out += ' ';
            ++lineLength;
        }
        out.append(text, at, word);
        lineLength += word;
        at = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    return out;
}

std::size_t countLines(const std::string& text) {
    return text.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Draws text with the font's top-left pen at (x, y) in the loading screen's
// pixel space (y up); the font's own lines run downwards.
void drawTextAt(TextFont& font, const std::string& text, float x, float y, float size) {
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    glScalef(1.0f, -1.0f, 1.0f);
    font.setSize(size);
    font.resetCursor();
    font.draw(text);
    glPopMatrix();
}

// The width of the text's widest line as the font draws it at that size.
float measuredWidth(TextFont& font, const std::string& text, float size) {
    font.setSize(size);
    font.resetCursor();
    return font.measureWidth(text);
}

// One quad from client arrays (the GL drivers' immediate mode keeps buffers
// that outlive the context); texture corners only when uv is given.
void drawQuad(const float* xy, const float* uv) {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, xy);
    if (uv) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, uv);
    }
    glDrawArrays(GL_QUADS, 0, 4);
    glPopClientAttrib();
}

void drawRectangle(float x0, float y0, float x1, float y1) {
    const float xy[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    drawQuad(xy, nullptr);
}

// A start with one of the seven presets (a chapter's upgrade preset, an
// instant-action mode): the preset's upgrade levels of the two weapon slots
// and the starting weapons go to the level's player (which grants the
// weapons with the preset's share of their ammunition on its own later
// event).
void applyStartPreset(std::int32_t preset, const std::int32_t (&weapons)[2]) {
    struct Preset {
        float share;
        std::vector<std::array<int, 3>> levels; // slot, upgrade, level
    };
    static const Preset presets[] = {
        {1.0f, {}},
        {1.0f, {{0, 3, 3}, {1, 3, 3}}},
        {1.0f, {{0, 1, 3}, {1, 1, 3}}},
        {1.0f, {{0, 0, 3}, {0, 2, 1}, {1, 0, 3}, {1, 2, 1}}},
        {1.0f, {{0, 2, 3}, {1, 2, 3}}},
        {0.5f, {{0, 0, 3}, {0, 1, 3}, {0, 2, 3}, {0, 3, 3}}},
        {0.5f, {{1, 0, 3}, {1, 1, 3}, {1, 2, 3}, {1, 3, 3}}},
    };
    UpgradeTable table;
    table.clear();
    const bool known = preset >= 0 && preset < 7;
    if (known)
        for (const auto& [slot, upgrade, level] : presets[preset].levels)
            table.set(slot, upgrade, level);
    Player* player = Player::current();
    if (player)
        player->applyUpgrades(table);
    // Each starting weapon's recorded package is read now, ready for the
    // hand-out.
    for (std::int32_t type : weapons)
        if (type > 0 && isValidWeaponType(type))
            importAppendix(std::string("base/weapon/") + getWeaponShortName(type) + ".cage");
    if (player) {
        player->pickupTypes[0] = weapons[0];
        player->pickupTypes[1] = weapons[1];
        if (known)
            player->pickupShare = presets[preset].share;
    }
}

// The leaving player's guns, slot by slot, with their rounds and selection.
void takeGunSlots(const Player& player, CarriedGunSlots& table) {
    const WeaponInventory* inventories[3] = {&player.mainWeapons, &player.secondWeapons, &player.thirdWeapons};
    for (int i = 0; i < 3; ++i) {
        CarriedGunSlots::Row& row = table.rows[i];
        row.slots.clear();
        for (const Ref<Weapon>& weapon : inventories[i]->slots) {
            CarriedGunSlots::Slot slot;
            if (weapon.isValid()) {
                slot.type = weapon->getType();
                slot.loaded = weapon->getLoadedRounds();
                slot.reserve = weapon->getReserveRounds();
            }
            row.slots.push_back(slot);
        }
        row.selected = inventories[i]->currentSlot;
    }
    table.filled = true;
}

// The new level's player holds the carried guns instead of its own, in
// their order, and selects the one selected before.
void giveGunSlots(Player& player, CarriedGunSlots& table) {
    WeaponInventory* inventories[3] = {&player.mainWeapons, &player.secondWeapons, &player.thirdWeapons};
    for (int i = 0; i < 3; ++i) {
        WeaponInventory& inventory = *inventories[i];
        const CarriedGunSlots::Row& row = table.rows[i];
        inventory.clear();
        WeaponType selected = 0;
        for (std::size_t k = 0; k < row.slots.size(); ++k) {
            const CarriedGunSlots::Slot& slot = row.slots[k];
            if (slot.type == 0)
                continue;
            if (!inventory.addWeapon(slot.type, slot.loaded, slot.reserve))
                errorLog.write("carried weapon of type ", slot.type, " could not be given to the player\n");
            else if (static_cast<std::int32_t>(k) == row.selected)
                selected = slot.type;
        }
        const std::int32_t at = selected != 0 ? inventory.findSlot(selected) : -1;
        inventory.selectSlot(at >= 0 ? at : 0);
    }
    table = CarriedGunSlots();
}

// A new game started from the chapter menu starts from a restart point.
void startChapter() {
    applyStartPreset(chapterUpgradePreset, chapterWeapons);
    saveRestartPoint(false);
}

} // namespace

LoadingBands loadingBands(float width, float height, float pictureWidth, float pictureHeight,
                          float progress) {
    LoadingBands bands;
    const float s = pictureWidth > 0.0f ? width / pictureWidth : 0.0f;
    const float h = pictureHeight * s;
    const float y0 = (height - h) * 0.5f;
    const float top = y0 + h;
    const float reach = progress * width;
    bands.upperTop = top - 0.14739f * h;
    bands.upperBottom = top - 0.155177f * h;
    bands.upperLeft = width - reach;
    bands.upperRight = width;
    bands.lowerTop = top - 0.78809f * h;
    bands.lowerBottom = top - 0.79587f * h;
    bands.lowerLeft = 0.0f;
    bands.lowerRight = reach;
    return bands;
}

LoadingState::LoadingState() : randomSeed(static_cast<std::uint32_t>(std::time(nullptr))) {}

LoadingState::~LoadingState() = default;

void LoadingState::load() {
    BaseState::load();
    loadTimer.start();
}

void LoadingState::enter() {
    BaseState::enter();
    loadTimer.reset();
    randomSeed = randomSeed * 214013u + 2531011u;
    triviaIndex = static_cast<std::uint16_t>((randomSeed >> 16) & 0x7F);
}

std::string LoadingState::triviaKey(const std::string& levelFile, unsigned index) {
    const TriviaList list = triviaListFor(levelFile);
    return list.prefix + std::to_string(index % list.count);
}

std::u16string LoadingState::triviaText() const {
    if (isBenchmark(levelFile))
        return u"BENCHMARK";
    return getTranslation(messageTable, triviaKey(levelFile, triviaIndex));
}

std::string LoadingState::levelFileToShow() {
    if (levelToLoad.find(".sav") != std::string::npos) {
        FileReadStream in(levelToLoad);
        SavedGameHeader header;
        if (in.isOpen() && header.read(in))
            return header.levelPath;
    }
    return levelToLoad;
}

bool LoadingState::startLevel(const std::string& path) {
    FileReadStream in(path);
    if (!in.isOpen() && !path.empty()) {
        errorLog.write("Failed to find level file:\n", path, "\n");
        return false;
    }
    in.close();
    loadFailureReturnsToMenu = true;
    if (!path.empty()) {
        levelToLoad = path;
    } else if (Level* current = currentLevelPointer()) {
        // An empty path restarts the level being played.
        levelToLoad = current->filePath;
    }
    velk::Kernel::instance()->switchTo("LoadingState");
    return true;
}

void LoadingState::reportProgress(void* state, float fraction) {
    auto* self = static_cast<LoadingState*>(state);
    if (self->redrawTimer.isRunning() && self->redrawTimer.elapsedSeconds() <= redrawSeconds &&
        fraction < 0.99f)
        return;
    self->redrawTimer.start();
    self->progress = std::sqrt(fraction > 0.0f ? fraction : 0.0f);
    self->render();
}

void LoadingState::update(double) {
    if (waitingForKey)
        waitForKey();
    else
        loadLevelNow();
}

void LoadingState::loadLevelNow() {
    const float volume = getMasterVolume();
    setMasterVolume(0.0f);
    Texture::saveCompressionEnabled();
    Texture::setCompressionEnabled(false);

    levelFile = levelFileToShow();
    const std::size_t slash = levelFile.find_last_of('/');
    if (slash != std::string::npos)
        briefingImage = getTexture(levelFile.substr(0, slash + 1) + "briefing.tga", false);
    if (briefingImage.isNull())
        briefingImage = getTexture("base/level/default_briefing.tga", false);
    if (briefingImage.isValid()) {
        font = getTextFont("base/interface/cvlfont_noglow.tga", true);
        if (font.isValid())
            font->setBlendMode(1);
        briefingImage->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
        briefingImage->contextUpload(true);
    }
    Texture::restoreCompressionEnabled();

    LoadProgressReporter reporter{&LoadingState::reportProgress, this};
    reportProgress(this, 0.0f);

    if (worldNeedsInit && !initWorld()) {
        errorLog.write("world failed to initialise\n");
        velk::Kernel::instance()->quit(loadFailedQuitCode);
        return;
    }
    fetchPhysicsResults();
    newGameLoading = newGameRequested;
    newGameRequested = false;
    // An instant-action start is one for this level only.
    instantActionMode = instantAction.pending;
    instantAction.pending = false;

    // A level change that carries the player takes the guns along.
    if (hasCarryPlayerState())
        if (const Player* leaving = Player::current())
            takeGunSlots(*leaving, carriedGunSlots);
    const bool loaded = loadLevel(levelToLoad, &reporter);
    if (carriedGunSlots.filled) {
        if (Player* arriving = loaded ? Player::current() : nullptr)
            giveGunSlots(*arriving, carriedGunSlots);
        carriedGunSlots = CarriedGunSlots();
    }
    if (makeCageOnce) {
        makeCageOnce = false;
        makeCage = false;
    }
    if (!loaded) {
        errorLog.write("world failed to load level\n");
        releaseBriefing();
        setMasterVolume(volume);
        if (loadFailureReturnsToMenu && menuAvailable()) {
            loadFailureReturnsToMenu = false;
            unloadLevel(true);
            velk::Kernel::instance()->switchTo("MenuState");
        } else {
            velk::Kernel::instance()->quit(loadFailedQuitCode);
        }
        return;
    }
    loadFailureReturnsToMenu = false;

    loadTimer.stop();
    loadLog.write("total loading time:\t", loadTimer.elapsedSeconds(), " seconds\n");

    worldNeedsInit = false;
    if (InputTranslator* translator = getInputTranslator())
        translator->reset();
    waitingForKey = true;
    setMasterVolume(volume);

    const bool levelFile =
        levelToLoad.size() >= 4 && pathEquals(levelToLoad.substr(levelToLoad.size() - 4), ".hab");
    if (newGameLoading && levelFile)
        startChapter();
    // Instant action: the chosen mode's preset and the two chosen weapons.
    if (instantActionMode && levelFile)
        applyStartPreset(instantAction.mode, instantAction.weapons);
}

void LoadingState::releaseBriefing() {
    if (briefingImage.isValid()) {
        briefingImage->contextRelease();
        briefingImage.deleteObject();
    }
    briefingImage = Ref<Texture>();
}

void LoadingState::waitForKey() {
    if (autoClose) {
        releaseBriefing();
        velk::Kernel::instance()->quit(0);
        return;
    }
    bool key = false;
    if (InputTranslator* translator = getInputTranslator()) {
        translator->pump();
        for (const InputEvent& event : *translator) {
            const std::int32_t code = event.inputCode & 0xFFFF;
            if (code != mouseMotionCodes[0] && code != mouseMotionCodes[1]) {
                key = true;
                break;
            }
        }
    }
    // The console's calls run while the screen waits, as they do in every
    // other state: a "quit" typed there ends the game rather than waiting
    // for the key (the game state's entry would drop it unrun).
    Console::instance().update();
    // A scripted run plays on without a key.
    if (!key && (skipLoadingKey || activeInputScript()))
        key = true;
    if (key && !fadeTimer.isRunning())
        fadeTimer.start();
    if (fadeTimer.elapsedSeconds() > fadeSeconds) {
        releaseBriefing();
        fadeTimer.stop();
        fadeTimer.reset();
        waitingForKey = false;
        skipLoadingKey = false;
        velk::Kernel::instance()->switchTo("GameState");
    }
}

void LoadingState::render() {
    const AppSettings& settings = getAppSettings();
    const float W = static_cast<float>(settings.width);
    const float H = static_cast<float>(settings.height);
    const float f = static_cast<float>(fadeTimer.elapsedSeconds() * (1.0 / fadeSeconds));
    const float a = 1.0f - f;
    glClearColor(f, f, f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (briefingImage.isNull() || briefingImage->getWidth() == 0 || H <= 0.0f)
        return;

    const float pictureWidth = static_cast<float>(briefingImage->getWidth());
    const float pictureHeight = static_cast<float>(briefingImage->getHeight());
    const float h = pictureHeight * (W / pictureWidth);
    const float y0 = (H - h) * 0.5f;

    // The screen is laid out in pixels with y up, mapped into the 2D space
    // (units of the window height, y down).
    begin2D();
    glTranslatef(0.0f, 1.0f, 0.0f);
    glScalef(1.0f / H, -1.0f / H, 1.0f);
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    briefingImage->bind();

    glColor4f(1.0f, 1.0f, 1.0f, a);
    const float corners[8] = {0, y0, W, y0, W, y0 + h, 0, y0 + h};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    drawQuad(corners, uv);

    std::size_t triviaLines = 0;
    const float triviaSize = 0.03f * W;
    if (font.isValid()) {
        std::string status;
        toNarrow(status, getTranslation(messageTable,
                                        waitingForKey ? "loadscreen_presskeynow" : "loadscreen_loading"));
        const float size = 0.05f * W;
        const float y = waitingForKey ? y0 + 0.09f * W : H - (y0 + 0.025f * W);
        drawTextAt(*font, status, (W - measuredWidth(*font, status, size)) * 0.5f, y, size);

        if (!waitingForKey) {
            std::string trivia;
            toNarrow(trivia, triviaText());
            trivia = wrapText(trivia, triviaColumns);
            triviaLines = countLines(trivia);
            const float widest = measuredWidth(*font, trivia, triviaSize);
            glColor4f(1.0f, 1.0f, 1.0f, 0.6f);
            drawTextAt(*font, trivia, (W - widest) * 0.5f, y0 + 0.09f * W, triviaSize);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }

    glDisable(GL_TEXTURE_2D);
    const LoadingBands bands = loadingBands(W, H, pictureWidth, pictureHeight, progress);
    glColor4f(1.0f, 1.0f, 1.0f, 0.33f * a);
    drawRectangle(bands.upperLeft, bands.upperBottom, bands.upperRight, bands.upperTop);
    drawRectangle(bands.lowerLeft, bands.lowerBottom, bands.lowerRight, bands.lowerTop);

    if (!waitingForKey) {
        const float thickness = 0.0013f * W;
        const float first = y0 + 0.09f * W;
        const float divisor = font.isValid() ? font->getLineSpacing() : 1.0f;
        const float second =
            first - static_cast<float>(triviaLines) * std::fabs(triviaSize / divisor) - 0.01f * W;
        glColor4f(1.0f, 1.0f, 1.0f, 0.2f * a);
        drawRectangle(0.35f * W, first, 0.65f * W, first + thickness);
        drawRectangle(0.35f * W, second, 0.65f * W, second + thickness);
    }

    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
    end2D();
    // The screen is drawn between loading steps and on every pass of the
    // fade, with nothing else waiting for the driver: a present that neither
    // flushes nor throttles (an off-screen surface) lets these frames queue
    // up in the driver, and the software renderer's memory then grew by
    // tens of megabytes with each level loaded and was never given back.
    // The screen is cheap and seldom drawn: each frame is finished before it
    // is shown.
    glFinish();
    if (swapBuffersHook)
        swapBuffersHook();
}

} // namespace zv
