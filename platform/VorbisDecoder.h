#pragma once
// Ogg Vorbis decoding: the thin layer over libvorbisfile.
//
// The sound module keeps whole Ogg files in memory and decodes them while
// they play. The decoder never touches files itself: it reads through a
// VorbisSource, whose four operations are the library's read, seek, close
// and tell callbacks, so the owner of the bytes decides where they come from.
//
//     MySource source(bytes);
//     zv::VorbisDecoder decoder;
//     if (decoder.open(source) == 0)
//         while (decoder.read(block, sizeof block) > 0) ...
//     decoder.clear();
//
// Positions: raw positions are byte offsets in the compressed stream (the
// form saved games store); time positions are seconds of sound.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zv {

// Where the decoder's bytes come from.
class VorbisSource {
public:
    virtual ~VorbisSource() = default;
    // Copies up to size x count bytes; returns the bytes copied (0 at the end).
    virtual std::size_t read(void* destination, std::size_t size, std::size_t count) = 0;
    // whence 0: from the start, 1: from the current position, 2: from the
    // end. 0 on success, -1 when the position would lie outside the data.
    virtual int seek(std::int64_t offset, int whence) = 0;
    virtual int close() = 0;
    virtual long tell() = 0;
};

// The library's failure codes that callers name.
namespace vorbis {
constexpr int versionMismatch = -134;
constexpr int badHeader = -133;
constexpr int notVorbis = -132;
constexpr int internalFault = -129;
constexpr int readFailed = -128;
} // namespace vorbis

class VorbisDecoder {
public:
    VorbisDecoder();
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // Opens the stream from the start of the source. 0, or the library's
    // negative failure code (the decoder is then closed).
    int open(VorbisSource& source);
    bool isOpen() const { return mOpen; }
    // Closes the stream; the source's close is called.
    void clear();

    // Of the current link; 0 while closed.
    int rate() const;
    int channels() const;

    // Decodes up to bytes bytes of 16-bit signed little-endian PCM. The bytes
    // decoded, 0 at the end of the stream, negative on a decoding error.
    long read(char* destination, int bytes);

    // 0 on success.
    int rawSeek(std::int64_t position);
    std::int64_t rawTell() const;
    int timeSeek(double seconds);
    // Total samples per channel of the stream; negative when unknown.
    std::int64_t pcmTotal() const;

private:
    struct State;
    std::unique_ptr<State> mState;
    bool mOpen = false;
};

} // namespace zv
