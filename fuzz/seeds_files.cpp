// Seeds of the harnesses of images, sounds, texts, meshes and game files.
#include "SeedWriting.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponType.h"

void images() {
    struct Shape {
        std::uint32_t width, height;
        std::int32_t components, type;
        const char* name;
        const char* harness;
    };
    const Shape shapes[] = {
        {4, 4, 3, zv::ImageResource::typeUnsignedByte, "rgb.tga", "image_tga"},
        {2, 8, 4, zv::ImageResource::typeUnsignedByte, "rgba.tga", "image_tga"},
        {3, 1, 1, zv::ImageResource::typeUnsignedByte, "grey.tga", "image_tga"},
        {4, 2, 3, zv::ImageResource::typeFloat, "rgb.pfm", "image_pfm"},
        {2, 2, 1, zv::ImageResource::typeFloat, "grey.pfm", "image_pfm"},
        {2, 4, 3, zv::ImageResource::typeHalfFloat, "half.pfm", "image_pfm"},
    };
    for (const Shape& s : shapes) {
        zv::Ref<zv::ImageResource> image =
            zv::ImageResource::create(s.width, s.height, s.components, s.type, true);
        for (std::uint32_t i = 0; i < image->getDataSize(); ++i)
            image->getData()[i] = static_cast<std::uint8_t>(i * 37);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        if (std::string(s.harness) == "image_tga")
            image->writeTGA(out);
        else
            image->writePFM(out);
        save(s.harness, s.name, bytes);
    }
    // A compressed record: eight 4 x 4 blocks and two lower levels.
    zv::ImageResource image;
    std::vector<std::uint32_t> sizes{16, 8};
    std::vector<std::unique_ptr<std::uint8_t[]>> levels;
    for (std::uint32_t size : sizes) {
        levels.emplace_back(new std::uint8_t[size]);
        std::memset(levels.back().get(), 0x5a, size);
    }
    std::unique_ptr<std::uint8_t[]> top(new std::uint8_t[64]);
    std::memset(top.get(), 0xa5, 64);
    image.setCompressedData(0x83F1, 64, std::move(top), sizes, std::move(levels));
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    image.writeCompressed(out);
    save("image_compressed", "dxt1", bytes);
}

void translations() {
    zv::LanguageControlCenter centre;
    for (int language = 0; language < zv::LanguageControlCenter::languageCount; ++language) {
        centre.table(0)["greeting"][language] = u"Hello, \"world\"\n" + std::u16string(1, u'a' + language);
        centre.table(0)["empty"][language] = u"";
    }
    centre.table(0)["accent"][1] = u"\u00e9t\u00e9";
    const fs::path path = folder("translation") / "table";
    centre.writeTranslationTable(0, path.string());
}

void preferences() {
    zv::AppSettings settings;
    zv::savePreferences(settings, (folder("preferences") / "preferences.cfg").string());
}

void volumeTracks() {
    zv::VolumeTrack track;
    track.values = {0.0f, 0.5f, 1.0f, 0.25f};
    track.count = 4;
    track.duration = 0.1f;
    track.write((folder("volume_track") / "track.vtr").string());
}

// A PCM WAV image: 44-byte header and the samples.
zv::ByteArray wavImage(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t frames) {
    const std::uint32_t dataSize = frames * channels * (bits / 8);
    zv::ByteArray b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(b, std::uint32_t(36 + dataSize));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(b, std::uint32_t(16));
    put(b, std::uint16_t(1));
    put(b, channels);
    put(b, rate);
    put(b, std::uint32_t(rate * channels * bits / 8));
    put(b, std::uint16_t(channels * bits / 8));
    put(b, bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(b, dataSize);
    for (std::uint32_t i = 0; i < dataSize; ++i)
        b.push_back(static_cast<std::uint8_t>((i * 53) ^ (i >> 3)));
    return b;
}

void wavs() {
    save("wav", "mono16", wavImage(1, 22050, 16, 300));
    save("wav", "stereo16", wavImage(2, 44100, 16, 200));
    save("wav", "mono8", wavImage(1, 11025, 8, 100));
    // A spoken line as the content builder writes it: its mark follows the
    // samples in an INFO list.
    std::vector<std::int16_t> spoken(400);
    for (std::size_t i = 0; i < spoken.size(); ++i)
        spoken[i] = static_cast<std::int16_t>((i * 977) % 20000) - 10000;
    save("wav", "spoken", content::wavBytes(spoken, "spoken line 0123456789abcdef"));
    // The synthesiser's output as the builder reads it from its pipe: its own
    // rate and layout, and as streamed, with the sizes left unknown.
    save("spoken_wav", "mono16", wavImage(1, 22050, 16, 300));
    save("spoken_wav", "stereo16", wavImage(2, 44100, 16, 200));
    save("spoken_wav", "spoken", content::wavBytes(spoken, "spoken line 0123456789abcdef"));
    zv::ByteArray streamed = wavImage(1, 22050, 16, 120);
    for (std::size_t at : {std::size_t(4), streamed.size() - 240 - 4})
        for (std::size_t k = 0; k < 4; ++k)
            streamed[at + k] = 0xff;
    save("spoken_wav", "streamed", streamed);
}

void physicsDescs() {
    zv::PhysicsNodeDesc desc(1);
    zv::Matrix4 pose;
    desc.addBox(1.0f, 2.0f, 0.5f, pose, 3, false);
    desc.addSphere(0.75f, {1.0f, 0.0f, 0.0f, 1.0f}, 1, true);
    desc.addCapsule(0.3f, 1.2f, pose, 2, false);
    for (std::uint8_t version : {std::uint8_t(24), std::uint8_t(33), std::uint8_t(105)}) {
        zv::ByteArray bytes{version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        desc.write(out);
        save("physics_desc", "v" + std::to_string(version), bytes);
    }
}

void meshes() {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    mesh->write(out);
    save("mesh", "single_chunk", bytes);
    // The character's ragdoll: a box chunk per bone, skinned to it.
    zv::Ref<zv::Mesh> ragdoll = content::characterRagdoll();
    if (ragdoll.isValid()) {
        zv::ByteArray ragdollBytes;
        zv::MemWriteStream ragdollOut(&ragdollBytes);
        ragdoll->write(ragdollOut);
        save("mesh", "character_ragdoll", ragdollBytes);
    }
    saveText("joint_file", "character", content::characterJointText());
}

// Cooked-mesh caches as the cooking writes them beside a mesh: a box in one
// chunk, and the same box split into two chunks of different materials
// (per-triangle materials in the cooked data).
void cookedCaches() {
    NxPhysicsSDK& sdk = fuzz::physicsSdk();
    for (std::uint32_t chunks : {1u, 2u}) {
        std::string name = chunks == 1 ? "box.mesh" : "mixed.mesh";
        NxTriangleMeshShapeDesc triangles;
        if (zv::cookTriangleMesh(triangles, *fuzz::boxMesh((folder("physics_mesh_cache") / name).string(), chunks, true),
                                 sdk, false))
            sdk.releaseTriangleMesh(*triangles.meshData);
        NxConvexShapeDesc hull;
        if (zv::cookConvexMesh(hull, *fuzz::boxMesh((folder("convex_hull_cache") / name).string(), chunks, true), sdk))
            sdk.releaseConvexMesh(*hull.meshData);
    }
}

void texts() {
    saveText("console_value", "float", "0.25");
    saveText("console_value", "int", "-17");
    saveText("console_value", "bool", "true");
    saveText("console_value", "hex", "0x7fffffff");
    saveText("console_script", "lines", "set render 0\r\nrun other\n\nbug\rloc");
    saveText("input_script", "walk",
             "# seconds step\n0.5 down w\n2 up w\n2.0 look 120 -8\n1.5 down leftMouse\n1.6 up leftMouse\n"
             "3 console loc\n4 down nokey\nx up w\n");
    saveText("text_tokens", "comments", "// a comment\nword /* block */ 12 -3\n#include b.txt\n");
    saveText("animlogic", "cycle",
             "IdleCount 2\nLayer {\n S a { Default OnlyFrom b }\n S b { OnlyFrom c From a { Speed 2 } }\n"
             " S c { OnlyFrom b FadeTime 0.5 ImpostorFPS 12 }\n}\n");
    saveText("sound_filter", "reverb",
             "ReverbDensity 0.5 ReverbDecayTime 2.0 ReverbGain 0.3 ReverbLateDelay 0.05\n");
    saveText("mesh_rig", "rig", "MChunk body defaultmtl\nPoint p 1 2 3\nRaycast 1\n");
    saveText("guy_file", "keys",
             "Mesh a.mesh Bounds -1 -2 -1 1 2 1 Health 50 Armor 20 ArmorMaterial Future LODFactor 2\n"
             "Team Team1 Team Team3 HorseFeet IgnoreCharacters /* c */ AiConfig x.aiconf\n"
             "Item Prop { Name p Mesh p.mesh Rotate 90 0 1 0 Translate 0 0.5 0 Scale 2 2 2 Shield }\n");
    // The content's gun files, and one of each failure the reader reports.
    for (zv::WeaponType type : {zv::weaponColtNavy, zv::weaponMaxim, zv::weaponStunMarbles, zv::weaponCannon})
        saveText("gun_file", zv::getWeaponShortName(type), content::gunFileText(type));
    saveText("gun_file", "faults",
             "/* c */ class UBER fireTime 1 bogus upgrade reload 4 upgrade melee x meshOffset 1 2 aimZoom\n");
    saveText("gun_file", "unknown", "upgrade firerate 1 fireTime 0.5 upgrade bogus 2 reloadTime 1\n");
    saveText("player_upgrade", "keys",
             "// The first character upgrade: tougher and quicker.\nMaxHealth 125\nHealth 125\nSprintSpeed 9\n");
    saveText("player_upgrade", "comments", "// nothing\n/* at all */ MaxHealth /* cut short */");
    saveText("voice", "guard",
             "// guard\nGroup Alert {\n Chance 50 RareChance 20 Radius 120 Gain 0.8\n"
             " Sound { File base/sound/voice/guard/halt1.wav Caption Halt!\n Pitch 1.1 Echo 1 }\n"
             " Sound { File base/sound/voice/guard/halt2.wav Rare CaptionKey Alert_halt }\n}\n"
             "StartImportant Group Radio { EarPiece 1 Volume 800 Sound { File r.wav } } EndImportant\n"
             "#only base/level/ridge\n Group Ridge { #only x #endonly }\n#endonly\nStopImportant\n");
}

// Post-effect settings as the game saves them: the defaults and a mood.
void postSettings() {
    zv::PostEffectSettings settings;
    settings.save((folder("post_settings") / "defaults").string());
    settings.parse("contrast 1.2 1 0.9 1.1 saturation 0 0 0 0.4 bloomGamma 3.5 sharpness 0.1");
    settings.save((folder("post_settings") / "mood").string());
}

// Impostor sheets as the texture cache stores them; the first byte says
// which sheet of the pair the record stands for.
void impostorCaches() {
    for (bool colour : {true, false}) {
        zv::ByteArray bytes{static_cast<std::uint8_t>(colour ? 0 : 1)};
        const zv::ByteArray record = fuzz::impostorSheetRecord(colour);
        bytes.insert(bytes.end(), record.begin(), record.end());
        save("impostor_cache", colour ? "colour" : "normals", bytes);
    }
}

// The chapter list the content builder writes for the demo levels.
void chapterLists() {
    saveText("chapter_list", "demo", zv::formatChapterList(zv::demoChapterList()));
    saveText("chapter_list", "translated",
             "// comment\nHarvest\r\nbase/level/antietam/antietambc/antietambc.hab 1\n/* x */ Cut\nshort.hab\n");
}

// The credits file the content builder writes, and one with a picture path
// that leaves base/ and a last line without its line feed.
void credits() {
    saveText("credits", "demo", zv::demoCreditsText());
    saveText("credits", "edges", "#Heading\r\nbase/../x.tga\n/abs/pic.tga\n\nlast #line.tga");
}

// Small movies from our own writer, in the container the video state reads.
void movies() {
    std::string fault;
    zv::writeSampleMovie((folder("movie") / "bars.bik").string(), 32, 24, 4, 24, fault);
    zv::writeSampleMovie((folder("movie") / "wide.bik").string(), 64, 16, 3, 25, fault);
    zv::writeSampleMovie((folder("movie") / "tone.bik").string(), 32, 24, 4, 24, fault, 440);
}

// Saved-game headers, camera state and kerning files through their writers.
void gameFiles() {
    zv::SavedGameHeader header;
    header.levelName = "Cinder Yard";
    header.levelPath = "base/level/demo/yard.hab";
    header.appendices = {"base/level/demo/yard_extra.cage"};
    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        header.write(out);
    }
    save("saved_header", "header", bytes);

    zv::Ref<zv::Level> level = zv::createLevel();
    bytes.clear();
    {
        zv::MemWriteStream out(&bytes);
        level->characterCamera->writeState(out);
        level->orbitCamera->writeState(out);
    }
    save("cameras", "cameras.cam", bytes);

    zv::KerningTable table;
    table.count = 4;
    table.entries = {{0.1f, 0.8f}, {0.0f, 1.0f}, {0.25f, 0.5f}, {0.05f, 0.9f}};
    bytes.clear();
    {
        zv::MemWriteStream out(&bytes);
        table.write(out);
    }
    save("kerning", "table_kern", bytes);
}

// Whole saved games (a header and a saved-game body), an exported weapon
// appendix and an upgrade table.
void saveFiles() {
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    level->title = "Seed";
    zv::SavedGameHeader header;
    header.levelName = "yard";
    header.levelPath = "base/level/demo/yard.hab";
    header.appendices = {"base/weapon/gun7.cage"};
    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        header.write(out);
        level->write(out, true);
    }
    save("saved_game", "quicksave.sav", bytes);
    level = {};
    zv::unloadLevel(false);

    // The weapon's gun file, as the content builder writes it, is read (and
    // so recorded) from a scratch folder as the weapon is made.
    const fs::path corpus = fs::absolute(folder("appendix"));
    const fs::path scratch = fs::temp_directory_path() / ("cindervale-seeds-" + std::to_string(::getpid()));
    const fs::path home = fs::current_path();
    fs::create_directories(scratch / "base/weapon");
    std::ofstream(scratch / zv::getGunFilePath(zv::weaponMP34), std::ios::binary)
        << content::gunFileText(zv::weaponMP34);
    fs::current_path(scratch);
    zv::exportAppendix((corpus / "gun7.cage").string(),
                       zv::Ref<zv::CageAppendix>(new zv::WeaponAppendix(zv::weaponMP34)));
    zv::clearWeaponDescCache();
    zv::clearWeaponIcons();
    fs::current_path(home);
    fs::remove_all(scratch);

    zv::UpgradeTable table;
    table.points = 12;
    for (int r = 0; r < zv::UpgradeTable::rows; ++r)
        for (int c = 0; c < zv::UpgradeTable::columns; ++c)
            table.set(r, c, (r + c) % 4);
    bytes.clear();
    {
        zv::MemWriteStream out(&bytes);
        table.write(out);
    }
    save("upgrade_table", "table", bytes);
}

// The heads-up display's save block: none, then active and finished
// objectives with targets (one still waiting for its object), a 32-bit id
// and a current one.
void hudObjectives() {
    const auto write = [](const zv::PlayerHUD& hud) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        hud.writeSaveState(out);
        return bytes;
    };
    zv::PlayerHUD hud;
    save("hud_objectives", "empty", write(hud));
    const auto objective = [](std::int32_t id, const char16_t* title, const char* goal) {
        zv::Ref<zv::Objective> o(new zv::Objective);
        o->id = id;
        o->title = title;
        o->failureText = u"Too late";
        o->missionType = zv::objectiveKillGoal;
        o->displayGoal = true;
        zv::Ref<zv::ObjectiveTarget> target(new zv::ObjectiveTarget);
        target->label = zv::Objective::eventLabel;
        target->objectName = goal;
        o->targets.push_back(target);
        return o;
    };
    hud.addObjective(objective(1, u"Reach the portal", "depot_portal"));
    hud.addObjective(objective(70000, u"Hold the bridge", ""));
    hud.addObjective(objective(-3, u"Failed", "guard"));
    hud.finishObjective(-3, true);
    save("hud_objectives", "objectives", write(hud));
}

// The hub's briefings as the content builder writes them, and a show with
// every keyword, comments and an objectives block left open.
void slideShows() {
    saveText("slide_show", "briefing", content::briefingFileText(1, "Cross the forest unseen", "Reach the depot"));
    saveText("slide_show", "keywords",
             "/* all */ slidedimensions 1024 768 slide duration 2 layer fadein 0 show 1 fadeout 1 hide 1\n"
             "texture \"base/a.tga\" animatedtexture \"base/b_\" 3 0.5 NOLOOP startposition 0 0 256 256\n"
             "sound soundeffect \"base/c.wav\" starttime 0.5 // speech next\n"
             "Speech officer line_01 slidedimensions 0 5 beginobjectives a b objectivetext c");
}

// The hub's progress: none with no previous level, and completions with an
// id no mission has.
void hubProgress() {
    const auto write = [](const zv::MomMenu& hub) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(zv::momMenuSaveVersion);
        hub.writeSaveState(out);
        return bytes;
    };
    zv::MomMenu hub;
    save("hub_progress", "empty", write(hub));
    hub.mCompletedLevels = {1, 2, 3, 99};
    hub.mPreviousLevel = "base/level/demo/depot/depot.hab";
    save("hub_progress", "completed", write(hub));
}

// The player's saved and carried state (fuzz/seeds_player.cpp; the player's
// headers cannot share a file with the level events').
void playerRecords() {
    save("player_record", "saved", playerSeedRecord(false));
    save("player_record", "carried", playerSeedRecord(true));
}

// Environment texts: every key, comments, repeats and a broken value.
void environments() {
    saveText("environment", "dusk",
             "// dusk\nSkyBox base/sky/dusk/sky.tga CloudBox base/sky/dusk/clouds.tga\n"
             "LightDIM base/sky/dusk/light.pfm ShadowDIM base/sky/dusk/shadow.pfm\n"
             "SkinLightDIM base/sky/dusk/skin_light.pfm SkinShadowDIM base/sky/dusk/skin_shadow.pfm\n"
             "LightSIM0 base/sky/dusk/sim0.pfm ShadowSIM4 base/sky/dusk/ssim4.pfm\n"
             "SkyRotation 35 SunRotation 10 Exposure 1.5 SkinExposure 1 SkyExposure 2 SpecularExposure 0.5\n"
             "LightDirection 0.3 -0.8 0.5 FogDensity 0.0005 FogColor 0.8 0.7 0.6 FogLimit 0.6\n"
             "FogSkyAngle 20 NoShadows GodRaysBrightness 0.5 GodRaysLength 0.25\n"
             "TreeScatterMagnitude 1.1 TreeScatterExponent 30\n");
    saveText("environment", "overhead", "/* noon */ LightDirection 0 -2 0 FogDensity 0.001 FogDensity 0.002");
    saveText("environment", "broken", "FogLimit none LightDirection 0 0 Haze 3 LightSIM9 x");
}
