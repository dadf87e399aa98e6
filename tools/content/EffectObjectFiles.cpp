#include "tools/content/EffectObjectFiles.h"

#include "nature/WaterSurface.h"
#include "tools/content/Units.h"

namespace content {

namespace {

// The lakes' bridge: whole it is walked on; blown, it throws its deck,
// bents and rails with a blast, smoke and the water it lifts.
std::string bridgeEffectText() {
    const std::string splash = std::string("Particle { File ") + zv::waterSplashSystemFile + " Offset ";
    std::string text = "// A charge on a wooden bridge: the bridge goes up in planks and beams.\n"
                       "OneShot PlayAllSounds\n"
                       "Mesh base/effect/lakes/bridge.mesh PhysicsType Static Mesh\n";
    text += "Particle { File base/particle/effects/sparkshower.part Offset " + lengthText({0, 1.4f, 0}) + " }\n";
    text += "Particle { File base/particle/demo/smoke.part Offset " + lengthText({0, 1.2f, 0}) + " }\n";
    text += splash + lengthText({0, 0, -2.5f}) + " }\n";
    text += splash + lengthText({0, 0, 2.5f}) + " }\n";
    text += "Sound { File base/sound/explosives/blast2.wav Radius " + lengthText({150}) + " }\n";
    text += "Shake { Amount 1.5 Radius " + lengthText({30}) + " HasFallOff }\n";
    text += "Explosion { Damage 40 Radius " + lengthText({4}) + " Force 2 ShrapnelDamage 2 }\n";
    text += "BreakApart { Force 6\n";
    for (const char* piece :
         {"deck1", "deck2", "deck3", "deck4", "deck5", "deck6", "deck7", "bent1", "bent2", "rail1", "rail2"})
        text += std::string("  Piece { PhysicsType Dynamic Box Mesh base/effect/lakes/") + piece + ".mesh Life 30 }\n";
    return text + "}\n";
}

} // namespace

std::vector<std::pair<std::string, std::string>> effectObjectTexts() {
    return {
        // The portal's flash as it opens, started at once.
        {"base/effect/portal.eff",
         "// A time portal opening: a burst of sparks at its heart.\n"
         "InitiallyActive\n"
         "Particle { File base/particle/effects/portalflash.part Offset " + lengthText({0, 2, 0}) + " }\n"},
        {"base/effect/portalclose.eff",
         "// A time portal closing: the sparks fall in on themselves.\n"
         "InitiallyActive\n"
         "Particle { File base/particle/effects/portalflash.part Offset " + lengthText({0, 2, 0}) + " }\n"},
        // Started by the hall's lever: a shower of sparks from the ceiling.
        {hallSparksEffect,
         "// Sparks showering from a broken cable when the lever is pulled.\n"
         "Particle { File base/particle/effects/sparkshower.part Offset " + lengthText({0, 3.3f, 0}) + " }\n"},
        // The depot's destructable: smoke once hurt, a small blast when it
        // gives way.
        {crateHurtEffect,
         "// Smoke from a damaged crate.\n"
         "Particle { File base/particle/demo/smoke.part Offset " + lengthText({0, 0.5f, 0}) + " }\n"},
        {crateDeadEffect,
         "// The crate gives way: sparks, a small blast and its shrapnel.\n"
         "Particle { File base/particle/effects/sparkshower.part Offset " + lengthText({0, 0.5f, 0}) + " }\n"
         "Explosion { Damage 20 Radius 3 Force 0.5 ShrapnelDamage 5 }\n"
         "Shake { Amount 1 Radius 15 HasFallOff }\n"},
        // The woods' battery marked: a smoke pot's plume.
        {gunMarkerEffect,
         "// A smoke pot marking a target: a plume from the ground.\n"
         "Particle { File base/particle/demo/smoke.part Offset " + lengthText({0, 0.3f, 0}) + " }\n"
         "Particle { File base/particle/demo/smoke.part Offset " + lengthText({0, 1.5f, 0}) + " }\n"},
        // A guard laser: a red beam with a light at each end.
        {guardLaserEffect,
         "// A red guard beam along the object's z axis.\n"
         "Laser {\n"
         "  Width 2 Range 60 Dir 0 0 1 Offset " + lengthText({0, 1, 0}) + "\n"
         "  Color 1 0.1 0.05 1\n"
         "  SpeckleWidth 1.5 FlareOverExtend 1\n"
         "  LightRadius 4 LightIntensity 1.5 StartLight EndLight\n"
         "}\n"},
        // The trap's log swinging on its ropes over the ravine's floor, once
        // started, for good.
        {deadfallEffect,
         "// A log hung on two ropes, swinging across the path.\n"
         "Mesh base/effect/trap/deadfall.mesh\n"
         "Skeleton base/effect/trap/deadfall.skel\n"
         "Animation base/effect/trap/swing.anim\n"
         "AnimLoop\n"},
        // The trap's barricade blown apart: its posts and planks fly, with
        // sparks, smoke, a blast and its rattle.
        {barricadeEffect,
         "// A charge under a barricade of planks: the barricade gives way in pieces.\n"
         "OneShot PlayAllSounds\n"
         "Mesh base/effect/trap/barricade.mesh PhysicsType Static Box\n"
         "Particle { File base/particle/effects/sparkshower.part Offset " + lengthText({0, 1, 0}) + " }\n"
         "Particle { File base/particle/demo/smoke.part Offset " + lengthText({0, 0.5f, 0}) + " }\n"
         "Sound { File base/sound/explosives/blast1.wav Radius " + lengthText({120}) + " }\n"
         "Shake { Amount 1 Radius " + lengthText({20}) + " HasFallOff }\n"
         "Explosion { Damage 10 Radius " + lengthText({3}) + " Force 1 ShrapnelDamage 1 }\n"
         "BreakApart { Force 4\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/trap/post1.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/trap/post2.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/trap/plank1.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/trap/plank2.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/trap/plank3.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/trap/plank4.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/trap/plank5.mesh Life 30 }\n"
         "}\n"},
        // The stairway's barred gate, the same smoking once hurt, and blown
        // apart into its leaves and its bar.
        {gateEffect,
         "// A barred gate of oak boards.\n"
         "Mesh base/effect/stairway/gate.mesh PhysicsType Static Box\n"},
        {gateHurtEffect,
         "// The barred gate, splintered and smoking.\n"
         "Mesh base/effect/stairway/gate.mesh PhysicsType Static Box\n"
         "Particle { File base/particle/demo/smoke.part Offset " + lengthText({-0.5f, 1.2f, 0}) + " }\n"},
        {gateDeadEffect,
         "// The gate gives way: its leaves and its bar thrown in.\n"
         "OneShot PlayAllSounds\n"
         "Mesh base/effect/stairway/gate.mesh PhysicsType Static Box\n"
         "Particle { File base/particle/effects/sparkshower.part Offset " + lengthText({0, 1.2f, 0}) + " }\n"
         "Sound { File base/sound/explosives/blast2.wav Radius " + lengthText({120}) + " }\n"
         "BreakApart { Force 3\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/stairway/gate_left.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/stairway/gate_right.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/stairway/gate_bar.mesh Life 30 }\n"
         "}\n"},
        // The bridge's barricade: carts' timbers across the deck, smoking
        // once hurt, thrown apart by a charge.
        {bridgeBarricadeEffect,
         "// A barricade of timbers and a cart across a bridge.\n"
         "Mesh base/effect/bridge/barricade.mesh PhysicsType Static Box\n"},
        {bridgeBarricadeHurtEffect,
         "// The barricade, splintered and smoking.\n"
         "Mesh base/effect/bridge/barricade.mesh PhysicsType Static Box\n"
         "Particle { File base/particle/demo/smoke.part Offset " + lengthText({0, 1, 0}) + " }\n"},
        {bridgeBarricadeDeadEffect,
         "// The charge goes off: the barricade's timbers fly, smoke and a blast.\n"
         "OneShot PlayAllSounds\n"
         "Mesh base/effect/bridge/barricade.mesh PhysicsType Static Box\n"
         "Particle { File base/particle/effects/sparkshower.part Offset " + lengthText({0, 1, 0}) + " }\n"
         "Particle { File base/particle/demo/smoke.part Offset " + lengthText({0, 0.5f, 0}) + " }\n"
         "Sound { File base/sound/explosives/blast1.wav Radius " + lengthText({150}) + " }\n"
         "Shake { Amount 1 Radius " + lengthText({25}) + " HasFallOff }\n"
         "BreakApart { Force 5\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/bridge/cart.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/bridge/beam1.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/bridge/beam2.mesh Life 30 }\n"
         "  Piece { PhysicsType Dynamic Box Mesh base/effect/bridge/beam3.mesh Life 30 }\n"
         "}\n"},
        // The lakes' bridge, blown by the player's charge.
        {bridgeEffect, bridgeEffectText()},
    };
}

} // namespace content
