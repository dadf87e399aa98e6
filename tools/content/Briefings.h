#pragma once
// The text of a mission's briefing slide show, as the content builder writes
// it (and the fuzz seeds take it).

#include <string>

namespace content {

// The folder of the pictures every briefing shares, and the radar sweep's
// frame count.
inline const std::string briefingFolder = "base/interface/briefing/";
constexpr int briefingRadarFrames = 8;

// The hub level's character who reads the briefings out, and the group of
// his voice that speaks the mission's.
inline const std::string briefingSpeaker = "villager";
inline std::string briefingSpeech(int missionId) {
    return "Briefing" + std::to_string(missionId);
}

// Two slides: the map with the radar sweep over it and the radio's crackle,
// then the photograph fading in beside the map; the two objectives print
// beside the pictures, and the speaker reads them out.
std::string briefingFileText(int missionId, const std::string& firstObjective, const std::string& secondObjective);

} // namespace content
