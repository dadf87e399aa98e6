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
// Drawn now: the crosshair with the reload ring, the weapon panels bottom
// left and the ammunition counters bottom right, nothing while the 9 s level
// title card runs (its text comes with the display's texts), and the
// letterbox bars of a cutscene. The texts (prompt, message line, subtitles)
// and the map are still only kept so that they can be read back.
//
// A prompt of kind 34 (the use prompt of a trigger volume) stays until it is
// cleared and, while it is shown, every further prompt is ignored.
//
// Save block (little-endian): active objective count u16, finished count u16
// (no objective is kept yet: both 0, and a block holding any is refused),
// current objective id i16 (-1), visible flag u8, title-card time f32.
//
// Files: PlayerHUD.cpp (the record, the update, the notices),
// PlayerHUD_draw.cpp (the drawing order, crosshair and reload ring, panels).
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Vector.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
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

class PlayerHUD {
public:
    static constexpr std::int32_t usePromptKind = 34;
    static constexpr float titleCardSeconds = 9.0f;

    PlayerHUD();

    // Title card 9 s, visible, meter full, no prompt, reload ring reset.
    void reset();
    void setPlayer(Player* player) { mPlayer = player; }
    Player* getPlayer() const { return mPlayer; }

    void setPrompt(std::int32_t kind, bool flag, const std::u16string& text);
    void clearPrompt();
    bool isPromptShown() const { return mPromptShown; }
    const std::u16string& promptText() const { return mPromptText; }
    std::int32_t promptKind() const { return mPromptKind; }

    void setMessage(const std::u16string& text) { mMessage = text; }
    const std::u16string& message() const { return mMessage; }
    void addSubtitle(const std::u16string& text) { mSubtitles.push_back(text); }
    const std::vector<std::u16string>& subtitles() const { return mSubtitles; }

    // The map view is not drawn yet: the display keeps its shown and open
    // (zoomed) flags. Showing it needs the display visible.
    void showMap();
    void hideMap();
    void toggleMap() { mMapOpen = !mMapOpen; }
    bool isMapShown() const { return mMapShown; }
    bool isMapOpen() const { return mMapOpen; }
    void setMapImage(const std::string& path) { mMapImage = path; }
    const std::string& mapImage() const { return mMapImage; }

    // Weapon and ammunition notices: the fade timers of the panels.
    void showWeaponPanels();
    void showAmmo();
    void onWeaponChanged();
    // The grenade weapon's throw: the ammunition notice and a 3 s brightening
    // of the grenade icon and dots.
    void flashGrenadeCount();

    // The damage indicator of a hit from that point.
    void showDamage(const Vector4& from) {
        ++mDamageShows;
        mDamageFrom = from;
    }
    int damageShows() const { return mDamageShows; }
    // The pain blur over the view for that many seconds (the player's death).
    void pushPainBlur(float seconds) { mPainBlurTime = seconds; }
    float painBlurTime() const { return mPainBlurTime; }
    void cutHint() {}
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
    // The alarm meter: the call that brings it from above 0 to 0 or below
    // raises the mission-failed flag; never above 1.
    void drainMissionMeter(float amount);
    float missionMeter() const { return mMissionMeter; }
    // Objectives are not drawn yet: the HUD keeps the last objective event's
    // type and objective and counts them.
    void onObjectiveEvent(std::uint32_t type, std::int32_t objectiveId) {
        lastObjectiveType = type;
        lastObjectiveId = objectiveId;
        ++objectiveEvents;
    }
    std::uint32_t lastObjectiveType = 0;
    std::int32_t lastObjectiveId = 0;
    int objectiveEvents = 0;

    // The frame: title card, settings changed from the console, the HUD
    // pulse and the fade timers, the Stun Marbles' throb, the clock.
    void update(float dt);
    // The whole display in the 2D space, after the 3D scene, depth test off.
    void draw();

    float titleTime() const { return mTitleTime; }
    float clock() const { return mClock; }
    // The 2D width and anchors of the last draw.
    float aspect() const { return mAspect; }
    float centreX() const { return mCentreX; }
    float leftX() const { return mLeftX; }
    float rightX() const { return mRightX; }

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
    // False, with a line on the error channel, for a cut or refused block.
    bool readSaveState(FileReadStream& in);

private:
    // The weapon in hand, the Stun Marbles included.
    Weapon* weaponInHand() const;
    void drawCrosshair();
    void drawReloadRing(const HudWeaponView& weapon, float progress);
    void drawWeaponPanels();
    void drawAmmo();
    void drawLetterbox(float amount);
    void setAnchors(float aspect);

    Player* mPlayer = nullptr;
    float mTitleTime = titleCardSeconds;
    float mMissionMeter = 1.0f;
    Vector4 mTintColour;
    bool mTintOn = false;
    bool mVisible = true;
    bool mMapShown = false;
    bool mMapOpen = false;
    std::string mMapImage;
    float mAspect = 4.0f / 3.0f;
    float mCentreX = mAspect * 0.5f;
    float mRightX = mAspect * 0.9625f;
    float mLeftX = mAspect * 0.0375f;
    std::int32_t mPromptKind = usePromptKind;
    bool mPromptFlag = false;
    std::u16string mPromptText;
    bool mPromptShown = false;
    std::u16string mMessage;
    std::vector<std::u16string> mSubtitles;
    float mZeppelinHealth = 2.0f;
    float mClock = 0.0f;
    RingState mRing;

    int mDamageShows = 0;
    Vector4 mDamageFrom;
    float mPainBlurTime = 0.0f;
    // The settings the last update saw, to notice console changes.
    bool mSettingsSeen = false;
    std::uint32_t mSeenReticle = 0;
    std::uint32_t mSeenHudColor = 0;
};

} // namespace zv
