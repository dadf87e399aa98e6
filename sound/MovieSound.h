#pragma once
// A movie's sound, streamed through one source of the stream pool.
//
// The movie player decodes the sound a little ahead of the pictures and
// hands it over in blocks; each block fills one of a few OpenAL buffers
// that are queued on the source and taken back once played. How far the
// sound has played is what keeps the pictures in step with it:
//
//     zv::MovieSound sound;
//     if (sound.start(rate, channels))
//         while (sound.wantsMore() && decode(block))
//             sound.queue(block.data(), frames);
//     ... picture time = sound.playedSeconds()
//
// A source that ran dry while blocks were late plays on when the next block
// comes. Without a sound device or a free stream source start answers false
// and the movie plays silent. Main thread only.

#include <cstdint>
#include <deque>
#include <vector>

namespace zv {

class MovieSound {
public:
    static constexpr int bufferCount = 6;

    MovieSound() = default;
    ~MovieSound();
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;

    // Channels 1 or 2 of signed 16-bit samples at rate samples per second.
    bool start(int rate, int channels);
    // Stops the source, returns it to its pool and deletes the buffers.
    void stop();
    bool isActive() const { return mSource != nullptr; }

    // Takes back the played blocks; true when a buffer is free for another.
    bool wantsMore();
    // Queues frames of interleaved samples and sets the source playing.
    void queue(const std::int16_t* samples, int frames);
    // Seconds of sound played since start.
    double playedSeconds();
    bool isPlaying();
    int rate() const { return mRate; }

private:
    void reclaim();

    std::uint32_t* mSource = nullptr;
    std::vector<std::uint32_t> mBuffers;
    std::vector<std::uint32_t> mFree;
    // Frames of each queued block, oldest first.
    std::deque<int> mQueued;
    long long mPlayedFrames = 0;
    int mRate = 0;
    int mChannels = 0;
};

} // namespace zv
