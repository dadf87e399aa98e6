// Prints what a level file or a saved game holds and can write a level back:
//
//     level_dump <level.hab> [<out.hab>]
//     level_dump <game.sav>
//
// A saved game is listed as the game loads it: the level its header names
// as the foundation, then the save's body on top, so the listing is the
// world the save brings back (characters alive, bodies, ragdolls).
//
// Prints the version, the flag word, the rooms, the portals, the path grid
// (origin, size and the blocks that keep cells), the grass files, the waters,
// the underbrush objects (name, file, place, size, finite or infinite)
// and the objects by kind and name. With an output file the level is written there and the
// result compared with the input: a level this program reads back unchanged
// is byte-identical. The destruction layer is not started ("UseApex" off):
// its objects' records (kind 45) are read past as the game reads them, kept
// byte for byte for the written file and listed by kind. Room meshes are found from the working folder, so run
// it where the level's base/ folder lies. It opens no window: room meshes
// are read with plain materials. Exit code 1 when the
// level does not load or the written file differs (an object the program
// cannot make yet is left out, so such a level does not come back whole).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "nature/TreeObject.h"
#include "nature/UnderBrushObject.h"
#include "nature/WaterObject.h"
#include "physics/PhysicsWorld.h"
#include "world/ApexObject.h"
#include "world/GroupObject.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/RoomObject.h"
#include "world/SavedGame.h"
#include "world/World.h"
#include "tools/NoWindow.h"

namespace {

bool readWhole(const char* path, zv::ByteArray& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::uint8_t buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

// A destruction-layer record read past: its bytes, written back where it
// stood. It takes part in no pass of the level.
class ReadPastApexRecord : public zv::Object {
public:
    zv::ObjectKind getKind() const override { return zv::ApexObject::kind; }
    std::uint16_t getListFlags() const override {
        return zv::listFlagNoUpdate | zv::listFlagNoLateUpdate | zv::listFlagNoVisibleUpdate |
               zv::listFlagNotDrawnInRooms | zv::listFlagNotFarDrawnInRooms | zv::listFlagNoPhysicsUpdate;
    }
    zv::Vector4 getPosition() const override { return zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f); }
    void setPosition(const zv::Vector4&) override {}
    void setTransform(const zv::Matrix4&) override {}
    zv::Matrix4 getTransform() const override { return zv::Matrix4(); }
    const char* getTypeName() const override { return "Apex"; }
    bool writeLevel(zv::FileWriteStream& out) override {
        return bytes.empty() || out.write(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }
    std::vector<std::uint8_t> bytes;
    // The name its head gives (the object itself is made up here).
    std::string recordName;
};

// Reads a kind-45 record as the game does with the layer off, then takes its
// bytes again from where it began.
zv::Ref<zv::Object> readApexRecord(zv::FileReadStream& in) {
    const int start = in.tell();
    zv::Ref<zv::ApexObject> made = zv::ApexObject::createFromLevel(in);
    if (made.isValid())
        return made;
    const int end = in.tell();
    if (zv::lastLevelRecordUnreadable() || start < 0 || end < start)
        return {};
    zv::Ref<ReadPastApexRecord> kept(new ReadPastApexRecord);
    kept->bytes.resize(static_cast<std::size_t>(end - start));
    in.rewind();
    in.skip(start);
    if (in.read(kept->bytes.data(), end - start) != end - start) {
        zv::markLevelRecordUnreadable();
        return {};
    }
    const auto nameEnd = std::find(kept->bytes.begin(), kept->bytes.end(), std::uint8_t(0));
    kept->recordName.assign(kept->bytes.begin(), nameEnd);
    kept->setHandle(kept);
    return kept;
}

} // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "";
    const bool savedGame = path.size() > 4 && path.compare(path.size() - 4, 4, ".sav") == 0;
    if (argc < 2 || argc > 3 || (savedGame && argc == 3)) {
        std::fprintf(stderr, "usage: level_dump <level.hab> [<out.hab>]\n       level_dump <game.sav>\n");
        return 2;
    }
    zv::errorLog.addStream(&std::cerr);
    zv::warningLog.addStream(&std::cerr);
    // Meshes stay on the CPU and materials are plain: the listing and the
    // written file need neither programs nor textures.
    tools::NoWindow noWindow;
    // Physical objects build their bodies as the game does.
    zv::physxOptions.threaded = false;
    const bool physics = zv::initPhysics();
    zv::registerLevelFactory(zv::ApexObject::kind, readApexRecord);

    int status = 0;
    {
        zv::Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        zv::FileReadStream in(argv[1]);
        if (!in.isOpen()) {
            std::fprintf(stderr, "level_dump: cannot open %s\n", argv[1]);
            return 1;
        }
        // A save: its header, then the level it names read as the
        // foundation; the body is read from where the header ends.
        zv::SavedGameHeader header;
        int bodyStart = 0;
        bool loaded = true;
        if (savedGame) {
            if (!header.read(in)) {
                std::fprintf(stderr, "level_dump: %s has no saved-game header\n", argv[1]);
                return 1;
            }
            bodyStart = in.tell();
            zv::FileReadStream foundation(header.levelPath);
            if (!foundation.isOpen()) {
                std::fprintf(stderr, "level_dump: %s names level %s, which does not open\n", argv[1],
                             header.levelPath.c_str());
                return 1;
            }
            loaded = level->load(foundation, true, nullptr);
            foundation.close();
            if (!loaded)
                std::fprintf(stderr, "level_dump: the level %s of %s does not load\n", header.levelPath.c_str(),
                             argv[1]);
        }
        std::uint32_t version = 0;
        std::uint32_t flags = 0;
        zv::readValue(in, version);
        zv::readValue(in, flags);
        in.rewind();
        in.skip(bodyStart);
        loaded = loaded && level->load(in, false, nullptr);
        in.close();
        if (!loaded) {
            // What a failed load left behind is no listing of the file.
            std::fprintf(stderr, "level_dump: %s does not load\n", argv[1]);
            zv::unloadLevel(false);
            if (physics)
                zv::shutdownPhysics();
            zv::errorLog.removeStream(&std::cerr);
            zv::warningLog.removeStream(&std::cerr);
            return 1;
        }
        std::printf("version %u\nflags 0x%x\n", version, flags);
        std::printf("title \"%s\"\nenvironment \"%s\"\n", level->title.c_str(),
                    level->environmentName.c_str());
        std::printf("rooms %u\n", level->rooms.size());
        for (const zv::Ref<zv::RoomObject>& room : level->rooms)
            if (zv::Ref<zv::Room> record = room->getRoom(); record.isValid())
                std::printf("  room %d flags 0x%x\n", record->id, record->flags);
        std::printf("portals %zu\n", level->portals.size());
        for (const zv::Ref<zv::Portal>& portal : level->portals)
            std::printf("  portal %d - %d\n", portal->roomA.isValid() ? portal->roomA->id : -1,
                        portal->roomB.isValid() ? portal->roomB->id : -1);
        if (const zv::PathFinder* grid = level->pathFinder.get()) {
            std::printf("path grid origin %g %g, %d x %d blocks\n", grid->originX, grid->originZ,
                        grid->widthBlocks, grid->heightBlocks);
            std::int32_t withCells = 0;
            for (std::int32_t b = 0; b < grid->blockCount; ++b)
                if (grid->blocks[static_cast<std::size_t>(b)].cells >= 0) {
                    std::printf("  block %d %d has cells\n", b % grid->widthBlocks, b / grid->widthBlocks);
                    ++withCells;
                }
            std::printf("  %d of %d blocks have cells\n", withCells, grid->blockCount);
        } else {
            std::printf("no path grid\n");
        }
        std::printf("grass files %zu\n", level->grassNames.size());
        for (const std::string& name : level->grassNames)
            std::printf("  grass \"%s\"\n", name.c_str());
        std::printf("waters\n");
        for (const zv::Ref<zv::Object>& object : level->allObjects)
            if (const auto* water = dynamic_cast<const zv::WaterObject*>(object.get()); water && water->getSurface().isValid()) {
                const zv::WaterSurface& s = *water->getSurface();
                const zv::Vector4 at = s.getPosition();
                std::printf("  water \"%s\" settings \"%s\" at %g %g %g size %g x %g, %g deep\n",
                            water->getName().c_str(), s.getName().c_str(), at.x, at.y, at.z, s.getWidth(),
                            s.getDepth(), s.getHeight());
            }
        std::printf("underbrush\n");
        for (const zv::Ref<zv::Object>& object : level->allObjects)
            if (const auto* field = dynamic_cast<const zv::UnderBrushObject*>(object.get())) {
                const zv::Vector4 at = field->getPosition();
                std::printf("  underbrush \"%s\" file \"%s\" at %g %g %g size %g x %g, %s\n",
                            field->getName().c_str(), field->fileName.c_str(), at.x, at.y, at.z, field->width,
                            field->depth,
                            field->getField().isNull() ? "not loaded"
                            : field->getField()->infinite ? "infinite"
                                                           : "finite");
            }
        std::printf("objects\n");
        for (const zv::Ref<zv::Object>& object : level->allObjects) {
            if (object.isNull() || object->getKind() == zv::RoomObject::kind)
                continue;
            if (const auto* kept = dynamic_cast<const ReadPastApexRecord*>(object.get()))
                std::printf("  kind %d %s \"%s\" (read past: \"UseApex\" is off)\n", kept->getKind(),
                            kept->getTypeName(), kept->recordName.c_str());
            else
                std::printf("  kind %d %s \"%s\"\n", object->getKind(), object->getTypeName(),
                            object->getName().c_str());
            if (const auto* group = dynamic_cast<const zv::GroupObject*>(object.get()))
                for (const zv::Object* member : group->members())
                    if (const auto* tree = dynamic_cast<const zv::TreeObject*>(member)) {
                        const zv::Vector4 at = tree->getPosition();
                        std::printf("    tree \"%s\" at %g %g %g\n",
                                    tree->getInstance().isValid() ? tree->getInstance()->getModelName().c_str() : "",
                                    at.x, at.y, at.z);
                    }
        }

        if (argc == 3) {
            zv::FileWriteStream out(argv[2]);
            if (!out.isOpen()) {
                std::fprintf(stderr, "level_dump: cannot write %s\n", argv[2]);
                status = 1;
            } else {
                level->write(out, false);
                out.close();
                zv::ByteArray original;
                zv::ByteArray written;
                readWhole(argv[1], original);
                readWhole(argv[2], written);
                if (original == written) {
                    std::printf("round trip: identical\n");
                } else {
                    std::size_t at = 0;
                    while (at < original.size() && at < written.size() && original[at] == written[at])
                        ++at;
                    std::printf("round trip: differs at byte %zu\n", at);
                    status = 1;
                }
            }
        }
        zv::unloadLevel(false);
    }
    zv::registerLevelFactory(zv::ApexObject::kind, nullptr);
    if (physics)
        zv::shutdownPhysics();
    zv::errorLog.removeStream(&std::cerr);
    zv::warningLog.removeStream(&std::cerr);
    return status;
}
