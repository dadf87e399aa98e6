/*
 * Plays one shared buffer through a pooled source that the base class manages. Applying the source
 * state attaches the buffer's id to the source, and releasing the source detaches it again. Saving
 * and loading wrap the base record with the playing state and position.
 */
#include "sound/WavSoundEffect.h"

#include "core/Stream.h"
#include "platform/Audio.h"
#include "sound/SoundDevice.h"

namespace zv {

WavSoundEffect::WavSoundEffect(const Ref<SoundBuffer>& buffer) : mBuffer(buffer) {
    mStream = false;
}

WavSoundEffect::~WavSoundEffect() {
    // Cancelled here because virtual calls made from the base destructor would no longer reach
    // this class's releaseSource.
    cancel();
}

Ref<SoundEffect> WavSoundEffect::clone() const {
    Ref<SoundEffect> copy(new WavSoundEffect(mBuffer));
    copy->copyFrom(*this);
    return copy;
}

void WavSoundEffect::write(FileWriteStream& out) {
    SoundEffect::write(out);
    const bool playing = isPlaying();
    writeValue(out, static_cast<std::uint8_t>(playing ? 1 : 0));
    writeValue(out, static_cast<std::uint32_t>(playing ? getSampleOffset() : 0));
}

bool WavSoundEffect::read(FileReadStream& in) {
    bool complete = SoundEffect::read(in);
    std::uint8_t playing = 0;
    std::uint32_t offset = 0;
    complete = complete && readValue(in, playing) && readValue(in, offset);
    if (playing == 1)
        queuePlay();
    if (offset > 0)
        setSampleOffset(static_cast<std::int32_t>(offset));
    return complete;
}

void WavSoundEffect::releaseSource() {
    if (mSource) {
        AudioDriver& audio = audioDriver();
        // OpenAL refuses to change the buffer of a playing source, so the stop comes first.
        audio.stopSource(*mSource);
        audio.setSourceBuffer(*mSource, 0);
    }
    SoundEffect::releaseSource();
}

void WavSoundEffect::applySourceState() {
    if (mSource)
        audioDriver().setSourceBuffer(*mSource, mBuffer->id);
    SoundEffect::applySourceState();
}

} // namespace zv
