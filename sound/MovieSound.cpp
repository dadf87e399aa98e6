/*
 * Streams 16-bit blocks through one pooled source by cycling a few buffers between mFree and the
 * source's queue. start acquires the source and buffers, queue fills a free buffer and hands it
 * over, and reclaim takes played ones back while adding their lengths to mPlayedFrames. mQueued
 * mirrors the source's queue, so both must change together for the clock to stay right.
 */
#include "sound/MovieSound.h"

#include "platform/Audio.h"
#include "sound/SoundDevice.h"

namespace zv {

MovieSound::~MovieSound() {
    stop();
}

bool MovieSound::start(int rate, int channels) {
    stop();
    if (rate <= 0 || channels < 1 || channels > 2 || !initSound())
        return false;
    mSource = takeSource(true);
    if (!mSource)
        return false;
    AudioDriver& driver = audioDriver();
    for (int i = 0; i < bufferCount; ++i) {
        const std::uint32_t buffer = driver.createBuffer();
        if (buffer == 0)
            break;
        mBuffers.push_back(buffer);
    }
    // Streaming needs one buffer to play while another is filled. stop also gives back the source
    // and a lone buffer.
    if (mBuffers.size() < 2) {
        stop();
        return false;
    }
    mFree = mBuffers;
    mRate = rate;
    mChannels = channels;
    mPlayedFrames = 0;
    // Heard as it was mixed: at the listener, whatever the camera does.
    driver.setSourceBuffer(*mSource, 0);
    driver.setSourceLooping(*mSource, false);
    driver.setSourceRelative(*mSource, true);
    driver.setSourcePosition(*mSource, 0.0f, 0.0f, 0.0f);
    driver.setSourceGain(*mSource, 1.0f);
    driver.setSourcePitch(*mSource, 1.0f);
    return true;
}

void MovieSound::stop() {
    AudioDriver& driver = audioDriver();
    if (mSource) {
        driver.stopSource(*mSource);
        // A stopped source counts every queued block as played.
        while (driver.unqueueBuffer(*mSource) != 0) {
        }
        driver.setSourceBuffer(*mSource, 0);
        returnSource(mSource, true);
    }
    // Deleted only after the source has let go of them, because OpenAL refuses to delete a buffer
    // that is still attached.
    for (std::uint32_t buffer : mBuffers)
        driver.deleteBuffer(buffer);
    mBuffers.clear();
    mFree.clear();
    mQueued.clear();
    mPlayedFrames = 0;
    mRate = mChannels = 0;
}

void MovieSound::reclaim() {
    if (!mSource)
        return;
    AudioDriver& driver = audioDriver();
    for (int n = driver.buffersProcessed(*mSource); n > 0; --n) {
        const std::uint32_t buffer = driver.unqueueBuffer(*mSource);
        if (buffer == 0)
            break;
        mFree.push_back(buffer);
        if (!mQueued.empty()) {
            mPlayedFrames += mQueued.front();
            mQueued.pop_front();
        }
    }
}

bool MovieSound::wantsMore() {
    reclaim();
    return mSource && !mFree.empty();
}

void MovieSound::queue(const std::int16_t* samples, int frames) {
    if (!mSource || frames <= 0 || mFree.empty())
        return;
    AudioDriver& driver = audioDriver();
    const std::uint32_t buffer = mFree.back();
    mFree.pop_back();
    // The size is in bytes, two per sample: 1024 stereo frames make 4096.
    driver.bufferData(buffer, mChannels == 2 ? SampleFormat::Stereo16 : SampleFormat::Mono16, samples,
                      frames * mChannels * 2, mRate);
    driver.queueBuffer(*mSource, buffer);
    mQueued.push_back(frames);
    // Starts the sound, or plays on after it ran dry waiting for this block.
    if (driver.sourceState(*mSource) != SourceState::Playing)
        driver.playSource(*mSource);
}

double MovieSound::playedSeconds() {
    if (!mSource || mRate <= 0)
        return 0.0;
    // Reclaiming first moves finished blocks into mPlayedFrames, so the offset covers only what is
    // still queued. At rate 44100, 44100 played frames and an offset of 22050 give 1.5 s. With
    // nothing queued the clock holds at mPlayedFrames.
    reclaim();
    long long frames = mPlayedFrames;
    if (!mQueued.empty())
        frames += audioDriver().sampleOffset(*mSource);
    return static_cast<double>(frames) / mRate;
}

bool MovieSound::isPlaying() {
    return mSource && audioDriver().sourceState(*mSource) == SourceState::Playing;
}

} // namespace zv
