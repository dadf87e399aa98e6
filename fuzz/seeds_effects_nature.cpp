// Seeds of the harnesses of explosives, trees, grass, water, underbrush,
// particles, effects and decals.
#include "SeedWriting.h"
#include "weapon/ExplosiveObject.h"

// The content builder's explosive descriptions, one with an include and one
// with every fault the reader reports; the records a saved game keeps of
// explosives in flight (alone, and behind their object head for the object
// round trip, naming the description it serves); turret records as the
// turret writes them, and one in the layout before the weapon's switches and
// the box.
void explosiveSeeds() {
    zv::ExplosiveRecord thrown;
    thrown.descFile = fuzz::roundTripGrenade;
    thrown.pose.M[12] = 12.5f, thrown.pose.M[13] = 3.25f, thrown.pose.M[14] = -7.0f;
    thrown.velocity = zv::Vector4(6.0f, 4.5f, -9.0f, 0.0f);
    thrown.spin = zv::Vector4(0.5f, -1.0f, 2.0f, 0.0f);
    thrown.fuse = 4.0f;
    thrown.fuseClock = 1.35f;
    thrown.frameCount = 27;
    thrown.flags = zv::ExplosiveRecord::armedBit | zv::ExplosiveRecord::playerBit;
    zv::ExplosiveRecord shell = thrown;
    shell.fuse = 0.0f;
    shell.flags = zv::ExplosiveRecord::armedBit | zv::ExplosiveRecord::touchedBit | zv::ExplosiveRecord::platformsBit;
    shell.teams = 6;
    const auto current = static_cast<std::uint8_t>(zv::levelFileVersion);
    for (const auto& [name, record] : {std::pair{"thrown", thrown}, std::pair{"shell", shell}}) {
        zv::ByteArray alone;
        zv::MemWriteStream aloneOut(&alone);
        zv::writeExplosiveRecord(aloneOut, record);
        save("explosive_record", name, alone);
        zv::Ref<zv::ExplosiveObject> head(new zv::ExplosiveObject);
        head->setName(std::string("grenade_") + name);
        zv::ByteArray whole{fuzz::roundTripSelector(zv::ExplosiveObject::kind), current};
        zv::MemWriteStream wholeOut(&whole);
        wholeOut.setVersion(current);
        head->Object::writeLevel(wholeOut);
        zv::writeExplosiveRecord(wholeOut, record);
        save("object_roundtrip", std::string("explosive_") + name, whole);
        head.deleteObject();
    }
    for (const content::ExplosiveFile& file : content::explosiveFiles())
        saveText("gren_file", std::filesystem::path(file.path).stem().string(), file.text);
    saveText("gren_file", "faults",
             "foo name A_B shape cylinder weaponType Nothing targetLead 2 3 #include missing.gren\n"
             "propulsionDir 0 0 0 throwSpeed fast damage 3\n");
    zv::Ref<zv::AutoTurretObject> turret(new zv::AutoTurretObject);
    zv::Matrix4 at;
    at.M[12] = 35.0f, at.M[13] = 3.6f, at.M[14] = 4.0f;
    if (!turret->initWeapon(zv::weaponMP34, at)) {
        turret.deleteObject();
        return;
    }
    turret->spread[0] = turret->spread[1] = 0.02f;
    turret->active = true;
    const auto version = static_cast<std::uint8_t>(zv::levelFileVersion);
    zv::ByteArray bytes{version};
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    turret->writeLevel(out);
    save("turret_record", "mp34", bytes);
    // The layout before the switches, exact aim and the box (version 61).
    zv::ByteArray old{61};
    zv::MemWriteStream oldOut(&old);
    oldOut.setVersion(61);
    zv::writeValue(oldOut, std::uint16_t(zv::weaponMP34));
    zv::writeValue(oldOut, std::uint8_t(1));
    zv::writeValue(oldOut, std::uint8_t(0));
    zv::writeValue(oldOut, 1.0f);
    zv::writeString(oldOut, "barrel");
    for (int i = 0; i < 3; ++i)
        zv::writeValue(oldOut, 0.02f);
    turret->MatrixObject::writeLevel(oldOut);
    save("turret_record", "mp34_v61", old);
    turret.deleteObject();
}

// Particle system files from the writer the content builder uses: every
// habit with its default keys, a smoke system, and the state record of a
// decal set.
// Grass files and water settings from the content builder's writers (the
// demo's own, defaults, every key once), and water records written by a
// water object over the pond's settings, which the record harness serves.
// Tree files from the content builder's texts; an occlusion file as the
// tree models write one (the oak's volume); tree records written by a tree
// object over the oak the record harness serves, and one naming a path too
// long to keep.
void treeSeeds() {
    const char* names[] = {"oak", "pine", "birch"};
    for (std::size_t k = 0; k < content::treeKindCount() && k < 3; ++k)
        saveText("tree_file", names[k], content::treeFileText(k));
    saveText("tree_file", "every_key",
             "Seed 9\nTrunkHeight 8\nTrunkRadius 0.4\nSides 5\nRings 3\nBranches 2\nBranchLength 2\n"
             "CrownBase 3\nCrownRadius 2\nLeaves 6\nLeafSize 1 2\nClusters 2\nMeshClusters 1\nFronds 2\n"
             "FrondSize 1\nBranchLods 2\nFrondLods 1\nLeafLods 2\nWindMatrices 16\nAtlasGrid 8 2\n"
             "BillboardRow 1\nBillboards 1\nBranchMap a\nBranchNormalMap b\nCompositeMap c.tga.tga\n"
             "CompositeNormalMap d\nCollision 1 0 0 0 0.4 8 0\nCollision 2 1 0 0 0.2 3 0\n");

    const std::string oakText = content::treeFileText(0);
    if (const zv::Ref<zv::ImageResource> image = zv::treeOcclusionImage(oakText, "oak"); image.isValid()) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        image->writeTGA(out);
        save("tree_occlusion", "oak", bytes);
    }

    CrateWorld world("props/crate.mesh", true);
    zv::Texture::suspendUploads();
    world.files.files["base/tree/fuzz/oak.spt"] = oakText;
    zv::Ref<zv::KitTreeInstance> instance = zv::createTreeInstance("base/tree/fuzz/oak.spt");
    if (instance.isValid()) {
        zv::Ref<zv::TreeObject> tree(new zv::TreeObject);
        zv::Matrix4 at;
        at.rotate(30.0f, 0.0f, 1.0f, 0.0f);
        at.M[12] = 26.0f;
        at.M[14] = 17.0f;
        instance->setTransform(at);
        tree->setInstance(instance);
        tree->setName("oak");
        saveRecord("tree_record", "oak", [&tree](zv::FileWriteStream& out) { tree->writeLevel(out); });
        // The same record with a path of 300 characters.
        saveRecord("tree_record", "long_path", [&tree, &at](zv::FileWriteStream& out) {
            tree->zv::Object::writeLevel(out);
            zv::writeString(out, "base/tree/fuzz/oak.spt" + std::string(278, 'x'));
            for (float value : at.M)
                zv::writeValue(out, value);
            zv::writeValue(out, std::uint32_t(0));
            zv::writeValue(out, std::uint32_t(0));
        });
        tree.deleteObject();
    }
    instance = zv::Ref<zv::KitTreeInstance>();
    zv::clearTreeCache();
    zv::Texture::resumeUploads();
}

void natureSeeds() {
    saveText("grass_file", "ridge", content::grassFileText(content::ridgeGrass()));
    saveText("grass_file", "defaults", content::grassFileText(content::GrassSettings()));
    content::GrassSettings far;
    far.visibleDistance = 400.0f;
    far.textureImages = 3;
    far.texture = "base/grass/blades.tga";
    saveText("grass_file", "far", content::grassFileText(far));
    saveText("grass_file", "comments", "// only a comment\n/* and a block */\n");
    saveText("tree_wind", "demo", content::windFileText(content::demoWind()));
    saveText("tree_wind", "defaults", content::windFileText(content::WindSettings()));
    saveText("water_settings", "pond", content::waterSettingsText(content::pondWater()));
    content::WaterSettings simple;
    simple.simple = true;
    saveText("water_settings", "simple", content::waterSettingsText(simple));
    saveText("water_settings", "defaults", content::waterSettingsText(content::WaterSettings()));

    CrateWorld world("props/crate.mesh");
    world.files.files["base/water/pond/pond.water"] = content::waterSettingsText(content::pondWater());
    zv::Ref<zv::WaterSurface> surface = zv::loadWaterSettings("base/water/pond/pond.water");
    if (surface.isNull())
        return;
    surface->setPosition(zv::Vector4(16.0f, 0.4f, 9.0f, 0.0f));
    surface->setWidth(6.0f);
    surface->setDepth(5.0f);
    surface->setHeight(1.5f);
    zv::Ref<zv::WaterObject> pond(new zv::WaterObject);
    if (!pond->setSurface(surface)) {
        pond.deleteObject();
        return;
    }
    pond->setName("pond");
    saveRecord("water_record", "pond", [&pond](zv::FileWriteStream& out) { pond->writeLevel(out); });
    // The same record naming a settings file that is not there: read past.
    surface->name = "base/water/none.water";
    saveRecord("water_record", "missing_settings", [&pond](zv::FileWriteStream& out) { pond->writeLevel(out); });
    pond.deleteObject();
}

// Underbrush files from the content builder's writer (the ridge's three,
// defaults, every block key once) and underbrush object records naming the
// ridge's files, which the record harness serves, and a missing one.
void underbrushSeeds() {
    saveText("underbrush_file", "ferns", content::underbrushFileText(content::ridgeFerns()));
    saveText("underbrush_file", "grid", content::underbrushFileText(content::ridgeGrid()));
    saveText("underbrush_file", "meadow", content::underbrushFileText(content::ridgeMeadow()));
    saveText("underbrush_file", "reeds", content::underbrushFileText(content::villageReeds()));
    saveText("underbrush_file", "defaults", content::underbrushFileText(content::UnderbrushSettings()));
    content::UnderbrushSettings every = content::ridgeFerns();
    every.colorMask = "base/underbrush/ridge/colour.tga";
    every.forWater = true;
    every.plants.front().alternates = {"base/underbrush/ridge/bush.mesh"};
    every.plants.front().normalMap = "base/underbrush/ridge/fern_normal.tga";
    every.plants.front().specularMap = "base/underbrush/ridge/fern_specular.tga";
    every.plants.front().particle = "base/particle/leaves.pfx";
    saveText("underbrush_file", "every_key", content::underbrushFileText(every));

    const std::uint8_t version = static_cast<std::uint8_t>(zv::levelFileVersion);
    const std::pair<const char*, std::string> records[] = {{"ferns", content::ridgeFernsFile},
                                                           {"grid", content::ridgeGridFile},
                                                           {"meadow", content::ridgeMeadowFile},
                                                           {"missing_file", "base/underbrush/none.ub"}};
    for (const auto& [name, file] : records) {
        zv::Ref<zv::UnderBrushObject> field(new zv::UnderBrushObject);
        field->setName(name);
        field->fileName = file;
        field->width = 12.0f;
        field->depth = 8.0f;
        zv::Matrix4 placed;
        placed.M[12] = 8.5f;
        placed.M[14] = 8.0f;
        field->setTransform(placed);
        zv::ByteArray bytes{version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        field->writeLevel(out);
        save("underbrush_record", name, bytes);
        field.deleteObject();
    }
}

void particles() {
    zv::PartFileWriter all;
    all.key("Count", 8u).key("GenerationRate", 4.0f).key("BlendAlpha").key("Texture", std::string("smoke.tga"));
    all.key("SubTextureCount", 2u).key("RotationVariation", 0.5f).key("MaxDistance", 20.0f).key("Lit");
    for (const char* name : zv::pHabitNames())
        all.habit(*zv::createPHabit(name));
    saveText("particle_file", "every_habit", all.text());
    zv::PartFileWriter smoke;
    smoke.key("Count", 30u).key("GenerationRate", 6.0f).key("Size", 2.0f).key("SizeVariation", 0.3f);
    smoke.key("CrossSprite").key("BlendAdd").key("OneShot").key("StartDelay", 0.2f).key("ChildSystem",
                                                                                          std::string("spark.part"));
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 0.5f;
    fade.LifeTime = 3.0f;
    smoke.habit(fade);
    saveText("particle_file", "smoke", smoke.text());

    const zv::Ref<zv::PSystem> decals = zv::PSystem::parse("Count 3 FlatSprite", "decals.part", false);
    decals->layout(3, decals->attributeFlags | zv::AttrNormal | zv::AttrTangent | zv::AttrBinormal);
    for (std::uint32_t i = 0; i < 3; ++i) {
        for (int k = 0; k < 4; ++k)
            decals->corners[i].corner[k] = zv::Vector3(float(i), float(k), 0.5f);
        decals->normals[i] = zv::Vector3(0.0f, 1.0f, 0.0f);
        decals->flags[i] = i == 1 ? zv::ParticleFree : 0;
    }
    zv::ByteArray record;
    zv::MemWriteStream out(&record);
    decals->write(out);
    save("particle_state", "decals", record);
}

// Particle effect files: every effect the content builder writes.
void effects() {
    for (const auto& [path, text] : content::effectFileTexts()) {
        std::string name = path;
        for (char& c : name)
            c = c == '/' ? '_' : c;
        saveText("effect_file", name, text);
    }
}

// Decal files as the content builder writes them; decal group and projected
// decal records behind the harness's kind byte and version byte.
void decals() {
    for (const auto& [path, text] : content::decalFileTexts())
        if (path.ends_with(".dcl"))
            saveText("decal_file", std::filesystem::path(path).filename().string(), text);
    const auto record = [](std::uint8_t kindByte, std::uint8_t version, zv::Object& object) {
        zv::ByteArray bytes{kindByte, version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        object.writeLevel(out);
        return bytes;
    };
    const auto latest = static_cast<std::uint8_t>(zv::levelFileVersion);
    zv::PSystem::parse(content::bulletHoleSetText(), content::bulletHoleSet, true);
    zv::Ref<zv::DecalGroup> group(new zv::DecalGroup);
    if (group->loadDecalSet(content::bulletHoleSet)) {
        zv::PSystem& set = *group->getDecalSet();
        for (std::uint32_t i = 0; i < set.Count; ++i) {
            for (int k = 0; k < 4; ++k)
                set.corners[i].corner[k] = zv::Vector3(float(i), float(k % 2), 0.5f * float(k / 2));
            set.flags[i] = i == 1 ? zv::ParticleFree : 0;
        }
        save("decal_records", "bullet_holes", record(0, latest, *group));
    }
    group.deleteObject();
    zv::clearParticleCache();

    zv::Ref<zv::ProjectionDecalObject> mud(new zv::ProjectionDecalObject);
    mud->load(content::mudDecal);
    mud->mAspectCorrect = true;
    for (const std::uint8_t version : {std::uint8_t(85), std::uint8_t(90), latest})
        save("decal_records", "mud_" + std::to_string(version), record(1, version, *mud));
    zv::Ref<zv::ProjectionDecalObject> road(new zv::ProjectionDecalObject);
    road->load(content::roadDecal);
    road->setName("road_1");
    road->mChain = true;
    road->setNext("road_2");
    road->setPrev("road_0");
    save("decal_records", "road_node", record(1, latest, *road));
    // A decal stored with its geometry: the has-geometry byte set and a
    // small mesh after it.
    zv::ByteArray stored = record(1, latest, *mud);
    stored.back() = 1;
    const zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& chunk = mesh->chunk(0);
    chunk.vertexCount = 3;
    chunk.positions = new float[9]{0, 0, 0, 1, 0, 0, 0, 0, 1};
    chunk.normals = new float[9]{0, 1, 0, 0, 1, 0, 0, 1, 0};
    chunk.indexCount = 3;
    chunk.indices = new std::uint32_t[3]{0, 1, 2};
    zv::ByteArray meshBytes;
    zv::MemWriteStream meshOut(&meshBytes);
    mesh->write(meshOut);
    stored.insert(stored.end(), meshBytes.begin(), meshBytes.end());
    save("decal_records", "mud_with_geometry", stored);
    mud.deleteObject();
    road.deleteObject();
    zv::clearDecalCaches();
}

// The content's effect object files, and level records of effect objects
// naming them and of particle emitters naming the content's systems (the
// first byte picks the kind: odd 21, even 10; the second is the version).
void effectObjects() {
    for (const auto& [path, text] : content::effectObjectTexts()) {
        std::string name = path;
        for (char& c : name)
            c = c == '/' ? '_' : c;
        saveText("effect_object_file", name, text);
    }
    const std::uint8_t version = static_cast<std::uint8_t>(zv::levelFileVersion);
    // An effect object's record as its writer lays it out: the object head,
    // the matrix (raised by 2) and the file name.
    for (const auto& [path, text] : content::effectObjectTexts()) {
        zv::ByteArray bytes{1, version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        zv::writeString(out, "effect");
        zv::writeValue(out, std::uint64_t(21));
        zv::writeString(out, std::string());
        zv::writeValue(out, std::uint8_t(0));
        zv::Matrix4 m;
        m.M[13] = 2.0f;
        for (float value : m.M)
            zv::writeValue(out, value);
        zv::writeString(out, path);
        save("effect_records", "effect_" + path.substr(path.rfind('/') + 1), bytes);
    }
    for (const std::uint8_t v : {version, std::uint8_t(56)}) {
        zv::Ref<zv::ParticleObject> emitter(new zv::ParticleObject);
        emitter->loadFile(content::controlSmokeSystem);
        emitter->setStartOnAdd(false);
        zv::ByteArray bytes{0, v};
        zv::MemWriteStream out(&bytes);
        out.setVersion(v);
        emitter->writeLevel(out);
        save("effect_records", "emitter_v" + std::to_string(v), bytes);
        emitter.deleteObject();
    }
}
