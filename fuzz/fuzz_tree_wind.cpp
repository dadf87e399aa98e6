// Wind files: the text read into the tree kit's wind, which is then moved
// through a few steps so the matrices are made from what was read.
#include "FuzzSupport.h"
#include "nature/TreeKit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSpeedWind wind;
    if (!wind.Load(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size)))
        return 0;
    for (int step = 1; step <= 3; ++step)
        wind.Advance(0.25f * static_cast<float>(step), true, true, 1.0f, 0.0f, 0.0f);
    // Every matrix the wind says it has can be read whole.
    volatile float sum = wind.GetFinalStrength();
    for (std::uint32_t i = 0; i < wind.GetNumWindMatrices(); ++i) {
        const float* matrix = wind.GetWindMatrix(i);
        if (!matrix)
            std::abort();
        for (int k = 0; k < 16; ++k)
            sum = sum + matrix[k];
    }
    return 0;
}
