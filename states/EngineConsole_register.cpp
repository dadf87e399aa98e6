// The order in which the engine's commands join the console. A later name
// replaces an earlier one: the game console's "exit" and "quit", registered
// after these, replace the immediate exits, while "kill" stays one.

#include "states/EngineConsole.h"

#include "ai/SoldierBrain.h"
#include "core/ConsoleVariable.h"
#include "effects/ConsoleParticles.h"
#include "states/EngineConsolePost.h"
#include "states/GameState.h"
#include "gui/PostEffectEditor.h"
#include "physics/PhysicsStats.h"
#include "render/Shader.h"

namespace zv {
namespace EngineConsole {

void registerFunctions(Console& console) {
    // Each command is created with new and handed straight to a Ref, so the console's handle owns
    // it and nothing here deletes it. The lambda holds the console by reference, which is fine
    // because it is used only while this function runs.
    auto reg = [&console](const char* name, Function* f) { console.registerFunction(name, Ref<Function>(f)); };

    reg("check-gl", new CheckGLFunction);
    reg("load-filter", new LoadFilterFunction);
    reg("phys-version", new PhysicsVersionFunction);
    // The post commands join at this point in the order, so a name registered further down would
    // take the place of the same name among them.
    registerPostFunctions(console);

    // Both NPC commands go by the same kind number but act differently: the clearing one sets the
    // lifetime of the objects to 0, the killing one deals them lethal damage. The two numbers have
    // to change together.
    reg("clear-npcs", new ClearClassFunction(7));
    reg("kill-npcs", new KillClassFunction(7));
    reg("delete", new DeleteFunction);
    // The number given here counts only when the command is typed without an argument. With one,
    // as in "clear-class 16", the argument alone picks the objects.
    reg("clear-class", new ClearClassFunction(-1));
    // Each row ties a command name to the object kind it removes, so a new clearing command needs
    // only a new row. The numbers must agree with what getKind() returns; 3 must also stay equal
    // to treeKind in the world commands, or "clear-trees" would leave the tree groups standing.
    static const struct {
        const char* name;
        std::int32_t kind;
    } clears[] = {{"clear-apex", 45},      {"clear-meshes", 4},      {"clear-trees", 3},    {"clear-items", 14},
                  {"clear-water", 5},      {"clear-doors", 16},      {"clear-sounds", 9},   {"clear-hints", 19},
                  {"clear-particles", 10}, {"clear-formations", 24}, {"clear-triggers", 18}, {"clear-machines", 35}};
    for (const auto& c : clears)
        reg(c.name, new ClearClassFunction(c.kind));
    // Grass needs a class of its own because its fields stand in the level's grass list and not
    // among the objects that ClearClassFunction walks.
    reg("clear-grass", new ClearGrassFunction);

    reg("reload-filters", new ReloadFiltersFunction);
    reg("reload-shaders", new ReloadShadersFunction);
    reg("reload-tex", new ReloadTexFunction);
    reg("reload-effects", new ReloadEffectsFunction);
    reg("sound", new SoundFunction);
    reg("sound.volume", new SoundVolumeFunction);
    reg("screenshotmode", new ScreenShotModeFunction);
    // Being static, the binding is made on the first call only and is then kept until the program
    // ends. The cast to void below merely keeps the compiler from warning about an unused
    // variable.
    static const auto screenshotVariable = bindConsoleVariable("screenshotres", &screenshotWidth);
    (void)screenshotVariable;

    reg("player.teleport", new TeleportFunction);
    reg("playtime", new PlayTimeFunction);
    reg("vrd.on", new VRDConnectFunction);
    reg("vrd.off", new VRDDisconnectFunction);
    reg("ammo", new AmmoCheatFunction);
    reg("guns", new GunsCheatFunction);
    reg("guns.reload", new ReloadGunsFunction);
    reg("guns.upgrade", new UpgradeGunsFunction);
    reg("guns.points", new SetUpgradePointsFunction);
    reg("exit", new KillFunction);
    reg("quit", new KillFunction);
    reg("kill", new KillFunction);
    reg("clear-dead", new ClearDeadFunction);
    reg("toggle-frustum-update", new ToggleFrustumUpdateFunction);
    reg("pause", new PauseFunction);
    reg("mo-health", new HealthCheatFunction);
    reg("health", new HealthCheatFunction);
    reg("flood", new FloodFunction);
    reg("shaders", new ReloadShadersFunction);
    reg("memstats", new SaveMemStatsFunction);
    reg("physxstats", new SavePhysxStatsFunction);
    reg("memdbg", new CRTDebugFunction);
    reg("sounds", new ReloadSoundsFunction);
    reg("playsound", new PlaySoundFunction);
    reg("graphics", new GraphicsSettingsFunction);
    reg("loc", new PrintPositionFunction);
    reg("location", new PrintPositionFunction);
    reg("position", new PrintPositionFunction);

    // Each row becomes a separate EnvironmentFunction. A command that has a path here loads it
    // whatever is typed after the name: "forest 2" still loads base/sky/forest01/environment.env.
    // A row without one leaves the choice to the argument.
    static const struct {
        const char* name;
        const char* path;
    } presets[] = {{"matrix", "base/sky/matrix/environment.env"},
                   {"daylight", "base/sky/bluesky01/environment.env"},
                   {"night", "base/sky/night02/environment.env"},
                   {"sunset", "base/sky/sunset01/environment.env"},
                   {"overcast", "base/sky/overcast01/environment.env"},
                   {"pointlight", "base/sky/pointlight/environment.env"},
                   {"forest", "base/sky/forest01/environment.env"},
                   {"dawn1", "base/sky/dawn1/environment.env"},
                   {"dawn2", "base/sky/dawn2/environment.env"},
                   {"dawn3", "base/sky/dawn3/environment.env"},
                   {"load-env", ""},
                   {"shady", "base/sky/shady02/environment.env"},
                   {"night", "base/sky/night02/environment.env"}};
    for (const auto& p : presets)
        reg(p.name, new EnvironmentFunction(p.path));

    reg("run", new RunScriptFunction);
    reg("objectstats", new UpdateLoopStatsFunction);
    reg("tree-ao", new ComputeLeafOcclusionVolumesFunction);
    reg("allexplored", new CheatLevelSelectFunction);
    reg("completelvl", new CheatLevelCompleteFunction);
    reg("specialize", new RandomSpecialFunction);
    reg("guys", new GuyFileFunction);
    reg("postfx", new PostEffectEditFunction);
    reg("perf.reset", new PerfHUDReset);
    reg("perf.print", new PerfHUDPrint);
    reg("ragdolltest", new RagdollTest);
    reg("bug", new BugReportFunction);
    // Bound once through a static, in the same way as the screenshot variable above.
    static const auto trackerVariable = bindConsoleVariable("bug.tracker", &bugTrackerAddress);
    (void)trackerVariable;
    reg("debug.crash", new CrashFunction);
    reg("lang.buildsymboltable", new BuildCharacterTable);
    reg("soundtrim", new SoundTrim);
    reg("rollcredits", new RollCreditsFunction);
    reg("particle", new ParticleFunction);
    reg("ai.brains", new BrainListFunction);
}

} // namespace EngineConsole

namespace ApexConsole {

std::string ExampleFunction::execute(const std::string&) {
    return "bar";
}

// Kept apart from the engine's registration, with an "apex." prefix on the name, so it cannot
// displace one of the engine commands listed above.
void registerFunctions(Console& console) {
    console.registerFunction("apex.foo", Ref<Function>(new ExampleFunction));
}

} // namespace ApexConsole

} // namespace zv
