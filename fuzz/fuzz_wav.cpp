// WAV files: the file read whole, its volume track built from its samples,
// the edits the sound tools make, and the mix of automatic fire (bounded by
// the samples whatever rate the file claims).
#include "FuzzSupport.h"
#include "sound/VolumeTrack.h"
#include "sound/WavFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("sound.wav", data, size);
    zv::Ref<zv::WavFile> wav = zv::readWavFile(path, false);
    if (wav.isNull())
        return 0;
    zv::VolumeTrack::fromPcm(wav->image.data(), static_cast<std::uint32_t>(wav->image.size()));
    zv::Ref<zv::WavFile> copy = wav->clone();
    copy->trimTrailingSilence(8);
    copy->resize(64, true);
    zv::WavFile::combine(*wav, *wav, 3);
    // Three shots 0.1 s apart, read through the cache, which is emptied for
    // the next input of the same name.
    zv::mixWavFiles({path, path, path}, {0.0f, 0.1f, 0.2f});
    zv::clearWavFileCache();
    return 0;
}
