// Volume track files (".vtr"), and the envelope looked up over the track.
#include "FuzzSupport.h"
#include "sound/VolumeTrack.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("sound.vtr", data, size);
    zv::Ref<zv::VolumeTrack> track = zv::readVolumeTrack(path);
    if (track.isNull())
        return 0;
    for (float t = -1.0f; t < 5.0f; t += 0.37f)
        track->valueAt(t);
    return 0;
}
