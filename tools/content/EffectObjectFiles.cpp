#include "tools/content/EffectObjectFiles.h"

#include "tools/content/Units.h"

namespace content {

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
        // A guard laser: a red beam with a light at each end.
        {"base/effect/depot/laser.eff",
         "// A red guard beam along the object's z axis.\n"
         "Laser {\n"
         "  Width 2 Range 60 Dir 0 0 1 Offset " + lengthText({0, 1, 0}) + "\n"
         "  Color 1 0.1 0.05 1\n"
         "  SpeckleWidth 1.5 FlareOverExtend 1\n"
         "  LightRadius 4 LightIntensity 1.5 StartLight EndLight\n"
         "}\n"},
    };
}

} // namespace content
