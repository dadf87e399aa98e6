#pragma once
// The player's head-up display, as far as the player needs it before the
// drawn display exists: it keeps the texts and switches the player sets (the
// prompt, the message line, the subtitles, the map, the formation marker)
// so that they can be read back, and draws nothing.
//
// A prompt of kind 34 (the use prompt of a trigger volume) stays until it is
// cleared and, while it is shown, every further prompt is ignored.
//
// Save block (little-endian): active objective count u16, finished count u16
// (no objective is kept yet: both 0, and a block holding any is refused),
// current objective id i16 (-1), visible flag u8, title-card time f32.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Vector.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

class PlayerHUD {
public:
    static constexpr std::int32_t usePromptKind = 34;

    void setPrompt(std::int32_t kind, bool flag, const std::u16string& text);
    void clearPrompt();
    bool isPromptShown() const { return mPromptShown; }
    const std::u16string& promptText() const { return mPromptText; }
    std::int32_t promptKind() const { return mPromptKind; }

    void setMessage(const std::u16string& text) { mMessage = text; }
    const std::u16string& message() const { return mMessage; }
    void addSubtitle(const std::u16string& text) { mSubtitles.push_back(text); }
    const std::vector<std::u16string>& subtitles() const { return mSubtitles; }

    void showMap(bool on) { mMapShown = on; }
    void toggleMap() { mMapShown = !mMapShown; }
    bool isMapShown() const { return mMapShown; }
    void setMapImage(const std::string& path) { mMapImage = path; }
    const std::string& mapImage() const { return mMapImage; }

    void showAmmo() { ++mAmmoShows; }
    int ammoShows() const { return mAmmoShows; }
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
    void setTint(const Vector4& meetingPoint) {
        mTint = meetingPoint;
        mTintOn = true;
    }
    void clearTint() { mTintOn = false; }
    bool isTintOn() const { return mTintOn; }
    void setVisible(bool on) { mVisible = on; }
    bool isVisible() const { return mVisible; }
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
    void update(float dt) { mTitleTime = mTitleTime > dt ? mTitleTime - dt : 0.0f; }

    bool writeSaveState(FileWriteStream& out) const;
    // False, with a line on the error channel, for a cut or refused block.
    bool readSaveState(FileReadStream& in);

private:
    std::u16string mPromptText;
    std::int32_t mPromptKind = 0;
    bool mPromptShown = false;
    std::u16string mMessage;
    std::vector<std::u16string> mSubtitles;
    bool mMapShown = false;
    std::string mMapImage;
    int mAmmoShows = 0;
    int mDamageShows = 0;
    Vector4 mDamageFrom;
    float mPainBlurTime = 0.0f;
    Vector4 mTint;
    bool mTintOn = false;
    bool mVisible = true;
    float mTitleTime = 0.0f;
};

} // namespace zv
