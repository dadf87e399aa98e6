// Joint constraint files.
#include "FuzzSupport.h"
#include <sstream>

#include "physics/JointFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(fuzz::textOf(data, size));
    zv::JointConstraintFile file;
    file.parse(in, "fuzz.jnt");
    // Runs whatever parse made of the text: with no joints the body is skipped, and an invalid
    // description is passed over before it is dereferenced.
    for (const auto& [name, desc] : file.joints())
        if (desc.isValid())
            zv::applyJointOverrides(*desc);
    return 0;
}
