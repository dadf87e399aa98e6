// Formation level records (kind 24) and, after them, a formation's saved
// state: the first input byte is the stream's data version. What was read
// is written back.
#include "FuzzSupport.h"
#include "ai/FormationObject.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readRecordAndWriteBack(data, size, [](zv::MemReadStream& in) {
        zv::Ref<zv::Object> object = zv::FormationObject::createFromLevel(in);
        // The rest of the input is the formation's saved state.
        if (object.isValid())
            object->readState(in);
        return object;
    });
    return 0;
}
