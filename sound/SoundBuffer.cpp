/*
 * Turns WAV data into OpenAL buffers and shares the named ones through a cache. A named load goes
 * from the cache to the file, then to upload and, on request, to the volume track; mixes made in
 * memory skip the cache. Both upload methods first pass through describe, which checks the format
 * and fills in the record, and both need the buffer's id to have been created by the caller.
 * Deleting the OpenAL buffer is left to the destructor, so error paths just drop their handle.
 */
#include "sound/SoundBuffer.h"

#include "core/LogChannel.h"
#include "core/Random.h"
#include "platform/Audio.h"
#include "sound/OggBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/VolumeTrack.h"
#include "sound/WavFile.h"

#include <cmath>
#include <map>

namespace zv {

// Shared with the sound report.
std::map<std::string, Ref<SoundBuffer>>& soundBufferCache() {
    // Built on the first call, so it is ready whichever file asks first.
    static std::map<std::string, Ref<SoundBuffer>> cache;
    return cache;
}

namespace {

// The OpenAL format of a WAV's layout; false after a message when OpenAL
// cannot take it.
bool chooseFormat(const WavFile& wav, const std::string& name, SampleFormat& format) {
    if (wav.channels != 1 && wav.channels != 2) {
        errorLog.write("Sound: cannot open sound file ", '"', name, '"',
                       " only mono and stereo sounds are supported.", "\n");
        return false;
    }
    if (wav.bitsPerSample != 8 && wav.bitsPerSample != 16) {
        errorLog.write("Sound: cannot open sound file ", '"', name, '"',
                       " only 8 and 16 bit sounds are supported.", "\n");
        return false;
    }
    const bool wide = wav.bitsPerSample == 16;
    format = wav.channels == 1 ? (wide ? SampleFormat::Mono16 : SampleFormat::Mono8)
                               : (wide ? SampleFormat::Stereo16 : SampleFormat::Stereo8);
    return true;
}

// Takes the WAV's format, rate and size into the buffer's record; false as
// chooseFormat.
bool describe(SoundBuffer& buffer, const WavFile& wav, SampleFormat& chosen) {
    if (!chooseFormat(wav, buffer.name, chosen))
        return false;
    // Written only once the format is accepted: a refused WAV leaves the record as it was, with a
    // new buffer's rate still 1.
    buffer.format = static_cast<std::int32_t>(chosen);
    buffer.rate = static_cast<std::int32_t>(wav.sampleRate);
    buffer.dataSize = wav.dataSize;
    return true;
}

} // namespace

SoundBuffer::~SoundBuffer() {
    // After a shutdown the name belongs to no context any more.
    if (id != 0 && isSoundStarted())
        audioDriver().deleteBuffer(id);
}

bool SoundBuffer::upload(const WavFile& wav) {
    SampleFormat chosen;
    if (!describe(*this, wav, chosen))
        return false;
    audioDriver().bufferData(id, chosen, wav.sampleData(), static_cast<int>(wav.dataSize), rate);
    return true;
}

bool SoundBuffer::uploadRange(const WavFile& wav, std::int64_t first, std::int64_t count) {
    SampleFormat chosen;
    if (!describe(*this, wav, chosen))
        return false;
    // Positions count frames: one value per channel.
    const std::int64_t frameBytes = std::int64_t(wav.bitsPerSample) / 8 * wav.channels;
    // A 16-bit stereo frame takes 4 bytes, so first 1000 and count 500 give offset 4000 and length
    // 2000. The 64-bit arithmetic keeps large positions from wrapping before the check.
    const std::int64_t offset = first * frameBytes;
    const std::int64_t length = count * frameBytes;
    // The range may end exactly at the end of the data but not start there. With 6000 bytes, the
    // 4000 + 2000 above passes and one frame more fails.
    if (offset < 0 || length < 0 || offset >= wav.dataSize || offset + length > wav.dataSize)
        return false;
    audioDriver().bufferData(id, chosen, wav.sampleData() + offset, static_cast<int>(length), rate);
    return true;
}

std::uint32_t SoundBuffer::getSampleCount() const {
    const BufferInfo info = audioDriver().bufferInfo(id);
    const int frameBytes = info.bits / 8 * info.channels;
    // Size 176400 with 4-byte frames gives 44100. A buffer reported without bits or channels
    // counts as 0 frames instead of dividing by 0.
    return frameBytes > 0 ? static_cast<std::uint32_t>(info.size / frameBytes) : 0;
}

float SoundBuffer::getDuration() const {
    return static_cast<float>(getSampleCount()) / static_cast<float>(rate);
}

bool SoundBuffer::createVolumeTrack(const WavFile& wav, const std::string* trackName) {
    std::string path;
    if (trackName) {
        if (!volumeTrackPath(*trackName, path)) {
            errorLog.write("SoundBuffer::createVolumeTrack: path ", *trackName,
                           " seems bogus, can't create volumetrack!", "\n");
            return false;
        }
        volumeTrack = readVolumeTrack(path);
    }
    // Reached with no track when no name was given or the track file gave none. Building needs the
    // whole file image in memory; without it the method returns false.
    if (volumeTrack.isNull()) {
        warningLog.write("Creating volume track for file ", trackName ? *trackName : std::string("unkown"),
                         "...", "\n");
        if (wav.hasImage())
            volumeTrack = VolumeTrack::fromPcm(wav.image.data(), wav.fileSize);
        // The path is empty for an unnamed sound, whose track therefore stays in memory only.
        if (volumeTrack.isValid() && !path.empty())
            volumeTrack->write(path);
    }
    return volumeTrack.isValid();
}

Ref<SoundBuffer> loadSoundBuffer(const std::string& name, bool volumeTrack) {
    initSound();
    if (!hasWavExtension(name)) {
        errorLog.write("Sound: cannot open sound file ", name, " doesnt appear to be a wav file!\n");
        return {};
    }
    auto& cache = soundBufferCache();
    auto it = cache.find(name);
    // A hit may be the empty handle of an earlier failure. The volumeTrack flag has no effect on a
    // hit: the load that filled the entry decided whether a track was made.
    if (it != cache.end())
        return it->second;

    Ref<SoundBuffer> buffer(new SoundBuffer(name));
    buffer->id = audioDriver().createBuffer();
    // The OpenAL buffer already exists here; if reading or uploading fails, the last handle goes
    // away on return and the destructor deletes it.
    Ref<WavFile> wav = readWavFile(name, false);
    if (wav.isNull()) {
        cache[name] = Ref<SoundBuffer>();
        return {};
    }
    buffer->diskSize = wav->fileSize;
    if (buffer->upload(*wav)) {
        if (volumeTrack)
            buffer->createVolumeTrack(*wav, &name);
        cache[name] = buffer;
        return buffer;
    }
    cache[name] = Ref<SoundBuffer>();
    errorLog.write("Cannot upload sound file ", '"', name, '"', " to sound card!", "\n");
    return {};
}

Ref<SoundBuffer> findSoundBuffer(const std::string& name) {
    auto& cache = soundBufferCache();
    auto it = cache.find(name);
    // An absent name and one that failed to load both come back as an empty handle.
    return it == cache.end() ? Ref<SoundBuffer>() : it->second;
}

void registerSoundBuffer(const std::string& name, const Ref<SoundBuffer>& buffer) {
    // Replaces an entry of the same name; the former buffer lives on while other handles hold it.
    soundBufferCache()[name] = buffer;
}

void clearSoundBufferCache() {
    // Drops only the cache's own handles, so a buffer still held elsewhere outlives this call.
    soundBufferCache().clear();
    clearOggBufferCache();
}

Ref<SoundBuffer> loadCustomSoundBuffer(const Ref<WavFile>& wav, bool volumeTrack) {
    if (wav.isNull())
        return {};
    initSound();
    Ref<SoundBuffer> buffer(new SoundBuffer());
    buffer->id = audioDriver().createBuffer();
    buffer->diskSize = wav->fileSize;
    if (!buffer->upload(*wav)) {
        errorLog.write("Cannot upload custom sound file to sound card!\n");
        return {};
    }
    if (volumeTrack)
        buffer->createVolumeTrack(*wav, nullptr);
    return buffer;
}

Ref<SoundBuffer> makeCombinedSoundBuffer(const std::vector<std::string>& names,
                                         const std::vector<float>& startTimes, bool volumeTrack) {
    Ref<WavFile> mixed = mixWavFiles(names, startTimes);
    if (mixed.isNull())
        return {};
    return loadCustomSoundBuffer(mixed, volumeTrack);
}

bool loopCombineSounds(Ref<SoundBuffer>& outStart, Ref<SoundBuffer>& outLoop, int shots,
                       const std::vector<std::string>& files, float interval) {
    // Shots without spacing make no loop.
    if (files.empty() || shots <= 0 || !(interval > 0.0f) || !std::isfinite(interval))
        return false;
    const int k = static_cast<int>(files.size());
    // Three rounds of shots per file, so 4 shots and 2 files make 24 entries. Even with one file
    // the last shot starts at 3N - 1 intervals, no earlier than the 2N where the second half ends,
    // so the mix reaches past both halves.
    const int total = shots * k * 3;
    std::vector<std::string> names;
    std::vector<float> times;
    names.reserve(total);
    times.reserve(total);
    for (int i = 0; i < total; ++i) {
        times.push_back(static_cast<float>(i) * interval);
        names.push_back(files[globalRandom.rangeInt(0, k - 1)]);
    }
    Ref<WavFile> mixed = mixWavFiles(names, times);
    if (mixed.isNull()) {
        errorLog.write("Failed to loop-combine files '", names.front(), "'... etc.\n");
        return false;
    }
    initSound();
    AudioDriver& audio = audioDriver();
    const std::uint32_t ids[2] = {audio.createBuffer(), audio.createBuffer()};
    // The mix is bounded by its data, so the span of N shots is too.
    const auto span = static_cast<std::int64_t>(
        std::floor(static_cast<double>(shots) * interval * static_cast<double>(mixed->sampleRate)));
    Ref<SoundBuffer> parts[2];
    // The handles take over both ids before any upload, so a failure in either half deletes the
    // two buffers on return.
    for (int p = 0; p < 2; ++p) {
        parts[p].reset(new SoundBuffer());
        parts[p]->id = ids[p];
        parts[p]->diskSize =
            static_cast<std::uint32_t>(mixed->bitsPerSample * span / 8 + (mixed->fileSize - mixed->dataSize));
    }
    for (int p = 0; p < 2; ++p) {
        // With 4 shots 0.1 s apart at 22050 Hz the span is 8820 frames: the start part takes
        // frames 0 to 8819, the loop part 8820 to 17639. Using one rounded span for both makes the
        // halves meet without a gap.
        if (!parts[p]->uploadRange(*mixed, p * span, span)) {
            errorLog.write("Cannot upload subBuffer sound file to sound card!\n");
            return false;
        }
    }
    // Assigned only after both uploads succeeded, so a failure leaves the caller's handles
    // untouched.
    outStart = parts[0];
    outLoop = parts[1];
    debugLog.write("combining sound ", "\n");
    return true;
}

} // namespace zv
