// The object's record head in level streams and its part of a saved state.
#include <bit>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/ImageResource.h"
#include "world/Object.h"

namespace zv {

namespace {

bool skipBytes(FileReadStream& in, int count) {
    char scratch[8];
    return in.read(scratch, count) == count;
}

bool shortRecord(FileReadStream& in, const char* what) {
    errorLog.write("Object: ", in.name(), ": file ends inside ", what, "\n");
    return false;
}

} // namespace

void Object::warnRepairedPose(FileReadStream& in) const {
    warningLog.write("Object: ", in.name(), ": ", mName, " has a degenerate pose; made orthonormal\n");
}

void Object::repairStoredPose(FileReadStream& in, Matrix4& pose) const {
    if (!isDegeneratePose(pose))
        return;
    warnRepairedPose(in);
    pose = repairedPose(pose);
}

bool Object::writeLevel(FileWriteStream& out) {
    const int version = out.getVersion();
    writeString(out, mName);
    if (version < 17)
        writeValue(out, std::uint8_t(0));
    else
        writeValue(out, mId);
    if (version > 47)
        writeString(out, std::string());
    if (version >= 74)
        writeValue(out, std::uint8_t(0));
    return true;
}

bool Object::init(FileReadStream& in) {
    const int version = in.getVersion();
    // Objects are read before they are added: the name map is not touched.
    if (!readStringInto(in, mName))
        return shortRecord(in, "an object's name");
    if (version > 16) {
        if (!readValue(in, mId))
            return shortRecord(in, "an object's id");
    } else if (version >= 13) {
        if (!skipBytes(in, 1))
            return shortRecord(in, "an object's head");
    }
    std::string unused;
    if (version > 47 && !readStringInto(in, unused))
        return shortRecord(in, "an object's head");
    if (version >= 74 && !skipBytes(in, 1))
        return shortRecord(in, "an object's head");
    return true;
}

bool Object::skipLevelHeader(FileReadStream& in) {
    const int version = in.getVersion();
    std::string unused;
    if (!readStringInto(in, unused))
        return shortRecord(in, "an object's name");
    if (version > 16 && !skipBytes(in, 8))
        return shortRecord(in, "an object's id");
    if (version >= 13 && version <= 16 && !skipBytes(in, 1))
        return shortRecord(in, "an object's head");
    return true;
}

bool Object::readNameCounter(FileReadStream& in, bool skip) {
    // Two 32-bit words, low first: the little-endian 64-bit value.
    std::uint64_t counter = 0;
    if (!readValue(in, counter))
        return shortRecord(in, "the object name counter");
    if (!skip)
        objectNameCounter = counter;
    return true;
}

bool Object::writeNameCounter(FileWriteStream& out) {
    return writeValue(out, objectNameCounter);
}

bool Object::writeState(FileWriteStream& out) {
    bool ok = writeEventQueue(out);
    ok = writeValue(out, floatToHalf(std::bit_cast<std::uint32_t>(mLifetime))) && ok;
    ok = writeValue(out, std::uint8_t(mDeleteFlag ? 1 : 0)) && ok;
    return ok;
}

bool Object::readState(FileReadStream& in) {
    if (!readEventQueue(in))
        return false;
    std::uint16_t half = 0;
    std::uint8_t deleteFlag = 0;
    if (!readValue(in, half) || !readValue(in, deleteFlag))
        return shortRecord(in, "an object's saved state");
    // The engine's own half conversion, the inverse of the writer's: every
    // pattern the writer makes (70,000 s is 0x7c46, -1 is 0xbc00) reads back
    // to a float that writes the same pattern again.
    mLifetime = halfToFloat(half);
    mDeleteFlag = deleteFlag != 0;
    return true;
}

} // namespace zv
