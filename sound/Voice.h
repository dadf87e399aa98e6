#pragma once
// Voices: the lines characters say, read from ".voice" files.
//
// A voice file groups lines under cue names ("Pain", "IdleChatter", ...):
//
//     Group Pain {
//         Chance 50            // percent: the group speaks half the times asked
//         Radius 120
//         Sound { File base/sound/voice/guard/ouch1.wav Caption Ouch! }
//         Sound { File base/sound/voice/guard/ouch2.wav Rare }
//     }
//     StartImportant  Group Orders { ... }  EndImportant
//     #only base/level/depot  Group Depot { ... }  #endonly
//
// Each group plays its lines in a shuffled order without repeats until the
// list is used up, then reshuffles; a rare list is drawn from with
// RareChance (10 percent by default). Between two lines of one group lie
// 0.8 to 1.3 seconds of game time. Unimportant lines out of the listener's
// range are not spoken; important ones always are (and the caller gives
// them a gain floor).
//
// A line's caption is looked up in the caption translation table under its
// caption key; a captioned line without a CaptionKey gets group + "_" +
// the sound's name without "base/sound/" and its extension
// (Alert_voice/guard/halt1).
//
// A CharacterVoice is a character's voice set plus its chatter timer: while
// the chatter state is not 0 it asks its owner, every 3 to 20 seconds, to
// speak the cue named by the state ("IdleChatter", "NervousChatter",
// "RelievedChatter", "Fighting").
//
// Parsed sets are cached by file name and shared; the cache is emptied when
// a level is unloaded. Main thread only.

#include "core/Ref.h"
#include "core/Vector.h"
#include "sound/SoundEffect.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace zv {

struct VoiceLine {
    Ref<SoundEffect> sound;
    std::u16string caption;
    std::string captionKey;
    bool important = false;
};

class VoiceGroup {
public:
    // The next line to say at that position, or empty (chance, audibility,
    // the gap after the group's last line).
    Ref<VoiceLine> pickLine(const Vector4& position);
    // True when the gap after the last line has passed; stamps the group.
    bool canSpeak();
    static void shuffle(std::vector<Ref<VoiceLine>>& lines);

    std::vector<Ref<VoiceLine>> lines;
    std::vector<Ref<VoiceLine>> rareLines;
    float chance = 1.0f;
    float rareChance = 0.1f;
    std::uint16_t lineIndex = 0;
    std::uint16_t rareIndex = 0;
    float lastSpoken = -1.0f;
    float gap = 0.0f;
};

class VoiceSet {
public:
    // Reads the file into this set; false when it does not open.
    bool parse(const std::string& fileName);
    // The same from text already read (the file name is for messages).
    bool parseText(std::string text, const std::string& fileName);

    std::map<std::string, Ref<VoiceGroup>> groups;
};

// The level whose "#only" sections count; empty when no level is current.
// Set by the game when a level starts and ends.
void setVoiceLevel(const std::string& levelName);

Ref<VoiceSet> loadVoiceSet(const std::string& fileName, bool useCache);
void clearVoiceSets();
// The caption of every captioned normal line of the files, under its derived
// key, for the caption translation table.
bool listVoiceCaptions(const std::vector<std::string>& files, std::vector<std::string>& keys,
                       std::vector<std::string>& texts);

// group + "_" + the sound name without "base/sound/" and its extension.
std::string voiceCaptionKey(const std::string& group, const std::string& soundName);

// What a character does with a chatter cue (the game's characters).
class VoiceSpeaker {
public:
    virtual ~VoiceSpeaker() = default;
    virtual void speakCue(const std::string& cue) = 0;
};

enum ChatterState : std::int16_t {
    noChatter = 0,
    idleChatter = 1,
    nervousChatter = 2,
    relievedChatter = 3,
    fightingChatter = 4
};
// "NoChatter", "IdleChatter", ...; empty outside 0..4.
const char* chatterCueName(std::int16_t state);

class CharacterVoice {
public:
    bool setVoiceSet(const std::string& fileName);
    // A line of the cue's group placed at the position with its caption
    // translated; the caller plays it.
    Ref<VoiceLine> speak(const std::string& cue, const Vector4& position);
    void update(float dt);
    void setChatter(std::int16_t state);
    void setChatterEnabled(bool on) { chatterEnabled = on; }
    void setOwner(VoiceSpeaker* speaker) { owner = speaker; }

    VoiceSpeaker* owner = nullptr;
    Ref<VoiceSet> voiceSet;
    std::int16_t chatter = 0;
    bool chatterEnabled = true;
    float timer = 0.0f;
    float interval = std::numeric_limits<float>::infinity();
    float minInterval = 3.0f;
    float maxInterval = 20.0f;

private:
    void restartInterval();
};

// The global chatter switch (the player turns it off).
void setChatterEnabled(bool on);

} // namespace zv
