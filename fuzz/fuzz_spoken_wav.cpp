// The speech synthesiser's WAV output as the content builder reads it from
// the pipe: any chunks, any sizes (a streamed file's are unknown), 16-bit PCM
// of one or two channels at any rate, resampled to the builder's rate.
#include "FuzzSupport.h"

#include "tools/content/Speech.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Every sample is read, so that one made from bytes past the input shows.
    if (const auto samples = content::decodeSynthesisedWav(bytes)) {
        volatile long sum = 0;
        for (std::int16_t s : *samples)
            sum = sum + s;
    }
    return 0;
}
