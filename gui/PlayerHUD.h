#pragma once
// The player's heads-up display: a member of the player, which drives it
// through setters, updates it once per frame from its own update and has it
// drawn once per frame from the world's text pass (Player::drawHud).
//
// Everything transient takes its opacity from the global fade timers
// (gui/HudFade.h); colours, the reticle and the settings behind them are in
// gui/HudSettings.h, the shared images and fonts in gui/HudResources.h, and
// what the display reads of the weapons goes through gui/HudWeapons.h.
//
// Drawn: the crosshair with the reload ring, the weapon panels bottom left,
// the ammunition counters bottom right, the use or weapon prompt at the
// bottom, the hint line near the top, the objective text in the middle with
// the subtitles typed out below it, the 9 s level title card (which hides
// everything but itself and the message panel), the save notice, the compass
// with its map hint, the zeppelin bar, the damage direction indicators and
// the letterbox bars of a cutscene, the map view (gui/HudMap.h), the
// objective markers and the item glow, the explosive warnings and the
// low-health splats with the heartbeat. The weapons' own overlays are not
// drawn yet.
//
// A prompt of kind 34 (the use prompt of a trigger volume) holds the prompt
// until it is cleared: while it is shown, every further prompt is ignored. A
// weapon prompt stays only while it is set again within each half second.
//
// Subtitles are typed out character by character (every 0.05 s, 0.095 s in
// the seventh language) into a block of two lines: a finished line moves up,
// fades out over 3.75 s and gives way to the next.
//
// Objectives come as level events (205 create, 206 complete, 207 fail) and
// live in two maps by id, active and finished; the HUD's save block carries
// them (gui/Objective.h has the record):
//     active count u16, per entry id i32 + record, finished count u16, per
//     entry id i32 + record, current id i16 (-1 none), visible u8, title-card
//     time f32.
// Records keep 16 bits of an id: reading keeps the entry's 32-bit id when its
// low 16 bits are the record's, and the current id matches by its low 16
// bits. Counts and texts are bounded by the bytes left in the file.
//
// Files: PlayerHUD.cpp (the record, the update, the notices, damage),
// PlayerHUD_text.cpp (messages, prompts, title, typewriter and their
// drawing), PlayerHUD_objectives.cpp (objective events and the save block),
// PlayerHUD_draw.cpp (the drawing order, crosshair and reload ring, panels),
// PlayerHUD_elements.cpp (title card, save notice, compass, zeppelin bar,
// damage indicators), PlayerHUD_markers.cpp (objective markers, item glow,
// projection), PlayerHUD_warnings.cpp (explosives, low health). Main thread
// only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "character/DamageInfo.h"
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "gui/HudMap.h"
#include "gui/Objective.h"
#include "render/Texture.h"

namespace zv {

class Event;
class FileReadStream;
class FileWriteStream;
class Font;
class MeshInstance;
class Object;
class Player;
class Weapon;
struct HudWeaponView;

// A screen rectangle of the 2D space, (x0, y0) drawn with texture (0, 1).
struct HudRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

// The world point carried by m (projection x view) into the 2D space, 0 to 1
// in both axes with y down (callers multiply x by the aspect); false, out
// untouched, for a point not in front of the camera. With clamp both are
// held to 0 ... 1.
bool projectToScreen(const Matrix4& m, const Vector4& p, Vector4& out, bool clamp);

// How an objective's goal is marked at that distance (world units): the
// colour by mission type, the alpha of the range fade (0: not drawn) and the
// distance text in metres ("%5.1f m").
struct ObjectiveMarkerLook {
    Vector4 colour;
    float alpha = 0.0f;
    std::u16string text;
};
ObjectiveMarkerLook objectiveMarkerLook(std::int32_t missionType, float distance);

// One hit's arrow towards where it came from.
struct DamageIndicator {
    DamageInfo damage;
    Ref<Texture> image;
    float lifetime = 3.0f;
    float timeLeft = 3.0f;
    // Screen direction in x and z; zero until the first update.
    Vector4 direction{0.0f, 0.0f, 0.0f, 0.0f};
};

class PlayerHUD {
public:
    static constexpr std::int32_t usePromptKind = 34;
    static constexpr float titleCardSeconds = 9.0f;
    static constexpr std::size_t maxDamageIndicators = 5;

    using ObjectiveMap = std::map<std::int32_t, Ref<Objective>>;

    PlayerHUD();
    // Out of line: the handles of level objects are released where objects
    // are known.
    ~PlayerHUD();
    PlayerHUD(const PlayerHUD&) = delete;
    PlayerHUD& operator=(const PlayerHUD&) = delete;

    // Title card 9 s, visible, meter full, no prompt, typewriter empty,
    // reload ring reset.
    void reset();
    void setPlayer(Player* player) { mPlayer = player; }
    Player* getPlayer() const { return mPlayer; }

    // ---- texts (PlayerHUD_text.cpp) ----
    void setPrompt(std::int32_t kind, bool flag, const std::u16string& text);
    void clearPrompt();
    bool isPromptLocked() const { return mPromptLocked; }
    const std::u16string& promptText() const { return mPromptText; }
    std::int32_t promptKind() const { return mPromptKind; }
    bool promptFlag() const { return mPromptFlag; }
    // The line the prompt shows: its own text, or "Press <key> to use" (or
    // "... swap for" for a weapon that would replace one carried).
    std::u16string promptLine() const;

    // The hint line near the top; empty clears it.
    void setMessage(const std::u16string& text) { mHintText = text; }
    const std::u16string& message() const { return mHintText; }
    // Starts the compass and map hint, and with a text shows it mid-screen.
    void showObjectiveText(const std::u16string& text);
    const std::u16string& objectiveText() const { return mObjectiveText; }
    // Only while subtitles are on: the text, its key markers replaced, and a
    // line feed join the text still to type.
    void addSubtitle(const std::u16string& text);
    // The rest of a subtitle being typed becomes "--" and a line feed.
    void cutTypewriterText();
    const std::u16string& typeSource() const { return mTypeSource; }
    const std::u16string& typeLine() const { return mTypeLine; }
    const std::u16string& upperLine() const { return mUpperLine; }
    float lineTimer() const { return mLineTimer; }
    // The level's name (empty for none): its translation in the level
    // message table, or the name itself, split into lines.
    void setLevelTitle(const std::string& name);
    const std::vector<std::u16string>& titleLines() const { return mTitleLines; }
    void updateTypewriter(float dt);
    // The typewriter block with its top left at (x, y).
    void drawSubtitles(float x, float y);

    // The map view (gui/HudMap.h). Showing it needs the display visible;
    // hiding it closes it and puts the zoom back to the whole level.
    void showMap();
    void hideMap();
    void toggleMap() { mMap.setOpen(!mMap.isOpen(), false); }
    bool isMapShown() const { return mMap.isShown(); }
    bool isMapOpen() const { return mMap.isOpen(); }
    // The current level's map image, that path as the fallback.
    void loadLevelMap(const std::string& fallbackPath) { mMap.loadLevelMap(fallbackPath); }
    // The map model, dressed in the era's first-person arms.
    void loadMapModel();
    // While the display is visible, the raised map joins the meshes drawn in
    // front of the world.
    void addMapToRenderList(Array<MeshInstance*>& list);
    HudMap& map() { return mMap; }
    const HudMap& map() const { return mMap; }

    // ---- world markers (PlayerHUD_markers.cpp) ----
    // Over each goal of the active objectives that asks for it: a circle and
    // the distance in metres, fading between 150 and 275 units (a Generic
    // objective's between 5000 and 10000); nothing for a goal behind the
    // camera.
    void drawObjectiveMarkers();
    // Every 2 s the weapon pick-ups of the glowing kinds within 70 units are
    // listed; one of them at a time glows up over 0.5 s and fades over 0.5 s,
    // the one most nearly ahead first.
    void updateItemHighlight(float dt);
    void pickHighlightItem();
    // World space, before the 2D pass.
    void drawItemHighlight();
    struct HighlightItem {
        Ref<Object> object;
        // -1 waiting, 1 down to 0 while it glows.
        float t = -1.0f;
    };
    const std::vector<HighlightItem>& highlightItems() const { return mHighlightItems; }
    std::vector<HighlightItem>& highlightItems() { return mHighlightItems; }

    // ---- danger warnings (PlayerHUD_warnings.cpp) ----
    // A live explosive near the player is warned of by an icon and an arrow
    // on a ring around the centre, both pointing towards it; an empty handle
    // is not kept.
    void trackExplosive(const Ref<Object>& explosive);
    // Drops the explosives that are gone (the last takes the place).
    void pruneExplosives();
    const std::vector<Ref<Object>>& explosives() const { return mExplosives; }
    // A world point's direction in the player's frame, flattened: x right,
    // z negative ahead; (0, 0, 1, 0) for a point at the player.
    Vector4 getBearing(const Vector4& point) const;
    // The corners of a w x h rectangle on the ring of that radius towards
    // the point, its height along the bearing; nothing for a point with no
    // horizontal bearing.
    bool ringMarkerCorners(const Vector4& point, float width, float height, float radius,
                           float corners[8]) const;
    // The warning's alpha at that squared distance: the HUD red's, fading
    // to none at 50 units.
    static float grenadeWarningAlpha(float distanceSquared);
    void drawGrenadeWarnings();
    // The low-health timers and the heartbeat for one frame.
    void updateLowHealth(float dt);
    // The splats' strength b of the frame (0: nothing drawn) after the
    // timers' rules for the player's health fraction.
    float stepLowHealth(float healthFraction);
    void drawLowHealth();

    // Weapon and ammunition notices: the fade timers of the panels.
    void showWeaponPanels();
    void showAmmo();
    void onWeaponChanged();
    // The grenade weapon's throw: the ammunition notice and a 3 s brightening
    // of the grenade icon and dots.
    void flashGrenadeCount();
    // The save icon for 4.5 s and half a second's fade; a second start while
    // it shows is ignored.
    void showSaveNotice();

    // ---- damage (PlayerHUD.cpp) ----
    // A hit that got through: the pain blur, the colour flash and the splats
    // ("ftime" seconds, the flash 0.3 s), and for a hit from a direction an
    // indicator (at most five: the one with least time left gives way).
    void onDamage(const DamageInfo& damage);
    // The player's death: a pain blur of 30 s.
    void showDeathBlur();
    // Ages the indicators (removing the spent ones) and aims them at their
    // sources from the player's position and view.
    void updateDamageIndicators(float dt);
    const std::vector<Ref<DamageIndicator>>& damageIndicators() const { return mDamageIndicators; }
    float damageFlash() const { return mDamageFlash; }

    void setTint(const Vector4& colour) {
        mTintColour = colour;
        mTintOn = true;
    }
    void clearTint() { mTintOn = false; }
    bool isTintOn() const { return mTintOn; }
    // Hiding the display hides the map view too.
    void setVisible(bool on);
    bool isVisible() const { return mVisible; }
    void setZeppelinHealth(float value) { mZeppelinHealth = value; }
    float zeppelinHealth() const { return mZeppelinHealth; }
    // The bar is drawn while the value is at most 1 (2 until a platform with
    // health sets it).
    bool showsZeppelinHealth() const { return mZeppelinHealth <= 1.0f; }
    // The alarm meter: the call that brings it from above 0 to 0 or below
    // raises the mission-failed flag; never above 1.
    void drainMissionMeter(float amount);
    float missionMeter() const { return mMissionMeter; }

    // ---- objectives (PlayerHUD_objectives.cpp) ----
    // Events 205, 206 and 207 (true); any other event is not the HUD's
    // (false).
    bool onObjectiveEvent(const Ref<Event>& event);
    Ref<Objective> findActiveObjective(std::int32_t id) const;
    // Current, stored under its id among the active ones, not finished.
    void addObjective(const Ref<Objective>& objective);
    // An active objective moves to the finished ones; a failure subtitles
    // the failure and fails the mission.
    void finishObjective(std::int32_t id, bool failed);
    // Goal objects of saved objectives found again by name (after a load).
    void resolveObjectiveTargets();
    const ObjectiveMap& activeObjectives() const { return mActiveObjectives; }
    const ObjectiveMap& finishedObjectives() const { return mFinishedObjectives; }
    const Ref<Objective>& currentObjective() const { return mCurrentObjective; }

    // The frame: title card, settings changed from the console, the HUD
    // pulse and the fade timers with the compass and save-notice phases, the
    // Stun Marbles' throb, the damage indicators, the typewriter, the clock.
    void update(float dt);
    // The whole display in the 2D space, after the 3D scene, depth test off.
    void draw();
    // The weapon display (crosshair, reload ring, weapon panels, ammunition
    // counters and grenade dots) drawn once with every fade at full, as it
    // would show the given weapon in hand, whatever the display shows now.
    // The level's unseen start frames draw it beneath their white, so that
    // the display's first appearance (the title card ending, the first gun
    // picked up) does not wait for the driver to make the code of its
    // pictures' and texts' draws. The fades and the reload ring are left as
    // they were.
    void drawWeaponDisplayUnseen(Weapon& standIn);

    float titleTime() const { return mTitleTime; }
    // The title card's opacity at that many seconds left of it.
    static float titleAlpha(float secondsLeft);
    // The height of each letterbox bar for a cutscene amount.
    static float letterboxHeight(float amount);
    float clock() const { return mClock; }
    // The 2D width and anchors of the last draw.
    float aspect() const { return mAspect; }
    float centreX() const { return mCentreX; }

    // The reload ring's state (advanced by every crosshair step).
    struct RingState {
        std::int32_t weaponType = 0;
        bool shown = true;
        bool active = false;
        float progress = 0.0f;
        bool windowHit = false;
        bool jammed = false;
    };
    const RingState& ring() const { return mRing; }
    // The ring's state rules for one frame with that weapon; returns whether
    // the reload (or jam) is in progress, and gives the progress the ring
    // shows.
    bool stepReloadRing(const HudWeaponView& weapon, float& progress);

    // The reticle's half size and alpha for an aim bloom (degrees) seen
    // with that field of view; a field of view of 0 or below gives the
    // smallest reticle.
    static void reticleShape(float bloom, float fieldOfView, float& halfSize, float& alpha);
    // The reticle's colour (r, g, b) for the weapon's tints; alpha comes in
    // as the reticle's and leaves tinted.
    static Vector4 crosshairColour(const HudWeaponView& weapon, float& alpha);
    // The current HUD colour, or the HUD red when empty, its alpha times the
    // fade's.
    static Vector4 noticeColour(bool empty, float fadeAlpha);
    // One dot per round in two zig-zag columns growing upwards from x, the
    // first on the side of firstSign (+1 right, -1 left).
    static std::vector<HudRect> ammoDotRects(std::int32_t count, float x, float firstSign);

    bool writeSaveState(FileWriteStream& out) const;
    // False, with a line on the error channel, for a cut or impossible block;
    // the objectives read so far are then kept.
    bool readSaveState(FileReadStream& in);

    // The drawing steps of a frame, in order, by name; kept only while
    // recording (tests of the drawing order).
    bool recordDrawSteps = false;
    std::vector<std::string> drawSteps;

private:
    // The weapon in hand, the Stun Marbles included (the stand-in while
    // drawWeaponDisplayUnseen draws).
    Weapon* weaponInHand() const;
    // One drawing step, recorded by name while recording.
    void drawStep(const char* name, void (PlayerHUD::*drawing)()) {
        if (recordDrawSteps)
            drawSteps.emplace_back(name);
        (this->*drawing)();
    }
    void drawCrosshair();
    void drawReloadRing(const HudWeaponView& weapon, float progress);
    void drawWeaponPanels();
    void drawAmmo();
    void drawLetterbox();
    void drawMap();
    void drawWeaponDebug();
    void drawTitle();
    void drawSaveNotice();
    void drawCompass();
    void drawZeppelinHealth();
    void drawDamageIndicators();
    void drawHint();
    void drawMessages();
    void drawPrompt();
    void drawUseRing();
    void setAnchors(float aspect);
    // The objective events' steps.
    void createObjective(const Event& event);
    void speak(const char* cue);
    // The text with its key markers replaced by the player's bindings.
    std::u16string expand(const std::u16string& text) const;

    Ref<Objective> mCurrentObjective;
    ObjectiveMap mActiveObjectives;
    ObjectiveMap mFinishedObjectives;
    Player* mPlayer = nullptr;
    float mTitleTime = titleCardSeconds;
    float mDamageFlash = 0.0f;
    std::string mLevelName;
    std::vector<std::u16string> mTitleLines;
    std::u16string mHintText;
    float mMissionMeter = 1.0f;
    Vector4 mTintColour;
    bool mTintOn = false;
    bool mVisible = true;
    HudMap mMap;
    std::vector<Ref<Object>> mExplosives;
    std::vector<HighlightItem> mHighlightItems;
    // Seconds to the next search for items to glow.
    float mHighlightSearch = 2.0f;
    float mAspect = 4.0f / 3.0f;
    float mCentreX = mAspect * 0.5f;
    float mRightX = mAspect * 0.9625f;
    float mLeftX = mAspect * 0.0375f;
    std::int32_t mPromptKind = usePromptKind;
    bool mPromptFlag = false;
    bool mPromptLocked = false;
    std::u16string mPromptText;
    std::u16string mObjectiveText;
    std::vector<Ref<DamageIndicator>> mDamageIndicators;
    std::u16string mTypeLine;
    std::u16string mUpperLine;
    std::u16string mTypeSource;
    float mTypeTimer = 0.0f;
    std::int32_t mTypeIndex = 0;
    float mLineTimer = 0.0f;
    float mLineTimerStart = 1.0f;
    // The typewriter's measuring text: the upper line, a line feed and the
    // line being typed.
    std::u16string mMeasure;
    float mZeppelinHealth = 2.0f;
    float mClock = 0.0f;
    RingState mRing;
    // The weapon drawWeaponDisplayUnseen shows, while it draws.
    Weapon* mStandIn = nullptr;

    // The settings the last update saw, to notice console changes.
    bool mSettingsSeen = false;
    std::uint32_t mSeenReticle = 0;
    std::uint32_t mSeenHudColor = 0;
};

} // namespace zv
