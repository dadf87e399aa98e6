// The impact table, the decal systems and the sound pools: built at each
// level load, stepped every frame, gathered with the visible sets.

#include "effects/Impacts.h"

#include <string>

#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/Squib.h"
#include "scene/VisibleSet.h"
#include "sound/SoundPool.h"

namespace zv::pmaterial {

// Global tables for what a hit shows and sounds like, and the functions that fill, step, draw and
// empty them. initImpacts frees whatever an earlier load left and then fills the sound pools, the
// decal systems and the squib table from the constant rows below. From then on updateImpacts
// advances the squibs and decals, and collectImpactSystems hands the same objects to a visible
// set. The squib walks in both are skipped while Squib::anyRunning answers false, whereas the
// decal systems are visited regardless. Everything is shared through plain globals with no
// locking.
ImpactSettings impactSettings;
// Indexed by material, damage type and the far flag of squibRows. A cell without a row there stays
// an empty handle, so test isValid before using one.
Ref<Squib> impactTable[materialCount][damageTypeCount][2];
// Three slots hold handles to one and the same Concrete system, so a walk that must touch each
// system once has to ask isFirstSlotOf.
Ref<PSystem> decalSystems[decalSlotCount];
Ref<SoundPool> smackSounds;
Ref<SoundPool> ricochetSounds;
Ref<SoundPool> flybySounds;
Ref<SoundPool> horseWhackSounds;

namespace {

// Indexed by the material's number, so the order must follow the material constants. A material
// added without a name here would leave a null pointer for materialName to return.
const char* const materialNames[materialCount] = {"None",  "Dirt",  "Metal", "Wood",   "Flesh", "Water", "Concrete",
                                                  "Glass", "Cloth", "Silent", "Win",   "Future", "Head"};

// The impact sound pools the squibs share.
enum ImpactPool : int {
    // Counts up from zero, and the values index both poolFiles and the pools array in
    // loadImpactTables; a new pool needs its row at the same position in poolFiles.
    poolFlesh,
    poolWood,
    poolMetal,
    poolDirt,
    poolWater,
    poolConcrete,
    poolGlass,
    poolForceField,
    poolArrowWood,
    poolArrowDirt,
    poolArrowRock,
    poolArrowFlesh,
    poolCloth,
    poolSizzle,
    poolFireCrackle,
    poolBoil,
    // Sizes the arrays, so new pools go above it. noSounds is set to -1 explicitly to stay outside
    // the index range.
    poolCount,
    noSounds = -1,
};

struct PoolFiles {
    // Slots a row leaves out are null and are skipped on loading; a sixth file needs a larger
    // array.
    const char* files[5];
    float loudness;
    float volume;
    // Seconds between picks; 0 for none.
    float repeatInterval;
};

#define IMPACT_SOUND "base/sound/impact/"
#define FMG_SOUND "base/sound/weapons/fmg/"

// One row for each ImpactPool value, in the same order, since nothing but the position ties them
// together. A file listed several times, such as sizzle.wav, is added to its pool that many times.
const PoolFiles poolFiles[poolCount] = {
    {{IMPACT_SOUND "impactflesh1.wav", IMPACT_SOUND "impactflesh2.wav", IMPACT_SOUND "impactflesh3.wav",
      IMPACT_SOUND "impactflesh4.wav"},
     1200.0f, 1.0f, 0.0f},
    {{IMPACT_SOUND "impactwood2.wav", IMPACT_SOUND "impactwood3.wav"}, 1800.0f, 1.0f, 0.0f},
    {{IMPACT_SOUND "impactmetal1.wav", IMPACT_SOUND "impactmetal2.wav", IMPACT_SOUND "impactmetal3.wav",
      IMPACT_SOUND "impactmetal4.wav"},
     2160.0f, 0.8f, 0.0f},
    {{IMPACT_SOUND "impactdirt1.wav", IMPACT_SOUND "impactdirt2.wav", IMPACT_SOUND "impactdirt3.wav",
      IMPACT_SOUND "impactdirt4.wav"},
     1200.0f, 0.6f, 0.0f},
    {{IMPACT_SOUND "impactwater_small.wav"}, 1200.0f, 0.5f, 0.0f},
    {{IMPACT_SOUND "impactconcrete1.wav", IMPACT_SOUND "impactconcrete3.wav", IMPACT_SOUND "impactconcrete4.wav"},
     1200.0f, 0.7f, 0.0f},
    {{IMPACT_SOUND "impactglass1.wav", IMPACT_SOUND "impactglass2.wav", IMPACT_SOUND "impactglass3.wav",
      IMPACT_SOUND "impactglass4.wav"},
     1200.0f, 1.0f, 0.0f},
    {{IMPACT_SOUND "AFX-forcefield1.wav", IMPACT_SOUND "AFX-forcefield2.wav"}, 2400.0f, 1.0f, 0.0f},
    {{IMPACT_SOUND "AFX-arrowhitwood1.wav", IMPACT_SOUND "AFX-arrowhitwood2.wav"}, 2400.0f, 1.0f, 0.0f},
    {{IMPACT_SOUND "AFX-arrowhitdirt.wav", IMPACT_SOUND "AFX-arrowby1.wav", IMPACT_SOUND "AFX-arrowby3.wav",
      IMPACT_SOUND "impactdirt1.wav", IMPACT_SOUND "impactdirt1.wav"},
     1200.0f, 0.6f, 0.0f},
    {{IMPACT_SOUND "AFX-arrowhitrock1.wav", IMPACT_SOUND "AFX-arrowhitrock2.wav"}, 1200.0f, 1.0f, 0.0f},
    {{IMPACT_SOUND "AFX-arrowhitflesh1.wav", IMPACT_SOUND "AFX-arrowhitflesh2.wav"}, 1800.0f, 1.0f, 0.0f},
    {{IMPACT_SOUND "impactwood2.wav", IMPACT_SOUND "impactwood3.wav"}, 1800.0f, 1.0f, 0.0f},
    {{FMG_SOUND "sizzle.wav", FMG_SOUND "sizzle.wav", FMG_SOUND "sizzle.wav", FMG_SOUND "sizzle.wav"}, 1200.0f,
     1.0f, 0.2f},
    {{FMG_SOUND "firecrackle0.wav", FMG_SOUND "firecrackle1.wav", FMG_SOUND "firecrackle0.wav",
      FMG_SOUND "firecrackle1.wav"},
     1200.0f, 1.0f, 0.5f},
    {{FMG_SOUND "boil1.wav", FMG_SOUND "boil2.wav", FMG_SOUND "boil3.wav"}, 1200.0f, 1.0f, 0.2f},
};

// One squib of the table; a null file is an empty squib (no effect).
struct SquibRow {
    // The first three fields are the cell's indices in impactTable and are used unchecked, so
    // material must be below materialCount, type below damageTypeCount and far 0 or 1.
    std::uint16_t material;
    std::uint8_t type;
    std::uint8_t far;
    const char* effect;
    // An ImpactPool value, or noSounds for a squib created with an empty sound handle.
    int pool;
};

// The order of the rows is free, but two rows for the same cell would make the later one replace
// the earlier. Only Flesh and Head have a far variant, and only for type 0; None and Silent have
// no rows at all.
const SquibRow squibRows[] = {
    {Dirt, 0, 0, "dirt.pfx", poolDirt},
    {Dirt, 1, 0, "shotgundirt.pfx", poolDirt},
    {Dirt, 2, 0, "dirt.pfx", poolArrowDirt},
    {Dirt, 11, 0, "glow.pfx", poolSizzle},
    {Metal, 0, 0, "metal.pfx", poolMetal},
    {Metal, 1, 0, "shotgunmetal.pfx", poolMetal},
    {Metal, 2, 0, "metal.pfx", poolMetal},
    {Metal, 11, 0, "metalglow.pfx", poolForceField},
    {Wood, 0, 0, "wood.pfx", poolWood},
    {Wood, 1, 0, "shotgunwood.pfx", poolWood},
    {Wood, 2, 0, "wood.pfx", poolArrowWood},
    {Wood, 11, 0, "burn.pfx", poolFireCrackle},
    {Flesh, 0, 0, "blood.pfx", poolFlesh},
    {Flesh, 0, 1, "distantblood.pfx", poolFlesh},
    {Flesh, 1, 0, "shotgunblood.pfx", poolFlesh},
    {Flesh, 2, 0, "blood.pfx", poolArrowFlesh},
    {Flesh, 4, 0, nullptr, noSounds},
    {Flesh, 11, 0, "burn.pfx", poolFireCrackle},
    {Water, 0, 0, "water.pfx", poolWater},
    {Water, 1, 0, "shotgunwater.pfx", poolWater},
    {Water, 2, 0, "water.pfx", poolWater},
    {Water, 11, 0, "boil.pfx", poolBoil},
    {Concrete, 0, 0, "concrete.pfx", poolConcrete},
    {Concrete, 1, 0, "shotgunconcrete.pfx", poolConcrete},
    {Concrete, 2, 0, "concrete.pfx", poolArrowRock},
    {Concrete, 11, 0, "concreteglow.pfx", poolSizzle},
    {Glass, 0, 0, "glass.pfx", poolGlass},
    {Glass, 1, 0, "shotgunglass.pfx", poolGlass},
    {Glass, 2, 0, "glass.pfx", poolGlass},
    {Glass, 11, 0, nullptr, noSounds},
    {Cloth, 0, 0, "cloth.pfx", poolCloth},
    {Cloth, 1, 0, "shotguncloth.pfx", poolCloth},
    {Cloth, 2, 0, "cloth.pfx", poolCloth},
    {Cloth, 11, 0, "burn.pfx", poolFireCrackle},
    {Win, 0, 0, "playerblood.pfx", poolFlesh},
    {Win, 1, 0, "shotgunplayerblood.pfx", poolFlesh},
    {Win, 2, 0, "playerblood.pfx", poolArrowFlesh},
    {Win, 11, 0, "burn.pfx", poolFireCrackle},
    {Future, 0, 0, "metal.pfx", poolMetal},
    {Future, 1, 0, "shotgunmetal.pfx", poolMetal},
    {Future, 2, 0, "metal.pfx", poolMetal},
    {Future, 11, 0, "forcefield.pfx", poolForceField},
    {Head, 0, 0, "headblood.pfx", poolFlesh},
    {Head, 0, 1, "distantheadblood.pfx", poolFlesh},
    {Head, 1, 0, "shotgunheadblood.pfx", poolFlesh},
    {Head, 2, 0, "headblood.pfx", poolArrowFlesh},
    {Head, 4, 0, "punch.pfx", noSounds},
    {Head, 11, 0, "burn.pfx", poolFireCrackle},
};

// Indexed by decal slot. The null entries must never reach PSystem::load; loadDecalSystems fills
// those slots by sharing instead.
const char* const decalFiles[decalSlotCount] = {
    nullptr, // Wood: the Concrete system
    nullptr, // Metal: the Concrete system
    "base/particle/decal/bulletholes_dirt.part",
    "base/particle/decal/bulletholes_ash.part",
    "base/particle/decal/bloodsplat.part",
    "base/particle/decal/bulletholes_concrete_highdetail.part",
    "base/particle/decal/bulletholes_glass.part",
    "base/particle/decal/bulletholes_cloth.part",
};

Ref<SoundPool> newPool() {
    return Ref<SoundPool>(new SoundPool);
}

// Deletes the object itself, then lets go of the handle, so other handles to that object must not
// be used afterwards. It is also called on handles that were never filled and, for the Concrete
// system, once for each slot sharing it.
template <class T> void destroy(Ref<T>& handle) {
    handle.deleteObject();
    handle.release();
}

// The Concrete system fills three slots; it is stepped and drawn once.
bool isFirstSlotOf(int slot) {
    // Compares addresses with the lower slots. With Wood at slot 0 sharing Concrete's system, Wood
    // answers true while Metal and Concrete find the match at slot 0 and answer false. Two empty
    // slots would match as well, which is why callers check first that the slot holds a system.
    for (int earlier = 0; earlier < slot; ++earlier)
        if (decalSystems[earlier].get() == decalSystems[slot].get())
            return false;
    return true;
}

} // namespace

const char* materialName(std::uint32_t material) {
    return material < materialCount ? materialNames[material] : "???";
}

// Leaves the globals as empty handles, which is what lets initImpacts run again for the next
// level. Pointers that collectImpactSystems put in a visible set are stale after this.
void freeImpacts() {
    for (auto& byType : impactTable)
        for (auto& byDistance : byType)
            for (Ref<Squib>& squib : byDistance)
                destroy(squib);
    // Goes through pointers because a braced list of the handles would hold copies, and the
    // globals themselves would never be released.
    for (Ref<SoundPool>* pool : {&smackSounds, &ricochetSounds, &flybySounds, &horseWhackSounds})
        destroy(*pool);
    for (Ref<PSystem>& system : decalSystems)
        destroy(system);
}

void loadImpactSounds() {
    smackSounds = newPool();
    ricochetSounds = newPool();
    flybySounds = newPool();
    horseWhackSounds = newPool();
    for (int i = 0; i < 2; ++i)
        smackSounds->addFileWith("base/sound/weapons/shared/smack" + std::to_string(i) + ".wav", 2400.0f, 1.0f);
    for (int i = 1; i <= 5; ++i)
        ricochetSounds->addFileWith("base/sound/impact/ricochet" + std::to_string(i) + ".wav", 1200.0f, 1.0f);
    for (int i = 1; i <= 4; ++i)
        flybySounds->addFileWith("base/sound/battle/flyby_single" + std::to_string(i) + ".wav", 1200.0f, 1.0f);
    horseWhackSounds->addFileWith("base/sound/impact/horsewhack.wav", 1200.0f, 1.0f);
    // Runs after the files are added, since it visits the sounds present at that moment; a file
    // added later would keep its echo setting. The list copies the handles, but they still lead to
    // the same pools.
    for (const Ref<SoundPool>& pool : {smackSounds, horseWhackSounds})
        for (int i = 0; i < pool->size(); ++i)
            pool->at(i)->setEcho(false);
}

void loadDecalSystems() {
    // Has to come before the next two lines, which copy this handle rather than load the file
    // again.
    decalSystems[decalConcrete] = PSystem::load(decalFiles[decalConcrete], true);
    decalSystems[decalWood] = decalSystems[decalConcrete];
    decalSystems[decalMetal] = decalSystems[decalConcrete];
    // Starts at decalDirt to pass over the shared Wood and Metal slots, which have no file of
    // their own, so those two must stay numbered below it.
    for (int slot = decalDirt; slot < decalSlotCount; ++slot)
        if (slot != decalConcrete)
            decalSystems[slot] = PSystem::load(decalFiles[slot], true);
    // A slot whose handle is not valid is passed over, and the shared system is activated once
    // instead of three times.
    for (int slot = 0; slot < decalSlotCount; ++slot)
        if (decalSystems[slot].isValid() && isFirstSlotOf(slot))
            decalSystems[slot]->activate();
}

void loadImpactTables() {
    // Local to the load: the pools live on through the handles given to the squibs, and
    // freeImpacts has no direct handle to them.
    Ref<SoundPool> pools[poolCount];
    for (int p = 0; p < poolCount; ++p) {
        pools[p] = newPool();
        for (const char* file : poolFiles[p].files)
            if (file)
                pools[p]->addFileWith(file, poolFiles[p].loudness, poolFiles[p].volume);
        if (poolFiles[p].repeatInterval > 0.0f)
            pools[p]->setRepeatInterval(poolFiles[p].repeatInterval);
    }
    // The row {Dirt, 2, 0, "dirt.pfx", poolArrowDirt}, for example, gets
    // base/particle/impact/dirt.pfx and pools[9], and the squib lands in impactTable[Dirt][2][0].
    // Rows naming the same pool receive the same pool object.
    for (const SquibRow& row : squibRows) {
        Ref<PEffect> effect;
        if (row.effect)
            effect = PEffect::get(std::string("base/particle/impact/") + row.effect, true);
        Ref<SoundPool> sounds = row.pool == noSounds ? Ref<SoundPool>() : pools[row.pool];
        // Rows without effect and sounds still create a squib, so their cell differs from one that
        // has no row.
        impactTable[row.material][row.type][row.far] = Squib::create(effect, sounds);
    }
}

// Freeing comes first because the loaders simply assign over the handles, and cells without a row
// would otherwise keep the last level's squib.
void initImpacts() {
    freeImpacts();
    loadImpactSounds();
    loadDecalSystems();
    loadImpactTables();
}

void updateImpacts(float dt) {
    // A squib that has nothing running has nothing to step: the table is
    // walked only while some hit's effect runs.
    if (Squib::anyRunning()) {
        for (auto& byType : impactTable)
            for (auto& byDistance : byType)
                for (Ref<Squib>& squib : byDistance)
                    if (squib.isValid())
                        squib->update(dt);
        Squib::dropFinished();
    }
    // Outside the test above, so decals keep advancing when no hit effect runs. Without the
    // first-slot check the Concrete system would be stepped three times a frame: a dt of 0.02
    // would age it by 0.06.
    for (int slot = 0; slot < decalSlotCount; ++slot)
        if (decalSystems[slot].isValid() && isFirstSlotOf(slot))
            decalSystems[slot]->update(dt, true);
}

void collectImpactSystems(VisibleSet& set) {
    for (int slot = 0; slot < decalSlotCount; ++slot) {
        PSystem* system = decalSystems[slot].get();
        // Systems with no particles are left out, and the shared one is appended once so it is not
        // drawn three times.
        if (system && system->Count > 0 && isFirstSlotOf(slot))
            set.impactDecalSystems.append(system);
    }
    // Must stay below the decal loop, or decals would vanish from view whenever no squib is
    // running.
    if (!Squib::anyRunning())
        return;
    for (auto& byType : impactTable)
        for (auto& byDistance : byType)
            for (Ref<Squib>& squib : byDistance)
                if (squib.isValid())
                    squib->collect(set);
}

// Matches by name rather than by address, so a separate instance carrying the same name counts as
// a decal system too.
bool isImpactDecalSystem(const PSystem& system) {
    for (const Ref<PSystem>& decals : decalSystems)
        if (decals.isValid() && decals->name == system.name)
            return true;
    return false;
}

} // namespace zv::pmaterial
