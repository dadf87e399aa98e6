#pragma once
// The level object factory: turns the kind number stored in front of each
// object record of a level body into a new object read from the stream.
//
// Each stored class has a level factory createFromLevel(stream) that follows
// makeFromLevel below; createLevelObject dispatches on the kind. Retired
// kinds are read past; any other kind without a class is reported as
// unknown.
//
// Main thread only.

#include "core/Ref.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

// A new object of the stream's kind, empty on failure. Retired kinds 11 and
// 38 are read past and give an empty handle; any other kind without a class
// is logged to the error and load channels and nothing of it is consumed.
Ref<Object> createLevelObject(ObjectKind kind, FileReadStream& in);

// Adds (or, with null, removes) a reader for a kind, consulted before the
// program's own rows: tools and tests read kinds of their own this way.
void registerLevelFactory(ObjectKind kind, Ref<Object> (*create)(FileReadStream& in));

// The last kind createLevelObject made an object of; -1 until the first.
ObjectKind lastCreatedObjectKind();

// A record that could not be read to its end (the stream ran short, or it
// held an event id the event factory does not know) leaves the stream at an
// unknown place: nothing after it may be parsed, whatever the kind.
// createLevelObject clears the mark; a level factory whose read fails sets
// it, and the level loader stops.
void markLevelRecordUnreadable();
bool lastLevelRecordUnreadable();

// The shape of every class's level factory: the object reads its record and,
// when it succeeds, keeps a handle to itself; a failed read destroys it.
template <class T> Ref<T> makeFromLevel(FileReadStream& in) {
    Ref<T> object(new T);
    if (!object->init(in)) {
        markLevelRecordUnreadable();
        return {};
    }
    object->setHandle(object);
    return object;
}

} // namespace zv
