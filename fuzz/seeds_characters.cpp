// Seeds of the harnesses of AI profiles and brains, formations, path grids,
// characters, squads and weapons.
#include "SeedWriting.h"

// AI profiles by our writer (a whole profile and one over a base), and a
// brain's saved record with actions on its stack and a formation target.
// A formation's level record as the content builder writes one (two rows,
// named members, an officer and reinforcements), followed by its saved state.
void formationSeeds() {
    zv::Matrix4 at;
    at.setIdentity();
    at.M[12] = 10.0f, at.M[14] = 50.0f;
    zv::Ref<zv::FormationObject> formation = zv::FormationObject::create(at, 2);
    formation->setName("drill");
    for (int i = 0; i < 4; ++i) {
        formation->addSlot();
        formation->slots.back()->occupantName = "drill_" + std::to_string(i + 1);
    }
    formation->officerSlot->occupantName = "drill_officer";
    formation->reinforcementsName = "store";
    const auto version = static_cast<std::uint8_t>(zv::levelFileVersion);
    zv::ByteArray bytes{version};
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    formation->writeLevel(out);
    save("formation_record", "drill_record", bytes);
    formation->writeState(out);
    save("formation_record", "drill_with_state", bytes);
    formation.deleteObject();
}

void aiSeeds() {
    zv::AiConfig base;
    base.VisionDistance = 150.0f;
    base.AttackOnlyWhenProvoked = true;
    saveText("aiconf", "base", zv::writeAiConfigText(base, "", nullptr));
    zv::AiConfig berserker = base;
    berserker.AiTypeName = "Berserker";
    berserker.MeleeChargeDistance = 40.0f;
    saveText("aiconf", "over_base", zv::writeAiConfigText(berserker, "base.aiconf", &base) + "/* end */\n");

    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    zv::Ref<zv::AiBrain> brain = zv::AiBrain::create(nullptr);
    const zv::Vector4 point(4.0f, 0.5f, -9.0f, 1.0f);
    brain->pushAction(zv::actionSeek, zv::SeekInit(point, 3.0f, true, true));
    brain->pushAction(zv::actionWander, zv::WanderInit(zv::Ref<zv::Object>(), 12.0f, 2, 1.0f, 4.0f));
    brain->pushAction(zv::actionRetreat, zv::RetreatInit(zv::Ref<zv::Object>(), 3.0f, zv::unlimitedTime, true));
    brain->pushAction(zv::actionLook, zv::LookInit(zv::Ref<zv::Object>(), point, 1, 5.0f, 30.0f));
    brain->pushAction(zv::actionCower, zv::ActionInit());
    brain->setMode(zv::brainWarden);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    brain->writeState(out);
    save("brain_state", "stack", bytes);
    brain->setActive(false);
    brain = {};

    // Soldiers of each special profile and a horse, attacking, with the
    // brain's pick in front.
    for (std::uint8_t pick = 0; pick < 6; ++pick) {
        zv::Ref<zv::AiBrain> fighter =
            pick == 5 ? zv::createHorseBrain(nullptr) : zv::createSoldierBrain(nullptr, pick);
        fighter->pushAction(zv::actionSeek, zv::SeekInit(point, 3.0f, true, true));
        fighter->pushAction(zv::actionAttack, zv::AttackInit(zv::Ref<zv::Object>(), false, true, true, false, 20.0f));
        zv::ByteArray record(1, pick);
        zv::MemWriteStream recordOut(&record);
        fighter->writeState(recordOut);
        save("special_attack", "variant" + std::to_string(pick), record);
        fighter->setActive(false);
    }
    level = {};
    zv::unloadLevel(false);
}

// Path grids as the content builder bakes them: walls, low cover, enclosed
// cells and their exits among open blocks; and a level that carries one.
void pathGrids() {
    zv::Ref<zv::PathFinder> grid(new zv::PathFinder);
    grid->resize(-2.0f, -2.0f, 3, 2);
    for (std::int32_t z = 0; z < 20; ++z)
        grid->setCellFlags({10, z}, zv::pathSolid);
    grid->setCellFlags({5, 5}, zv::pathLowCover);
    grid->setCellFlags({30, 20}, zv::pathEnclosed);
    grid->setCellFlags({31, 20}, zv::pathExit);
    grid->setCellFlags({40, 3}, zv::pathNoWalk | zv::pathMarked);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    grid->writeGrid(out);
    save("path_grid", "walls", bytes);
    // The old flag values of format 0.
    zv::ByteArray old = bytes;
    old[0] = 0;
    save("path_grid", "format0", old);

    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    level->pathFinder = grid;
    zv::ByteArray body;
    zv::MemWriteStream levelOut(&body);
    level->write(levelOut, false);
    save("level", "path_grid", body);
    level = {};
    zv::unloadLevel(false);
}

// NPC level records at the versions that added fields, and the NPC's part
// of its saved state, as the character writes them.
void npcSeeds() {
    zv::NPCLevelRecord r;
    r.guyName = "base/character/soldier.guy";
    r.placement.M[12] = 40.0f;
    saveRecord("npc_record", "plain", [&](zv::FileWriteStream& out) { zv::writeNPCLevelRecord(out, out.getVersion(), r); });
    zv::NPCLevelRecord aura = r;
    aura.aura = 1;
    aura.auraValue = 0.6f;
    aura.startDead = 1;
    aura.aiMode = 6;
    aura.spotTarget = "alarm";
    aura.alertTarget = "bell";
    saveRecord("npc_record", "aura", [&](zv::FileWriteStream& out) { zv::writeNPCLevelRecord(out, out.getVersion(), aura); });
    for (int version : {8, 30, 41, 70}) {
        zv::ByteArray bytes{static_cast<std::uint8_t>(version)};
        zv::MemWriteStream out(&bytes);
        zv::writeNPCLevelRecord(out, version, aura);
        save("npc_record", "v" + std::to_string(version), bytes);
    }
    zv::NPCStateRecord state;
    zv::ByteArray plain;
    zv::MemWriteStream plainOut(&plain);
    zv::writeNPCStateRecord(plainOut, state);
    save("npc_state", "plain", plain);
    state.stance = 2;
    state.shellShockTimer = 12.0f;
    state.animationPending = 1;
    state.referenceName = "bench";
    state.animationState = "Sit";
    zv::ByteArray pending;
    zv::MemWriteStream pendingOut(&pending);
    zv::writeNPCStateRecord(pendingOut, state);
    save("npc_state", "animation", pending);
    state.woundsKept = true;
    state.health = 42.5f;
    state.armor = 3.0f;
    zv::ByteArray wounded;
    zv::MemWriteStream woundedOut(&wounded);
    zv::writeNPCStateRecord(woundedOut, state);
    save("npc_state", "wounded", wounded);
    state.deathTimer = 4.0f;
    state.health = -12.0f;
    state.corpseKept = true;
    state.deathState = "WoundedRightArm";
    state.deathStateTime = 1.25f;
    state.woundZone = 2;
    state.laidDown = 1;
    zv::ByteArray body;
    zv::MemWriteStream bodyOut(&body);
    zv::writeNPCStateRecord(bodyOut, state);
    save("npc_state", "body", body);
    state.corpseTimeKept = true;
    state.corpseTime = 41.75f;
    zv::ByteArray timed;
    zv::MemWriteStream timedOut(&timed);
    zv::writeNPCStateRecord(timedOut, state);
    save("npc_state", "body_timed", timed);
}

// AI hint records as a hint writes them, at the current version and at the
// versions before branches, radius and flag; spawn point records and saved
// states as a spawn point writes them.
void squadSeeds() {
    zv::Ref<zv::AiHintObject> hints[3];
    for (int i = 0; i < 3; ++i) {
        hints[i] = zv::Ref<zv::AiHintObject>(new zv::AiHintObject);
        hints[i]->setHandle(hints[i]);
        hints[i]->setName("hint" + std::to_string(i));
        zv::Matrix4 at;
        at.M[12] = 10.0f * float(i);
        hints[i]->setHintType(i == 2 ? 8 : i, at, i == 1 ? 30.0f : 0.0f);
    }
    hints[0]->links[0] = hints[1];
    hints[0]->links[2] = hints[2];
    hints[0]->linkChances = {1.0f, 0.0f, 0.5f, 0.0f};
    hints[0]->hintFlag = true;
    hints[0]->circleRadius = 2.0f;
    saveRecord("hint_record", "branch", [&](zv::FileWriteStream& out) { hints[0]->writeLevel(out); });
    saveRecord("hint_record", "omni", [&](zv::FileWriteStream& out) { hints[2]->writeLevel(out); });
    for (int version : {24, 26, 42, 89}) {
        zv::ByteArray bytes{static_cast<std::uint8_t>(version)};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        hints[0]->writeLevel(out);
        save("hint_record", "v" + std::to_string(version), bytes);
    }
    for (zv::Ref<zv::AiHintObject>& hint : hints)
        hint.deleteObject();

    zv::Ref<zv::SpawnObject> spawn(new zv::SpawnObject);
    spawn->setHandle(spawn);
    spawn->setName("gate");
    spawn->aura = true;
    spawn->brainMode = 4;
    spawn->spotTargetName = "alarm";
    saveRecord("spawn_record", "plain", [&](zv::FileWriteStream& out) { spawn->writeLevel(out); });
    // The same with a description's name after the transform.
    saveRecord("spawn_record", "soldier", [&](zv::FileWriteStream& out) {
        spawn->MatrixObject::writeLevel(out);
        zv::writeString(out, "base/character/soldier.guy");
        for (int i = 0; i < 5; ++i)
            zv::writeValue(out, std::uint8_t(i & 1));
        zv::writeValue(out, std::int32_t(2));
        zv::writeString(out, "alarm");
        zv::writeString(out, "bell");
    });
    zv::ByteArray state;
    zv::MemWriteStream stateOut(&state);
    spawn->writeState(stateOut);
    save("spawn_state", "empty", state);
    // A state naming two characters and an entry without one.
    zv::ByteArray named;
    zv::MemWriteStream namedOut(&named);
    spawn->Object::writeState(namedOut);
    zv::writeValue(namedOut, std::uint16_t(3));
    for (const char* name : {"gate!NPC1", "", "gate!NPC3"})
        zv::writeString(namedOut, name);
    save("spawn_state", "named", named);
    spawn.deleteObject();
}

// Saved weapons: the DNGr pistol with its rifle on and off, beside a Colt,
// and the sniper system in the mounted place.
void weaponStates() {
    const struct {
        const char* name;
        bool rifle;
        bool sniper;
    } cases[] = {{"pistol_rifle", true, false}, {"pistol_plain", false, true}};
    for (const auto& c : cases) {
        zv::WeaponInventory weapons;
        weapons.addWeapon(zv::weaponColtNavy, 6, 12);
        weapons.addWeapon(zv::weaponSniperPistol, 30, 60);
        if (zv::Ref<zv::Weapon> pistol = weapons.findWeapon(zv::weaponSniperPistol); pistol.isValid())
            static_cast<zv::DNGrPistol*>(pistol.get())->setRifleAttached(c.rifle);
        if (c.sniper)
            weapons.addWeapon(zv::weaponSniperRifle, 5, 20);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        weapons.writeState(out);
        save("weapon_state", c.name, bytes);
    }
}

// The stun marbles' saved state as the weapon writes it: none out, and
// three out (marbles made and never set up, as the weapon counts them).
void marbleSeeds() {
    zv::Ref<zv::StunMarbles> marbles(new zv::StunMarbles);
    for (int out : {0, 3}) {
        std::vector<zv::Ref<zv::MarbleObject>> made;
        for (int i = 0; i < out; ++i) {
            zv::Ref<zv::MarbleObject> marble(new zv::MarbleObject);
            marble->setHandle(marble);
            made.push_back(marble);
        }
        marbles->liveMarbles = made;
        zv::ByteArray bytes;
        zv::MemWriteStream stream(&bytes);
        marbles->writeState(stream);
        save("marble_state", std::to_string(out) + "_out", bytes);
        marbles->liveMarbles.clear();
        for (zv::Ref<zv::MarbleObject>& marble : made)
            marble.deleteObject();
    }
}
