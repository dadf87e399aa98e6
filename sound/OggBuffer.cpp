/*
 * Caches whole Ogg files by name and decodes them to PCM on demand. An OggStreamer feeds its
 * decoder from the shared bytes through readBytes and seekBytes, keeping its own mReadPosition, so
 * several streamers can play one file at once. The decoder stays closed until a read opens it; a
 * seek made meanwhile waits in mPendingPosition or mPendingTime, and open applies it.
 */
#include "sound/OggBuffer.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "platform/Audio.h"
#include "sound/SoundDevice.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace zv {

namespace {

std::map<std::string, Ref<OggBuffer>> oggCache;

// One block for the whole program: every streamer decodes into it and
// uploads from it immediately.
char decodeBlock[OggStreamer::blockSize];

const char* openFailureLine(int code) {
    switch (code) {
    case vorbis::versionMismatch:
        return "\t- Vorbis version mismatch.\n";
    case vorbis::badHeader:
        return "\t- Invalid Vorbis bitstream header.\n";
    case vorbis::notVorbis:
        return "\t- Bitstream does not contain any Vorbis data.\n";
    case vorbis::internalFault:
        return "\t- Internal logic fault; indicates a bug or heap/stack corruption.\n";
    case vorbis::readFailed:
        return "\t- A read from media returned an error.\n";
    default:
        return "\t- Unknown error.\n";
    }
}

} // namespace

// The name alone is the cache key, so volumeTrack and quiet count only at the first load of a
// name; a hit returns the entry as it stands, null for a missing file.
Ref<OggBuffer> loadOggBuffer(const std::string& name, bool volumeTrack, bool quiet) {
    auto it = oggCache.find(name);
    if (it != oggCache.end())
        return it->second;
    Ref<OggBuffer> file(new OggBuffer());
    file->name = name;
    FileReadStream in(name);
    if (!in.isOpen()) {
        if (!quiet)
            errorLog.write("OggBuffer: failed to open file \"", name, "\"\n");
        oggCache[name] = Ref<OggBuffer>();
        return {};
    }
    const int size = std::max(in.size(), 0);
    file->data.resize(static_cast<std::size_t>(size));
    const int got = size > 0 ? in.read(file->data.data(), size) : 0;
    // Cut to the bytes really read, so size never exceeds the valid data. A failed read leaves an
    // empty buffer, which is cached too.
    file->data.resize(static_cast<std::size_t>(std::max(got, 0)));
    file->size = static_cast<std::uint32_t>(file->data.size());
    in.close();
    if (volumeTrack)
        OggBuffer::computeVolumeTrack(file);
    oggCache[name] = file;
    return file;
}

// Drops only the cache's own references: attached streamers keep their file alive. Missing names
// are forgotten as well, so the next load tries the disk again.
void clearOggBufferCache() {
    oggCache.clear();
}

// Prefers the track stored on disk; failing that, it decodes the whole file through a temporary
// streamer and writes the result for the next run.
bool OggBuffer::computeVolumeTrack(const Ref<OggBuffer>& file) {
    if (file.isNull())
        return false;
    std::string path;
    if (!volumeTrackPath(file->name, path)) {
        errorLog.write("OggBuffer::computeVolumeTrack: path ", file->name,
                       " seems bogus, can't create volumetrack!", "\n");
        return false;
    }
    file->volumeTrack = readVolumeTrack(path);
    if (file->volumeTrack.isNull()) {
        warningLog.write("Creating volume track for file ", file->name, "...", "\n");
        OggStreamer streamer;
        streamer.attach(file);
        file->volumeTrack = VolumeTrack::fromStream(streamer);
        if (file->volumeTrack.isValid())
            file->volumeTrack->write(path);
    }
    return file->volumeTrack.isValid();
}

void OggStreamer::attach(const Ref<OggBuffer>& file) {
    close();
    mFile = file;
    mDecoder = std::make_unique<VorbisDecoder>();
    mReadPosition = 0;
    mPendingPosition = 0;
    mPendingTime = -1.0;
    mOpen = false;
    // Opened just to learn the rate and channels. The pending values were reset above, so no seek
    // is made here.
    open();
    if (mOpen) {
        mRate = mDecoder->rate();
        mChannels = static_cast<std::int16_t>(mDecoder->channels());
    }
    rewind();
}

void OggStreamer::open() {
    if (mOpen || !mDecoder)
        return;
    mOpen = true;
    // The decoder reads the stream's headers first, so the bytes must start at 0 even when a seek
    // follows.
    mReadPosition = 0;
    const int result = mDecoder->open(mSource);
    if (result != 0) {
        mOpen = false;
        errorLog.write("OggStreamer: failed to open memory stream for file ", '"',
                       mFile.isValid() ? mFile->name : "", '"', "\n");
        errorLog.write(openFailureLine(result));
        return;
    }
    // Zero means no pending seek, since decoding starts there anyway. seek and seekTime each clear
    // the other's value, so the later call wins.
    if (mPendingPosition > 0) {
        mDecoder->rawSeek(mPendingPosition);
        mPendingPosition = 0;
    }
    if (mPendingTime >= 0.0) {
        mDecoder->timeSeek(mPendingTime);
        mPendingTime = -1.0;
    }
}

int OggStreamer::stream(char* destination, int count) {
    open();
    if (count < 1 || !mOpen)
        return 0;
    int total = 0;
    // One decoder read may return less than asked, so it repeats until count is reached. A short
    // total means the end of the stream or a decoding error; what was decoded before it still
    // counts.
    while (total < count) {
        const long got = mDecoder->read(destination + total, count - total);
        if (got == 0)
            break;
        if (got < 0) {
            warningLog.write("OggStreamer::stream - Error decoding ogg file!\n");
            break;
        }
        total += static_cast<int>(got);
    }
    return total;
}

// At 0 the buffer is left untouched and there is nothing to queue. A full block of 16-bit stereo
// is 8192 frames, about 0.19 s at 44100.
int OggStreamer::fillBuffer(std::uint32_t buffer) {
    const int n = stream(decodeBlock, blockSize);
    if (n > 0)
        audioDriver().bufferData(buffer, mChannels == 1 ? SampleFormat::Mono16 : SampleFormat::Stereo16,
                                 decodeBlock, n, mRate);
    return n;
}

void OggStreamer::rewind() {
    // Returning early while closed keeps a seek that is waiting for the next open.
    if (!mOpen)
        return;
    mDecoder->clear();
    mOpen = false;
    mPendingPosition = 0;
    mPendingTime = -1.0;
}

std::int32_t OggStreamer::tell() const {
    return mOpen ? static_cast<std::int32_t>(mDecoder->rawTell()) : 0;
}

void OggStreamer::seek(std::int32_t position) {
    if (mOpen) {
        mDecoder->rawSeek(position);
    } else {
        mPendingPosition = position;
        mPendingTime = -1.0;
    }
}

void OggStreamer::seekTime(double seconds) {
    if (mOpen) {
        mDecoder->timeSeek(seconds);
    } else {
        mPendingTime = seconds;
        mPendingPosition = 0;
    }
}

void OggStreamer::close() {
    // Comes first so that the decoder is cleared while the file it reads from is still held.
    rewind();
    mDecoder.reset();
    mFile.release();
}

std::size_t OggStreamer::readBytes(void* destination, std::size_t size, std::size_t count) {
    if (mFile.isNull())
        return 0;
    const std::int64_t fileSize = mFile->size;
    if (mReadPosition >= fileSize)
        return 0;
    // Cut at the end of the file: with 1000 bytes, position 990 and 64 requested, 10 are copied.
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(fileSize - mReadPosition), size * count);
    std::memcpy(destination, mFile->data.data() + mReadPosition, n);
    mReadPosition += static_cast<std::int32_t>(n);
    return n;
}

// whence follows fseek: 0 from the start, 1 from the current position, 2 from the end. With 1000
// bytes, offset -100 and whence 2 give 900. The end itself is a valid target, where readBytes
// returns 0.
int OggStreamer::seekBytes(std::int64_t offset, int whence) {
    const std::int64_t fileSize = mFile.isValid() ? mFile->size : 0;
    std::int64_t target;
    switch (whence) {
    case 0:
        target = offset;
        break;
    case 1:
        target = mReadPosition + offset;
        break;
    case 2:
        target = fileSize + offset;
        break;
    default:
        return -1;
    }
    // The decoder must learn that the position does not exist rather than
    // read from outside the file.
    if (target < 0 || target > fileSize)
        return -1;
    mReadPosition = static_cast<std::int32_t>(target);
    return 0;
}

// Nothing to free, since the bytes belong to the OggBuffer; only the position returns to the
// start.
int OggStreamer::closeBytes() {
    mReadPosition = 0;
    return 0;
}

} // namespace zv
