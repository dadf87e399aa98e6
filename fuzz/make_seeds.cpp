// Writes the starting corpus of every harness with the engine's own writers:
// make_seeds <corpus folder>. Each harness gets the folder of its own name
// (without "fuzz_"); the build adds copies of the sample content beside them.
#include "SeedWriting.h"

fs::path gRoot;

fs::path folder(const std::string& harness) {
    const fs::path path = gRoot / harness;
    fs::create_directories(path);
    return path;
}

void save(const std::string& harness, const std::string& name, const zv::ByteArray& bytes) {
    std::ofstream out(folder(harness) / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void saveText(const std::string& harness, const std::string& name, const std::string& text) {
    save(harness, name, zv::ByteArray(text.begin(), text.end()));
}

// A level record behind its version byte, as the record harnesses read it:
// write puts the record in a stream of the current level version.
void saveRecord(const std::string& harness, const std::string& name,
                const std::function<void(zv::FileWriteStream&)>& write) {
    const std::uint8_t version = static_cast<std::uint8_t>(zv::levelFileVersion);
    zv::ByteArray bytes{version};
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    write(out);
    save(harness, name, bytes);
}

// The bytes with every unturned rotation in them (the first three columns of
// the identity) turned about a skew axis: a pose that is orthonormal to
// within rounding yet moves when orthonormalised, which the fuzzers would
// hardly make from the seeds' plain poses. Empty when nothing was turned.
zv::ByteArray turned(zv::ByteArray bytes) {
    zv::Matrix4 turn;
    turn.rotateAboutAxis(37.0f, 0);
    turn.rotateAboutAxis(23.0f, 1);
    turn.rotateAboutAxis(71.0f, 2);
    const float unturned[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const auto* from = reinterpret_cast<const std::uint8_t*>(unturned);
    const auto* to = reinterpret_cast<const std::uint8_t*>(turn.M);
    bool any = false;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), from, from + sizeof unturned)) != bytes.end();) {
        at = std::copy(to, to + sizeof unturned, at);
        any = true;
    }
    return any ? bytes : zv::ByteArray();
}

// An object's level record at the current version behind the object
// round-trip harness's kind selector and that version, plainly placed and
// turned.
void saveObjectSeed(zv::Object& object, const std::string& name) {
    const std::uint8_t selector = fuzz::roundTripSelector(object.getKind());
    if (selector == 0xFF)
        return;
    zv::ByteArray bytes{selector, static_cast<std::uint8_t>(zv::levelFileVersion)};
    zv::MemWriteStream out(&bytes);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    if (!object.writeLevel(out))
        return;
    save("object_roundtrip", name, bytes);
    if (const zv::ByteArray turn = turned(bytes); !turn.empty())
        save("object_roundtrip", name + "_turned", turn);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    gRoot = argv[1];
    levels();
    weaponStates();
    levelWithRooms();
    levelWithTriggers();
    levelWithObjects();
    levelWithBuilding();
    levelWithPortal();
    events();
    packages();
    images();
    translations();
    preferences();
    volumeTracks();
    wavs();
    physicsDescs();
    meshes();
    cookedCaches();
    texts();
    gameFiles();
    meshObjects();
    machines();
    saveFiles();
    playerRecords();
    hudObjectives();
    slideShows();
    hubProgress();
    environments();
    movies();
    postSettings();
    impostorCaches();
    chapterLists();
    credits();
    ragdolls();
    apexSeeds();
    particles();
    effects();
    effectObjects();
    aiSeeds();
    formationSeeds();
    pathGrids();
    natureSeeds();
    decals();
    treeSeeds();
    explosiveSeeds();
    underbrushSeeds();
    npcSeeds();
    squadSeeds();
    marbleSeeds();
    // Last: made from the other harnesses' corpora.
    roundTripSeeds();
    return 0;
}
