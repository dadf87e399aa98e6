/*
 * Generates the level-select hub's assets and, separately, places the hub's working objects in a
 * level. buildHub paints the menu pictures from small functions of u and v, then walks one mission
 * table to write the thumbnails, briefing texts and spoken orders; failed images and sounds are
 * passed to report while the work goes on. placeHubObjects links trigger volumes by name: using
 * the door volume, or the one at the player's feet, fires an upgrade event, and that event names
 * the volume that opens the mission grid when it is done. Those names must match between
 * upgradeAward and placeHubObjects.
 */
#include "tools/content/Hub.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tools/content/Briefings.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Objects.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Speech.h"
#include "tools/content/TimePortals.h"
#include "tools/content/Units.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/PlayerEvents.h"
#include "world/Trigger.h"

namespace content {

namespace {

const std::string upgradesFolder = "base/interface/upgrades/";
const std::string levelSelectFolder = "base/interface/levelselect/";

// One mission as the hub's table names its files.
struct Mission {
    // Neither consecutive nor in table order. It picks the briefing text and the speech group,
    // while the thumbnail colour comes from the position in the table.
    int id;
    std::string levelPath;
    // The path buildHub writes the briefing text to. It need not lie beside the level: the last
    // entry keeps it in another folder.
    std::string briefing;
    // Folder and name prefix of the three thumbnails.
    std::string thumbnails;
    // Both must be non-empty, start with a capital and carry no full stop: the voice caption joins
    // them into one sentence, lowers the second one's first letter and adds the punctuation
    // itself.
    const char* objectives[2];
};

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// order matters: writeThumbnails turns the position into a hue, so moving an entry recolours the
// pictures of those around it.
const std::vector<Mission>& missions() {
    static const std::vector<Mission> list = {
        {1, "base/level/TannenbergABC/TannenbergABC.hab", "base/level/TannenbergABC/TannenbergABC.sho",
         "base/level/TannenbergABC/thumb_", {"Cross the forest unseen", "Reach the road beyond it"}},
        {3, "base/level/TannenbergDEF/TannenbergDEF.hab", "base/level/TannenbergDEF/TannenbergDEF.sho",
         "base/level/TannenbergDEF/thumb_", {"Reach the church", "Hold it until the relief"}},
        {2, "base/level/Antietam/AntietamA2/AntietamA2.hab", "base/level/Antietam/AntietamA2/AntietamA2.sho",
         "base/level/Antietam/AntietamA2/thumb_", {"Cross the river under fire", "Take the riflemen's position"}},
        {4, "base/level/Antietam/AntietamBC/AntietamBC.hab", "base/level/Antietam/AntietamBC/AntietamBC.sho",
         "base/level/Antietam/AntietamBC/thumb_", {"Scout the woods", "Mark the guns"}},
        {5, "base/level/trap/trap.hab", "base/level/trap/trap.sho", "", {"Spring the trap", "Get out alive"}},
        {6, "base/level/stairway/stairway.hab", "base/level/stairway/stairway.sho", "base/level/stairway/thumb_",
         {"Climb the stairway", "Open the gate"}},
        {8, "base/level/TannenbergFHI/TannenbergFHI.hab", "base/level/TannenbergFHI/TannenbergFHI.sho",
         "base/level/TannenbergFHI/thumb_", {"Skirt the lakes", "Blow the bridge"}},
        {7, "base/level/Antietam/AntietamE/AntietamE.hab", "base/level/Antietam/AntietamE/AntietamE.sho",
         "base/level/Antietam/AntietamE/thumb_", {"Hold the lane", "Wait for the relief"}},
        {9, "base/level/Antietam/AntietamFG/AntietamFG.hab", "base/level/Antietam/AntietamFG/AntietamFG.sho",
         "base/level/Antietam/AntietamFG/thumb_", {"Take the bridge", "Keep it standing"}},
        {12, "base/level/trestle/trestle.hab", "base/level/trestle/trestle.sho", "base/level/trestle/thumb_trestle_",
         {"Board the train", "Uncouple the wagons"}},
        {11, "base/level/Antietam/AntietamH/AntietamH.hab", "base/level/Antietam/AntietamH/AntietamH.sho",
         "base/level/Antietam/AntietamH/thumb_", {"Storm the heights", "Silence the battery"}},
        {15, "base/level/trestle/beenhere.hab", "base/level/trestle/beenhere.sho",
         "base/level/trestle/thumb_beenhere_", {"Return to the trestle", "Find what was left"}},
        {13, "base/level/cause/cause.hab", "base/level/cause/cause.sho", "base/level/cause/thumb_",
         {"Find the cause", "Bring it back"}},
        {14, "base/level/Antietam/AntietamI/AntietamI.hab", "base/level/Antietam/AntietamI/AntietamI.sho",
         "base/level/Antietam/AntietamI/thumb_", {"Cross the ford", "Hold the far bank"}},
        {17, "base/level/oppfarm2/oppfarm2.hab", "base/level/New_Pompeii/PompeiiA.sho",
         "base/level/new_pompeii/thumb_", {"Reach the farm", "End it"}},
    };
    return list;
}

// A saturated colour around the hue circle.
Colour hue(float h) {
    // Each channel is the same trapezoid wave, shifted by its offset. For h = 0 red gets |0 - 3| -
    // 1 = 2, clamped to 1, while green gets |4 - 3| - 1 = 0 and blue |2 - 3| - 1 = 0, which is
    // pure red. At h = 1/3 the same sums give pure green, and h = 1 comes round to red again.
    const auto channel = [h](float offset) {
        return clamp01(std::fabs(std::fmod(h * 6.0f + offset, 6.0f) - 3.0f) - 1.0f);
    };
    return {channel(0.0f), channel(4.0f), channel(2.0f)};
}

// A framed panel: a dark fill, a lighter rim and a soft gradient.
Colour panel(float u, float v, const Colour& tint, float rim) {
    // Distance to the nearest border in texture coordinates, not pixels, so on an image that is
    // not square the rim differs slightly in thickness: 0.01 is about 2.6 pixels across a width of
    // 256 but 1.9 across a height of 192.
    const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
    if (edge < rim)
        return {0.7f, 0.6f, 0.4f, 1.0f};
    // The fill stays dark whatever the tint: shade runs from 0.12 to 0.22 and a full tint channel
    // adds only 0.2, so no channel passes 0.42.
    const float shade = 0.12f + 0.1f * v;
    return {shade + 0.2f * tint.r, shade + 0.2f * tint.g, shade + 0.2f * tint.b, 0.92f};
}

void writeScreens() {
    // Ties each write to a report under the same path, so a picture added through it cannot fail
    // unnoticed.
    const auto image = [](const std::string& path, int w, int h, bool alpha,
                          const std::function<Colour(float, float)>& pattern) {
        report(writeImage(path, w, h, alpha, pattern), path);
    };
    // The hub's full-screen backdrop and its two panels.
    image(levelSelectFolder + "mom_screen_bg.tga", 128, 64, false, [](float u, float v) {
        // Sixty radians make about nine and a half stripes down the image, some 6.7 of its 64 rows
        // each; a much higher factor would alias at this size.
        const float stripe = 0.5f + 0.5f * std::sin(v * 60.0f);
        return Colour{0.08f + 0.04f * stripe, 0.1f + 0.05f * u, 0.14f + 0.06f * stripe};
    });
    image(levelSelectFolder + "missionbriefbg.tga", 256, 192, true,
          [](float u, float v) { return panel(u, v, Colour{0.3f, 0.5f, 0.9f}, 0.01f); });
    image(levelSelectFolder + "level_select_bg.tga", 256, 192, true,
          [](float u, float v) { return panel(u, v, Colour{0.9f, 0.6f, 0.2f}, 0.01f); });
    // A red stamp across a completed mission's cell.
    image(levelSelectFolder + "completed.tga", 128, 128, true, [](float u, float v) {
        // The halves cancel, leaving |u - v|: the distance from the diagonal where u equals v.
        // Outside the band alpha is 0, so the cell beneath stays visible.
        const float band = std::fabs((u - 0.5f) - (v - 0.5f));
        return band < 0.08f ? Colour{0.85f, 0.1f, 0.1f, 0.85f} : Colour{0, 0, 0, 0};
    });

    // The upgrade menu: its backdrop, its board and its buttons.
    image(upgradesFolder + "weapon_table_bg.tga", 128, 64, false, [](float u, float v) {
        const float grain = fractalNoise(u, v, 8, 3, 401);
        return Colour{0.18f + 0.1f * grain, 0.12f + 0.06f * grain, 0.07f};
    });
    image(upgradesFolder + "background.tga", 256, 192, true,
          [](float u, float v) { return panel(u, v, Colour{0.5f, 0.4f, 0.2f}, 0.01f); });
    const auto button = [&](const std::string& name, const Colour& fill, const Colour& border) {
        image(upgradesFolder + name, 128, 32, true, [fill, border](float u, float v) {
            // The two limits differ because the button is four times as wide as it is high: 0.03
            // of 128 pixels and 0.1 of 32 pixels are both between three and four pixels, which
            // gives an even frame.
            const bool rim = u < 0.03f || u > 0.97f || v < 0.1f || v > 0.9f;
            return rim ? border : fill;
        });
    };
    const Colour dark{0.2f, 0.18f, 0.15f, 0.9f}, light{0.75f, 0.65f, 0.45f, 1.0f}, gold{0.98f, 0.65f, 0.08f, 1.0f};
    // One focus picture serves the three spellings the menus ask for: files
    // are found without regard to letter case.
    button("confirm.tga", dark, light);
    button("confirm_over.tga", Colour{0.35f, 0.3f, 0.2f, 0.95f}, gold);
    for (const char* tab : {"rifle_btn", "sidearm_btn"}) {
        button(std::string(tab) + ".tga", dark, light);
        button(std::string(tab) + "_OVER.tga", Colour{0.35f, 0.3f, 0.2f, 0.95f}, gold);
        button(std::string(tab) + "_PERM.tga", Colour{0.45f, 0.35f, 0.15f, 1.0f}, gold);
    }
    button("unpurchased.tga", dark, light);
    button("purchased_unconfirmed.tga", Colour{0.8f, 0.75f, 0.6f, 1.0f}, gold);
    for (int level = 1; level <= 3; ++level) {
        // Higher levels get a brighter fill: f is 0.25, 0.5 and 0.75, so red rises through 0.6,
        // 0.7 and 0.8 and green through 0.525, 0.6 and 0.675, while blue stays at 0.2.
        const float f = 0.25f * static_cast<float>(level);
        button("purchased" + std::to_string(level) + ".tga", Colour{0.5f + f * 0.4f, 0.45f + f * 0.3f, 0.2f, 1.0f},
               gold);
    }
}

// The three thumbnails of a mission: its picture, the same lit with a gold
// frame, and a grey one while locked.
void writeThumbnails(const Mission& m, int index) {
    // The divisor is the number of entries in missions(). With indices 0 to 14 the hue stops short
    // of 1, which would repeat the first mission's red; a sixteenth entry needs a larger divisor.
    const Colour tint = hue(static_cast<float>(index) / 15.0f);
    const auto scene = [tint](float u, float v) {
        // The ground's edge waves between 0.23 and 0.47 of the height. Only the tint's red shifts
        // the wave, so missions with equal red share an outline and differ in colour alone.
        const float hill = 0.35f + 0.12f * std::sin(u * 9.0f + tint.r * 4.0f);
        if (v < hill)
            return Colour{0.25f * tint.r + 0.1f, 0.3f * tint.g + 0.2f, 0.25f * tint.b + 0.1f};
        return Colour{0.5f + 0.4f * tint.r * v, 0.5f + 0.3f * tint.g * v, 0.6f + 0.3f * tint.b};
    };
    // The prefix is joined as it stands, so it must end where the file name continues. Two
    // missions share the trestle folder and are kept apart only by their prefixes.
    const std::string up = m.thumbnails + "up.tga";
    report(writeImage(up, 128, 96, false, scene), up);
    const std::string rollover = m.thumbnails + "rollover.tga";
    report(writeImage(rollover, 128, 96, false,
                      [scene](float u, float v) {
                          if (u < 0.04f || u > 0.96f || v < 0.05f || v > 0.95f)
                              return Colour{0.98f, 0.65f, 0.08f};
                          const Colour c = scene(u, v);
                          // The sky's red can reach 0.9, and 0.9 * 1.3 is 1.17, hence the cap at
                          // 1.
                          return Colour{std::min(1.0f, c.r * 1.3f), std::min(1.0f, c.g * 1.3f),
                                        std::min(1.0f, c.b * 1.3f)};
                      }),
           rollover);
    const std::string disabled = m.thumbnails + "disabled.tga";
    report(writeImage(disabled, 128, 96, false,
                      [scene](float u, float v) {
                          const Colour c = scene(u, v);
                          // Three tenths of the average brightness plus 0.1, which squeezes the
                          // scene into greys from 0.1 to 0.4: an average of 0.5 becomes 0.25.
                          const float g = 0.3f * (c.r + c.g + c.b) / 3.0f + 0.1f;
                          return Colour{g, g, g};
                      }),
           disabled);
}

// The pictures and the sound every briefing shares: a map, a photograph, a
// radar sweep of eight frames and a radio crackle.
void writeBriefingMedia() {
    std::string path = briefingFolder + "map.tga";
    report(writeImage(path, 256, 256, false,
                      [](float u, float v) {
                          const float land = fractalNoise(u, v, 4, 4, 411);
                          // Eight cells across 256 pixels are 32 pixels each, and 0.03 of a cell
                          // is just under one pixel, so grid lines come out one pixel wide. A
                          // smaller limit or image could lose them.
                          const bool grid = std::fmod(u * 8.0f, 1.0f) < 0.03f || std::fmod(v * 8.0f, 1.0f) < 0.03f;
                          const float paper = land > 0.5f ? 0.8f : 0.65f;
                          return grid ? Colour{0.4f, 0.3f, 0.2f} : Colour{paper, paper * 0.92f, paper * 0.75f};
                      }),
           path);
    path = briefingFolder + "photo.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float g = 0.25f + 0.5f * fractalNoise(u, v, 6, 3, 419) * (0.6f + 0.4f * v);
                          return Colour{g * 1.05f, g, g * 0.85f};
                      }),
           path);
    for (int frame = 0; frame < briefingRadarFrames; ++frame) {
        // "radar_000.tga" takes 14 bytes with its terminator, so the buffer has room to spare for
        // the three-digit frame number.
        char name[16];
        std::snprintf(name, sizeof name, "radar_%03d.tga", frame);
        path = briefingFolder + name;
        // The multiplication comes first and is done in float, so the division keeps its fraction.
        // The last frame stops one step short of a full turn, so the sequence repeats without
        // showing the same angle twice running.
        const float sweep = 6.2831853f * static_cast<float>(frame) / briefingRadarFrames;
        report(writeImage(path, 64, 64, true,
                          [sweep](float u, float v) {
                              const float x = u - 0.5f, y = v - 0.5f, r = std::sqrt(x * x + y * y);
                              if (r > 0.48f)
                                  return Colour{0, 0, 0, 0};
                              // atan2 gives -pi to pi and the sweep may be almost two pi, so the
                              // difference can lie below minus two pi. That takes two turns to
                              // bring back above zero, hence a loop and not a single correction.
                              float d = std::atan2(y, x) - sweep;
                              while (d < 0.0f)
                                  d += 6.2831853f;
                              // Full at the sweep angle and gone 1.2 radians further round: at d =
                              // 0.6 the glow is 0.5 and green is 0.3 + 0.35 = 0.65. The rest of
                              // the disc keeps a green of 0.3.
                              const float glow = std::max(0.0f, 1.0f - d / 1.2f);
                              return Colour{0.05f, 0.3f + 0.7f * glow, 0.1f, 0.9f};
                          }),
               path);
    }
    path = "base/sound/briefing/radio.wav";
    // The slow sine shapes the noise into two swells: it starts from silence and passes through
    // zero again at about 0.35 s of the 0.6 s.
    report(writeSound(path, 0.6f, [](float t) { return 0.3f * noiseAt(t, 3000.0f) * std::sin(t * 9.0f); }), path);
}

// Makes a new event on each call, so the two volumes that use it do not share one. The cast is
// unchecked and relies on the factory returning an UpgradeEvent for eventUpgrade.
zv::Ref<zv::Event> upgradeAward() {
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventUpgrade);
    auto& award = static_cast<zv::UpgradeEvent&>(*event);
    award.pointsPossible = 4;
    award.subtractContinuityMistakes = 0;
    award.showUpgradeMenu = 1;
    award.resetContinuityMistakes = 0;
    // Must equal the name placeHubObjects gives the volume that opens the mission grid; otherwise
    // closing the menu would not lead there.
    award.onDone = "hut_mission_call";
    return event;
}

// The villager's voice: the soldiers' lines, then each mission's briefing
// read out in his own voice, heard across the level (he may stand far from
// where the player opens the hub).
bool writeBriefingVoice() {
    std::string text = "// The villager: the soldiers' lines and the briefings he reads out.\n"
                       "#include base/character/soldier.voice\n";
    bool ok = true;
    for (const Mission& m : missions()) {
        std::string second = m.objectives[1];
        // tolower is undefined for negative values, which a plain char may hold, so the character
        // goes through unsigned char first.
        second[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(second[0])));
        const std::string group = briefingSpeech(m.id);
        const std::string caption = std::string("Your orders. ") + m.objectives[0] + ", then " + second + ".";
        // Where it cannot be spoken: a low murmur about as long as the words.
        const VoiceCue cue{group.c_str(), caption.c_str(), 110.0f, 0.07f * static_cast<float>(caption.size())};
        const std::string wav = voiceFileName("base/sound/voice/briefer/", cue);
        const bool written = writeSpokenLine(wav, caption, brieferSpeaker, [&] {
            return writeSound(wav, cue.seconds, [&cue](float t) {
                // Fades in over the first 33 ms and out over the last 125 ms, so the tone neither
                // starts nor stops with a click. The next line makes it swell four times a second,
                // like syllables.
                const float envelope = std::fmin(1.0f, t * 30.0f) * std::fmin(1.0f, (cue.seconds - t) * 8.0f);
                const float syllables = 0.5f + 0.5f * std::sin(2.0f * pi * 4.0f * t);
                return 0.5f * envelope * syllables * std::sin(2.0f * pi * cue.pitch * t);
            });
        });
        report(written, wav);
        // The line is written before this test, so one failure does not keep later missions from
        // getting theirs. The group text is added either way, and the voice file still names a
        // recording that failed.
        ok = ok && written;
        text += voiceGroupText(cue, wav, 400);
    }
    writeText(civilianVoice, text);
    return ok;
}

} // namespace

void buildHub() {
    writeScreens();
    writeBriefingMedia();
    // One failed line is enough to report the whole voice file, in addition to the report for the
    // recording itself.
    report(writeBriefingVoice(), civilianVoice);
    int index = 0;
    for (const Mission& m : missions()) {
        // The trap shows the first mission's pictures.
        if (!m.thumbnails.empty())
            writeThumbnails(m, index);
        // Counts missions without pictures too, so each keeps its own place on the hue circle: the
        // trap uses up 4, and the stairway after it gets 5/15, pure green.
        ++index;
        writeText(m.briefing, briefingFileText(m.id, m.objectives[0], m.objectives[1]));
    }

    // The character upgrades the upgrade menu reads beside the first one.
    writeText("base/character/player2.guy", guyInUnits("// The second character upgrade.\nMaxHealth 150\nHealth 150\n"
                                                       "SprintSpeed 9\n"));
    writeText("base/character/player3.guy", guyInUnits("// The third character upgrade.\nMaxHealth 175\nHealth 175\n"
                                                       "SprintSpeed 10\n"));
}

void placeHubObjects(LevelPlan& plan, const zv::Vector4& door, const zv::Vector4& portal,
                     const zv::Vector4& standing) {
    // The door's use awards points and opens the upgrade menu.
    zv::Ref<zv::TriggerObject> counter = addTriggerVolume(plan, "hut_door", door.x, door.y, door.z, 1.0f, 1.2f, 1.0f);
    // Where the player stands: the same use, offered only to a player who
    // looks straight down (a cube, so that its turn keeps its extent).
    zv::Ref<zv::TriggerObject> feet =
        addTriggerVolume(plan, "hut_door_here", standing.x, standing.y, standing.z, 3.0f, 3.0f, 3.0f);
    // Closing the upgrade menu opens the mission grid.
    zv::Ref<zv::TriggerObject> call =
        addTriggerVolume(plan, "hut_mission_call", door.x, door.y + 3.0f, door.z, 0.3f, 0.3f, 0.3f);
    // The hub activates this on leaving; it has nothing more to do here.
    zv::Ref<zv::TriggerObject> away =
        addTriggerVolume(plan, "MomMenuDeactivate", door.x, door.y + 4.0f, door.z, 0.3f, 0.3f, 0.3f);
    placeTimePortal(plan, "MomsPortal", portal, "");
    // Tested once for all four volumes: if one is missing, none is wired up, so the hub is never
    // left with a menu that leads nowhere. The portal has been placed by then and does not depend
    // on them.
    if (counter.isNull() || feet.isNull() || call.isNull() || away.isNull())
        return;
    // The bare pointers are valid here because counter and feet hold their objects until the
    // function ends.
    for (zv::TriggerObject* volume : {counter.get(), feet.get()}) {
        zv::Trigger& use = *volume->getTrigger();
        use.activation = zv::triggerPromptOnce;
        use.usePrompt = "Spend upgrade points";
        use.useTime = 0.2f;
        use.addConnection("player", upgradeAward(), 0.0f);
    }
    // The volume's third axis points down: facing it is looking down.
    zv::Matrix4 down = feet->getTransform();
    // Replaces the second and third axes with (0, 0, 1) and (0, -1, 0), a quarter turn about the
    // first. With the first axis at (1, 0, 0) the three stay perpendicular and right-handed;
    // changing only one row would skew the volume. The position is left as it was.
    down.M[4] = 0.0f, down.M[5] = 0.0f, down.M[6] = 1.0f;
    down.M[8] = 0.0f, down.M[9] = -1.0f, down.M[10] = 0.0f;
    feet->setTransform(down);
    zv::Trigger& here = *feet->getTrigger();
    here.facingCheck = true;
    // Ten degrees in radians, about 0.175.
    here.facingAngle = 10.0f * 3.14159265f / 180.0f;

    zv::Trigger& grid = *call->getTrigger();
    // Nobody can set this volume off by touching it, so its place above the door is of no
    // consequence; it is reached by name, through the upgrade event's onDone.
    grid.activatorFilter = zv::activatorNobody;
    grid.addConnection("player", zv::EventFactory::create(zv::eventActivateMomMenu), 0.0f);
    away->getTrigger()->activatorFilter = zv::activatorNobody;
}

} // namespace content
