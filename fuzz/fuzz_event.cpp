// Event streams: type ids and bodies read one after another, as a level's
// triggers and objects' queues store them, until the factory refuses one.
#include "FuzzSupport.h"
#include "world/Event.h"
#include "world/LevelFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    // What was read writes back.
    // Kept between runs: a fresh array would grow by a large step each time.
    static zv::ByteArray out;
    out.clear();
    zv::MemWriteStream writer(&out);
    for (;;) {
        zv::Ref<zv::Event> event = zv::EventFactory::read(in);
        if (event.isNull())
            break;
        event->writeWithType(writer);
    }
    return 0;
}
