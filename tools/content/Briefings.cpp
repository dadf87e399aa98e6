/*
 * Builds a mission's briefing script as one string by splicing the mission's number, its two
 * objectives and the header's shared folder, speaker and frame count into a fixed two-slide
 * layout; nothing is written to disk here.
 */
#include "tools/content/Briefings.h"

namespace content {

// Both objectives go in verbatim, each on its own indented line, so a line break inside one would
// spill into the script as a further line.
std::string briefingFileText(int missionId, const std::string& firstObjective, const std::string& secondObjective) {
    std::string text = "// The briefing of mission " + std::to_string(missionId) + "\n";
    // Pictures are placed within the 512 by 512 slide: the radar spans 320 to 480 across, the
    // photograph 256 to 480 both ways.
    text += "slidedimensions 512 512\n"
            "speech " + briefingSpeaker + " " + briefingSpeech(missionId) + "\n"
            "slide\n"
            "    duration 4\n"
            "    layer texture \"" + briefingFolder + "map.tga\" startposition 0 0 512 512\n"
            "    layer animatedtexture \"" + briefingFolder + "radar_\" " + std::to_string(briefingRadarFrames) +
            " 1.5 loop\n"
            "        fadein 0.5 show 1 startposition 320 32 160 160\n"
            "    sound soundeffect \"base/sound/briefing/radio.wav\" starttime 0.2\n"
            "slide\n"
            "    duration 6\n"
            "    layer texture \"" + briefingFolder + "map.tga\" startposition 0 0 512 512\n"
            "    layer texture \"" + briefingFolder + "photo.tga\"\n"
            "        fadein 0 show 1 fadeout 5 hide 6 startposition 256 256 224 224\n"
            "beginobjectives\n"
            "    " + firstObjective + "\n"
            "objectivetext\n"
            "    " + secondObjective + "\n"
            "endobjectives\n"
            "endshow\n";
    return text;
}

} // namespace content
