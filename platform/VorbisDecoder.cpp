/*
 * Feeds libvorbisfile from a VorbisSource: the library calls four plain functions, which forward
 * to the source object passed as its opaque pointer. The open flag guards every library call on
 * the stream, so a closed decoder answers with fixed values instead of touching an unopened file
 * structure.
 */
#include "platform/VorbisDecoder.h"

#include <vorbis/vorbisfile.h>

namespace zv {

struct VorbisDecoder::State {
    OggVorbis_File file{};
};

namespace {

std::size_t readCallback(void* destination, std::size_t size, std::size_t count, void* source) {
    return static_cast<VorbisSource*>(source)->read(destination, size, count);
}
int seekCallback(void* source, ogg_int64_t offset, int whence) {
    return static_cast<VorbisSource*>(source)->seek(offset, whence);
}
int closeCallback(void* source) {
    return static_cast<VorbisSource*>(source)->close();
}
long tellCallback(void* source) {
    return static_cast<VorbisSource*>(source)->tell();
}

} // namespace

VorbisDecoder::VorbisDecoder() : mState(std::make_unique<State>()) {}

// An open stream calls the source's close here, so the source must outlive the decoder or clear
// must run first.
VorbisDecoder::~VorbisDecoder() {
    clear();
}

int VorbisDecoder::open(VorbisSource& source) {
    // Reopening closes the previous stream, and with it the previous source.
    clear();
    const ov_callbacks callbacks = {readCallback, seekCallback, closeCallback, tellCallback};
    const int result = ov_open_callbacks(&source, &mState->file, nullptr, 0, callbacks);
    // A failed open leaves nothing to clear: the library has released what
    // it allocated, and the caller's source is not closed.
    mOpen = result == 0;
    return result;
}

void VorbisDecoder::clear() {
    if (mOpen)
        ov_clear(&mState->file);
    mOpen = false;
}

int VorbisDecoder::rate() const {
    if (!mOpen)
        return 0;
    // Link -1 means the one being decoded; in a chained stream the answer can change between
    // reads.
    const vorbis_info* info = ov_info(&mState->file, -1);
    return info ? static_cast<int>(info->rate) : 0;
}

int VorbisDecoder::channels() const {
    if (!mOpen)
        return 0;
    const vorbis_info* info = ov_info(&mState->file, -1);
    return info ? info->channels : 0;
}

long VorbisDecoder::read(char* destination, int bytes) {
    if (!mOpen)
        return 0;
    // Receives the current link's number, which is dropped. One read may return fewer bytes than
    // asked, so callers loop to fill a block.
    int link = 0;
    // Little-endian, 16-bit, signed.
    return ov_read(&mState->file, destination, bytes, 0, 2, 1, &link);
}

int VorbisDecoder::rawSeek(std::int64_t position) {
    return mOpen ? ov_raw_seek(&mState->file, position) : -1;
}

std::int64_t VorbisDecoder::rawTell() const {
    return mOpen ? ov_raw_tell(&mState->file) : 0;
}

int VorbisDecoder::timeSeek(double seconds) {
    return mOpen ? ov_time_seek(&mState->file, seconds) : -1;
}

std::int64_t VorbisDecoder::pcmTotal() const {
    return mOpen ? ov_pcm_total(&mState->file, -1) : -1;
}

} // namespace zv
