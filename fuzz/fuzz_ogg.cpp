// Ogg Vorbis buffers: decoded whole through the Vorbis decoder into a volume
// track, then streamed again after a seek.
#include "FuzzSupport.h"
#include "sound/OggBuffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::Ref<zv::OggBuffer> file(new zv::OggBuffer);
    file->name = "fuzz.ogg";
    file->data.assign(data, data + size);
    file->size = static_cast<std::uint32_t>(size);
    zv::OggStreamer streamer;
    streamer.attach(file);
    zv::VolumeTrack::fromStream(streamer);
    streamer.seekTime(0.5);
    char block[4096];
    for (int i = 0; i < 8 && streamer.stream(block, sizeof block) > 0; ++i) {
    }
    streamer.close();
    return 0;
}
