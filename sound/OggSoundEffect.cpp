/*
 * Keeps an OpenAL source fed from the Ogg decoder. applySourceState creates the buffers and queues
 * the first data, updateSource then calls refill, and releaseSource empties the queue and deletes
 * the buffers before the base class releases the source. The decoder runs ahead of what is heard
 * by the data still queued.
 */
#include "sound/OggSoundEffect.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "platform/Audio.h"
#include "sound/SoundDevice.h"

namespace zv {

// Console variable sound.oggdbg (bound by createOggSoundEffect).
bool oggStreamDebug = false;

OggSoundEffect::OggSoundEffect(const Ref<OggBuffer>& file) : mFile(file) {
    mStreamer.attach(file);
    mStream = true;
}

OggSoundEffect::~OggSoundEffect() {
    // Cancelled here because virtual calls from the base destructor would no longer reach this
    // class's overrides.
    cancel();
    mStreamer.close();
}

Ref<SoundEffect> OggSoundEffect::clone() const {
    Ref<SoundEffect> copy(new OggSoundEffect(mFile));
    copy->copyFrom(*this);
    return copy;
}

void OggSoundEffect::write(FileWriteStream& out) {
    SoundEffect::write(out);
    writeValue(out, static_cast<std::uint32_t>(mStreamer.tell()));
    writeValue(out, static_cast<std::uint8_t>(isPlaying() ? 1 : 0));
}

bool OggSoundEffect::read(FileReadStream& in) {
    bool complete = SoundEffect::read(in);
    std::uint32_t position = 0;
    std::uint8_t playing = 0;
    complete = complete && readValue(in, position) && readValue(in, playing);
    // If the base part fails to read, both values are still 0: the stream goes to its start and no
    // play is queued.
    mStreamer.seek(static_cast<std::int32_t>(position));
    if (playing == 1)
        queuePlay();
    return complete;
}

void OggSoundEffect::unqueueAll() {
    if (!mSource)
        return;
    AudioDriver& audio = audioDriver();
    // Stopping first makes OpenAL count each queued buffer as processed, so the loop below empties
    // the whole queue.
    audio.stopSource(*mSource);
    for (int n = audio.buffersProcessed(*mSource); n > 0; --n)
        audio.unqueueBuffer(*mSource);
}

void OggSoundEffect::releaseSource() {
    unqueueAll();
    AudioDriver& audio = audioDriver();
    // The buffers are off the queue by now, as OpenAL refuses to delete one still attached. Zeroed
    // ids are skipped by a second call.
    for (std::uint32_t& buffer : mQueue) {
        if (buffer != 0)
            audio.deleteBuffer(buffer);
        buffer = 0;
    }
    mStreamActive = false;
    SoundEffect::releaseSource();
}

int OggSoundEffect::fill(std::uint32_t buffer) {
    int n = mStreamer.fillBuffer(buffer);
    // Rewinds only once, so a file that yields nothing even from its start ends instead of looping
    // forever.
    if (n <= 0 && mLoop) {
        mStreamer.rewind();
        n = mStreamer.fillBuffer(buffer);
    }
    return n;
}

void OggSoundEffect::applySourceState() {
    SoundEffect::applySourceState();
    if (!mSource)
        return;
    AudioDriver& audio = audioDriver();
    for (std::uint32_t& buffer : mQueue)
        buffer = audio.createBuffer();
    // A short file may leave later buffers unqueued; their ids stay in mQueue for releaseSource to
    // delete.
    for (std::uint32_t buffer : mQueue)
        if (fill(buffer) > 0)
            audio.queueBuffer(*mSource, buffer);
    mStreamActive = true;
}

bool OggSoundEffect::refill() {
    if (!mSource)
        return false;
    AudioDriver& audio = audioDriver();
    const std::uint32_t source = *mSource;
    const int processed = audio.buffersProcessed(source);
    int refilled = 0;
    long long bytes = 0;
    for (int i = 0; i < processed; ++i) {
        const std::uint32_t buffer = audio.unqueueBuffer(source);
        const int n = fill(buffer);
        if (n <= 0) {
            // The stream has ended: the other played buffers leave the queue
            // too, or a source that runs dry would play them once more.
            for (++i; i < processed; ++i)
                audio.unqueueBuffer(source);
            break;
        }
        audio.queueBuffer(source, buffer);
        bytes += n;
        ++refilled;
    }
    const bool playing = audio.sourceState(source) == SourceState::Playing;
    if (oggStreamDebug)
        debugLog.write(getName(), ": proc:", processed, " refilled:", refilled, "\n");
    if (playing)
        return true;
    // A source that ran dry between updates has stopped although data is queued again, so it needs
    // a new start. Only an empty queue ends the stream.
    if (audio.buffersQueued(source) != 0 || bytes != 0) {
        audio.playSource(source);
        return true;
    }
    unqueueAll();
    return false;
}

void OggSoundEffect::updateSource(const ListenerPosition& listener) {
    if (mSource && !refill())
        stop();
    SoundEffect::updateSource(listener);
}

void OggSoundEffect::stop() {
    mStreamer.rewind();
    SoundEffect::stop();
}

} // namespace zv
