#include "world/ObjectFactory.h"

#include "core/LogChannel.h"

namespace zv {

namespace {

// Survives level loads; never reset.
ObjectKind lastCreatedKind = -1;

bool skipRecordBytes(FileReadStream& in, int count) {
    char scratch[128];
    if (in.read(scratch, count) == count)
        return true;
    errorLog.write("Level: ", in.name(), ": file ends inside a retired object record\n");
    return false;
}

bool skipRecordString(FileReadStream& in) {
    if (skipString(in))
        return true;
    errorLog.write("Level: ", in.name(), ": file ends inside a retired object record\n");
    return false;
}

void reportUnknown(ObjectKind kind) {
    for (LogChannel* channel : {&errorLog, &loadLog}) {
        channel->write("Level: dont recognize object of type ", kind, "\n");
        if (lastCreatedKind >= 0)
            channel->write("Level: last successfully loaded type: ", lastCreatedKind, "\n");
    }
}

} // namespace

ObjectKind lastCreatedObjectKind() {
    return lastCreatedKind;
}

Ref<Object> createLevelObject(ObjectKind kind, FileReadStream& in) {
    Ref<Object> made;
    // Each stored class adds its case here: made = Class::createFromLevel(in).
    switch (kind) {
    // Retired kinds: their records are read past.
    case 11:
        if (Object::skipLevelHeader(in))
            skipRecordBytes(in, 18);
        return {};
    case 38:
        if (Object::skipLevelHeader(in) && skipRecordBytes(in, 92))
            skipRecordString(in);
        return {};
    default:
        reportUnknown(kind);
        return {};
    }
    if (made.isValid())
        lastCreatedKind = kind;
    return made;
}

} // namespace zv
