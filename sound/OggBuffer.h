#pragma once
// Ogg Vorbis files in memory and their decoder.
//
// An OggBuffer is a whole Ogg file held in memory, shared by every streamed
// effect that plays it; an OggStreamer decodes it into PCM through the four
// memory callbacks below, in blocks uploaded to OpenAL buffers as the stream
// plays, or for building the file's volume track. The decoder is closed
// between plays: the first read opens it, at the start or at a position kept
// for it (a saved game's raw stream position, or a time).
//
// Positions: raw positions are byte offsets in the compressed stream, as the
// saved games store them.
//
// Main thread only: every streamer decodes into one shared 32768-byte block
// and uploads from it at once.

#include "core/Ref.h"
#include "platform/VorbisDecoder.h"
#include "sound/VolumeTrack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zv {

class OggBuffer {
public:
    // Loads or builds the file's volume track (see VolumeTrack).
    static bool computeVolumeTrack(const Ref<OggBuffer>& file);

    Ref<VolumeTrack> volumeTrack;
    std::string name;
    std::vector<std::uint8_t> data;
    std::uint32_t size = 0;
};

// Cached load of a file into memory; quiet suppresses the message for a
// missing file. A missing name is remembered as an empty entry.
Ref<OggBuffer> loadOggBuffer(const std::string& name, bool volumeTrack, bool quiet);
void clearOggBufferCache();

class OggStreamer final : public PcmStream {
public:
    // Bytes decoded per fill of an OpenAL buffer.
    static constexpr int blockSize = 32768;

    OggStreamer() = default;
    OggStreamer(const OggStreamer&) = delete;
    OggStreamer& operator=(const OggStreamer&) = delete;
    ~OggStreamer() override { close(); }

    // Takes the file and learns its rate and channels; the decoder is closed
    // again afterwards.
    void attach(const Ref<OggBuffer>& file);
    // Opens the decoder (once) and applies a pending position.
    void open();
    // Decodes up to count bytes of 16-bit PCM; the bytes decoded.
    int stream(char* destination, int count) override;
    // Decodes one block into the OpenAL buffer; the bytes uploaded.
    int fillBuffer(std::uint32_t buffer);
    // Closes the decoder; the next read starts from the beginning.
    void rewind() override;
    // The raw position while open, else 0.
    std::int32_t tell() const;
    // A raw seek, kept for the next open while closed.
    void seek(std::int32_t position);
    // A time seek, kept for the next open while closed.
    void seekTime(double seconds);
    // Rewinds and lets go of the decoder and the file.
    void close();

    int getRate() const override { return mRate; }
    int getChannels() const override { return mChannels; }
    bool isOpen() const { return mOpen; }
    const Ref<OggBuffer>& file() const { return mFile; }

    // The decoder's memory callbacks over the file's bytes.
    std::size_t readBytes(void* destination, std::size_t size, std::size_t count);
    // -1 (position unchanged) for a position outside the file.
    int seekBytes(std::int64_t offset, int whence);
    int closeBytes();
    long tellBytes() const { return mReadPosition; }

private:
    class Source final : public VorbisSource {
    public:
        explicit Source(OggStreamer& owner) : mOwner(owner) {}
        std::size_t read(void* d, std::size_t s, std::size_t c) override { return mOwner.readBytes(d, s, c); }
        int seek(std::int64_t offset, int whence) override { return mOwner.seekBytes(offset, whence); }
        int close() override { return mOwner.closeBytes(); }
        long tell() override { return mOwner.tellBytes(); }

    private:
        OggStreamer& mOwner;
    };

    Ref<OggBuffer> mFile;
    std::unique_ptr<VorbisDecoder> mDecoder;
    Source mSource{*this};
    std::int32_t mReadPosition = 0;
    std::int32_t mPendingPosition = 0;
    // Seconds to seek to at the next open; negative for none.
    double mPendingTime = -1.0;
    std::int32_t mRate = 0;
    std::int16_t mChannels = 0;
    bool mOpen = false;
};

} // namespace zv
