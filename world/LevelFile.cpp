// Reading and writing the level body.
#include "world/LevelFile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "anim/ArmsMaterial.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "gui/CaptionSequence.h"
#include "nature/Grass.h"
#include "nature/TreeWind.h"
#include "platform/SdlWindow.h"
#include "render/Environment.h"
#include "render/LevelOfDetail.h"
#include "scene/Portal.h"
#include "scene/Room.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"
#include "world/SavedObjects.h"
#include "world/RoomObject.h"

namespace zv {

namespace {

bool shortBody(FileReadStream& in, const char* what) {
    errorLog.write("Level: ", in.name(), ": file ends inside ", what, "\n");
    return false;
}

void reportProgress(const LevelLoadProgress* progress, FileReadStream& in) {
    if (progress && progress->callback)
        progress->callback(progress->context, static_cast<float>(in.tell()), static_cast<float>(in.size()));
}

// Kinds whose failure to load is tolerated: the entry is left out. Only a
// kind the factory can read qualifies; any other leaves the stream inside its
// record.
bool isToleratedKind(ObjectKind kind) {
    switch (kind) {
    case 3:
    case 7:
    case 10:
    case 11:
    case 12:
    case 20:
    case 21:
    case 25:
    case 34:
    case 38:
    case 45:
        return true;
    default:
        return false;
    }
}

// A list that is nearly full is doubled. Appending grows a list by a few
// slots at a time, copying it whole each time: a load of thousands of objects
// would copy every list once per few objects.
template <class T> void makeRoom(Array<T>& list) {
    constexpr std::uint32_t slack = 8;
    if (list.capacity - list.size() >= slack)
        return;
    list.reserve(std::max(list.capacity * 2, list.size() + Array<T>::growthStep));
}

// Room for the next object a load adds, in every list it may join (its
// children and attachments join them too, within the slack).
void makeRoomForObject(Level& level) {
    makeRoom(level.allObjects);
    makeRoom(level.updateList);
    makeRoom(level.lateUpdateList);
    makeRoom(level.visibleUpdateList);
    makeRoom(level.physicsList);
    makeRoom(level.everywhereList);
    makeRoom(level.awakeList);
    makeRoom(level.lodList);
    makeRoom(level.lifetimeList);
    makeRoom(level.characters);
}

} // namespace

LevelGlobals& levelGlobals() {
    static LevelGlobals globals;
    return globals;
}

bool isStoredObjectKind(std::int32_t kind) {
    switch (kind) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 12:
    case 14:
    case 16:
    case 18:
    case 19:
    case 20:
    case 21:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 32:
    case 33:
    case 35:
    case 36:
    case 37:
    case 40:
    case 41:
    case 43:
    case 44:
    case 45:
        return true;
    default:
        return false;
    }
}

bool Level::write(FileWriteStream& out, bool saved) {
    out.setVersion(static_cast<int>(levelFileVersion));
    writeValue(out, levelFileVersion);
    std::uint32_t flags = saved ? levelFlagSavedGame : 0u;
    if (levelFlag1)
        flags |= levelFlagOne;
    if (captions)
        flags |= levelFlagCaptions;
    if (ash)
        flags |= levelFlagAsh;
    if (levelFlag4)
        flags |= levelFlagFour;
    writeValue(out, flags);
    writeValue(out, armsUniform);

    if (!saved) {
        // The level's texts live beside the level file.
        if (!out.name().empty())
            writeMessageTranslation(false, messageTranslationPath(out.name()));
        // The named-entry list is not kept: always empty.
        writeLevelEntryList(out, Ref<LevelEntryList>());
        const LevelGlobals& globals = levelGlobals();
        writeValue(out, levelOfDetail.global);
        for (float value : globals.treeLeaf)
            writeValue(out, value);
        writeString(out, environmentName);
        writeValue(out, static_cast<std::uint16_t>(rooms.size()));
        // Each room is its object head followed by its room record.
        for (const Ref<RoomObject>& room : rooms) {
            if (room.isNull() || !room->writeLevel(out))
                errorLog.write("room write fail\n");
        }
        writeValue(out, static_cast<std::uint16_t>(portals.size()));
        for (const Ref<Portal>& portal : portals)
            portal->write(out);
        writeValue(out, static_cast<std::uint16_t>(grassNames.size()));
        for (const std::string& name : grassNames)
            writeString(out, name);
    }

    // Each record is written into memory first and joins the body, behind
    // its kind, only when it was written whole: a reader would otherwise take
    // the rest of a cut record for the next kind.
    bool whole = true;
    ByteArray record;
    const auto writeRecord = [&](Object& object, bool state) {
        record.clear();
        MemWriteStream recordOut(&record);
        recordOut.setVersion(out.getVersion());
        if (!(state ? object.writeState(recordOut) : object.writeLevel(recordOut)))
            return false;
        if (!state)
            writeValue(out, static_cast<std::uint32_t>(object.getKind()));
        if (!record.empty())
            out.write(record.data(), static_cast<int>(record.size()));
        return true;
    };
    std::vector<Object*> written;
    for (const Ref<Object>& handle : allObjects) {
        Object* object = handle.get();
        if (!object || !object->isPersistent() ||
            !(isStoredObjectKind(object->getKind()) || (saved && isSavedOnlyObjectKind(object->getKind()))))
            continue;
        if (saved && !object->isSavable())
            continue;
        if (!writeRecord(*object, false)) {
            errorLog.write("obj write fail\n");
            whole = false;
            continue;
        }
        if (saved)
            written.push_back(object);
    }
    writeValue(out, levelEndMarker);

    if (saved) {
        for (Object* object : written) {
            if (!writeRecord(*object, true)) {
                errorLog.write("obj save fail\n");
                whole = false;
            }
        }
    } else {
        // Saved games carry no grid: the level file's is used.
        writeValue(out, std::uint8_t(pathFinder.isValid() ? 1 : 0));
        if (pathFinder.isValid() && !pathFinder->writeGrid(out))
            whole = false;
    }
    Object::writeNameCounter(out);
    writeValue(out, std::uint8_t(arrivalWarp && !arrivalWarpPlayed ? 1 : 0));
    writeString(out, title);
    return whole;
}

bool Level::load(FileReadStream& in, bool foundation, const LevelLoadProgress* progress) {
    std::uint32_t version = 0;
    if (!readValue(in, version))
        return shortBody(in, "the version");
    in.setVersion(static_cast<int>(version));
    if (version != levelFileVersion)
        warningLog.write("Level: file is version ", version, ", and this app is built for version ",
                         levelFileVersion, "\n");
    const int v = static_cast<int>(version);

    std::uint32_t flags = 0;
    if (!readValue(in, flags))
        return shortBody(in, "the flag word");
    levelFlag1 = (flags & levelFlagOne) != 0;
    captions = (flags & levelFlagCaptions) != 0;
    setAsh((flags & levelFlagAsh) != 0);
    levelFlag4 = (flags & levelFlagFour) != 0;
    const bool saved = (flags & levelFlagSavedGame) != 0;
    if (saved && foundation) {
        errorLog.write("Saved game foundation loading error, foundation is a saved game too!\n");
        return false;
    }
    reportProgress(progress, in);
    if (v > 83) {
        if (!readValue(in, armsUniform))
            return shortBody(in, "the arms uniform");
        // The material's textures need the GL context; a level read without
        // one (tools, checks) keeps only the index.
        if (sdlHasCurrentGLContext())
            setArmsMaterial(static_cast<std::int16_t>(armsUniform));
    }

    if (!saved) {
        if (!in.name().empty())
            loadMessageTranslation(messageTranslationPath(in.name()));
        filePath = in.name();

        // The named-entry list is read past; its count is checked against
        // the bytes left before any entry is read.
        if (v > 73 && !readLevelEntryList(in, Ref<LevelEntryList>(), false))
            return false;
        LevelGlobals& globals = levelGlobals();
        // Before the first scale change of the level, so that the player's
        // first frame scales by the level's own factor.
        if (v > 75 && !readValue(in, levelOfDetail.global))
            return shortBody(in, "the level of detail scale");
        if (v > 25) {
            float leaf[3] = {0.0f, 0.0f, 0.0f};
            if (!readValue(in, leaf[0]) || !readValue(in, leaf[1]))
                return shortBody(in, "the tree-leaf shading");
            // Before version 81 the two values were a different shading and
            // are dropped.
            if (v > 80) {
                if (!readValue(in, leaf[2]))
                    return shortBody(in, "the tree-leaf shading");
                for (int i = 0; i < 3; ++i)
                    globals.treeLeaf[i] = leaf[i];
            }
        }
        // One wind moves every level's trees: only the run's first level
        // sets it up.
        loadTreeWind(treeWindFile);
        if (!readStringInto(in, environmentName))
            return shortBody(in, "the environment name");
        // The maps and the sky program need the GL context; a level read
        // without one (tools, checks) keeps only the name.
        if (sdlHasCurrentGLContext()) {
            environment = loadEnvironment(environmentName, false);
            if (environment.isNull())
                environment = loadEnvironment("base/sky/matrix/environment.env", false);
            if (environment.isValid())
                environment->apply();
        }
        reportProgress(progress, in);

        std::uint16_t count = 0;
        if (!readValue(in, count))
            return shortBody(in, "the room count");
        // Levels hold thousands of rooms: the lists take them all at once
        // instead of growing a few slots at a time (rooms join the
        // level-of-detail list too).
        rooms.reserve(rooms.size() + count);
        allObjects.reserve(allObjects.size() + count);
        lodList.reserve(lodList.size() + count);
        // The portals name their rooms by id: the map is made only for a
        // level that has portals, from the rooms in the order they were
        // read (a later room of an id already seen takes its place).
        std::vector<Ref<Room>> readRooms;
        readRooms.reserve(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            Ref<RoomObject> object = RoomObject::createFromLevel(in);
            if (object.isNull()) {
                // A refused record is skipped; a record cut short ends the body.
                if (in.tell() >= in.size())
                    return shortBody(in, "the rooms");
                continue;
            }
            readRooms.push_back(object->getRoom());
            object->addToLevel();
        }
        buildRoomGrid();
        reportProgress(progress, in);

        if (!readValue(in, count))
            return shortBody(in, "the portal count");
        std::map<std::int32_t, Ref<Room>> roomsById;
        if (count > 0)
            for (const Ref<Room>& room : readRooms)
                roomsById[room->id] = room;
        readRooms = {};
        for (std::uint16_t i = 0; i < count; ++i) {
            const int before = in.tell();
            Ref<Portal> portal = readPortal(in, roomsById);
            if (in.tell() - before != static_cast<int>(Portal::recordSize))
                return shortBody(in, "the portals");
            if (portal.isValid())
                portals.push_back(portal);
        }
        reportProgress(progress, in);

        if (!readValue(in, count))
            return shortBody(in, "the grass layer count");
        grassNames.clear();
        grass.clear();
        std::string name;
        for (std::uint16_t i = 0; i < count; ++i) {
            if (!readStringInto(in, name))
                return shortBody(in, "the grass layers");
            grassNames.push_back(name);
            // A grass file that does not open is passed over without a word.
            Ref<Grass> field = Grass::load(name);
            if (field.isNull())
                continue;
            float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
            getBoundsXZ(minX, maxX, minZ, maxZ);
            field->build(minX, maxX, minZ, maxZ);
            grass.push_back(field);
        }
        reportProgress(progress, in);
        // The opening's captions play over the level that asks for them.
        if (captions && captionSequence.isNull())
            captionSequence = CaptionSequence::create();
    } else {
        // A saved game goes on where it was saved: the opening its level
        // started again is not played over it.
        captionSequence = Ref<CaptionSequence>();
    }

    std::vector<Ref<Object>> kept;
    std::uint32_t kind = 0;
    if (!readValue(in, kind))
        return shortBody(in, "the object records");
    while (kind != levelEndMarker) {
        makeRoomForObject(*this);
        Ref<Object> object = saved ? createSavedObject(static_cast<ObjectKind>(kind), in)
                                   : createLevelObject(static_cast<ObjectKind>(kind), in);
        if (object.isValid()) {
            if (saved) {
                object->addToLevel();
                kept.push_back(object);
            } else if (foundation && object->isSavable()) {
                // The saved game supplies this object.
                object.deleteObject();
            } else {
                object->addToLevel();
            }
        } else if (!isToleratedKind(static_cast<ObjectKind>(kind)) || lastLevelRecordUnreadable()) {
            // A tolerated kind is passed over only when its record was read
            // through; otherwise the next kind would come from inside it.
            errorLog.write("Failed to create object of type ", kind, "!!!!\n");
            std::fputc(7, stdout);
            std::fflush(stdout);
            return false;
        }
        reportProgress(progress, in);
        // A body cut short inside or after a record ends here, with no
        // object made from what is missing.
        if (!readValue(in, kind))
            return shortBody(in, "the object records");
    }

    for (const Ref<Object>& object : kept) {
        if (object.isValid() && !object->readState(in)) {
            // Which object's state stopped the load: the one whose writer and
            // reader disagree.
            errorLog.write("Level: ", in.name(), ": the saved state of object '", object->getName(), "' (kind ",
                           object->getKind(), ") does not read\n");
            return shortBody(in, "an object's saved state");
        }
        reportProgress(progress, in);
    }

    if (!saved && v > 46) {
        std::uint8_t hasPathData = 0;
        if (!readValue(in, hasPathData))
            return shortBody(in, "the path data flag");
        // A malformed grid is logged and leaves the level without one.
        pathFinder = hasPathData ? createPathFinder(in) : Ref<PathFinder>();
        reportProgress(progress, in);
    }
    if (v > 88 && !Object::readNameCounter(in, false))
        return false;
    if (!foundation)
        resolveReferences();
    if (saved || foundation) {
        title.clear();
        arrivalWarp = false;
    } else if (v > 7) {
        std::uint8_t warp = 0;
        if (!readValue(in, warp))
            return shortBody(in, "the arrival warp");
        arrivalWarp = warp != 0;
        if (!readStringInto(in, title))
            return shortBody(in, "the title");
    }
    if (!saved && v > 11 && v <= 25) {
        float pair[2];
        if (!readValue(in, pair[0]) || !readValue(in, pair[1]))
            return shortBody(in, "the level's closing pair");
    }
    allObjects.reserve(allObjects.size() * 2);
    reportProgress(progress, in);
    return true;
}

} // namespace zv
