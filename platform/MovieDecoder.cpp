/*
 * Plays a movie file through FFmpeg, handing out pictures and 16-bit sound on request, and can
 * write a small striped test movie with an optional tone. One file reader serves two decoders:
 * when either needs input, nextPacket reads on and parks the other stream's packets until they are
 * asked for. open comes first; after that decodeNext and decodeAudio may be called in turn, each
 * pulling packets until its decoder yields a frame. Both share one fault text, and the picture
 * handed out points into decoder memory that the next decode reuses.
 */
#include "platform/MovieDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <deque>

namespace zv {

namespace {

std::string avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own chatter (encoder warnings, probe notes) stays off the
// console; our faults are reported through the caller.
void quietLibrary() {
    // The log level belongs to the whole process. It is only ever lowered here, so a quieter
    // setting made elsewhere stays.
    if (av_log_get_level() > AV_LOG_ERROR)
        av_log_set_level(AV_LOG_ERROR);
}

// The two formats differ in sample range, not in plane layout, so pictures in either can be shown
// without conversion.
bool isPlanar420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// Packets read for one stream while the other is being fed wait at most
// this many deep; beyond it (a stream nobody reads, or a file that puts one
// stream far ahead) the surplus is dropped rather than held in memory.
constexpr std::size_t maxWaitingPackets = 1024;

// The values index 'waiting', and 1 - kind names the other stream, so they must stay 0 and 1.
enum StreamKind { videoKind = 0, audioKind = 1 };

} // namespace

// Owns every FFmpeg object of one open movie through raw pointers, which only release() frees.
// 'packet' is a scratch packet shared by both decoders, so it must be empty again before the next
// read.
struct MovieDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // The converted picture when the decoder's layout is not 4:2:0 planar.
    AVFrame* converted = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    // The number the next picture will get; counts from 0 after open and after rewind.
    int nextNumber = 0;
    // Set once the null packet that marks the end of input has been sent. The decoder then gives
    // out the frames it still holds, and no more packets may follow until it is flushed.
    bool draining = false;
    // Holds pointers into 'frame' or 'converted', no pixels of its own, so it is reset whenever
    // those are freed or the movie is rewound.
    MoviePicture picture;
    // Shared by pictures and sound. open and decodeNext clear it, release does not.
    std::string fault;
    // The sound.
    AVCodecContext* audio = nullptr;
    AVFrame* audioFrame = nullptr;
    SwrContext* resampler = nullptr;
    int audioStream = -1;
    int outChannels = 0;
    bool audioDraining = false;
    // Packets read ahead for each kind, and whether the file has ended.
    std::deque<AVPacket*> waiting[2];
    // Shared by both streams and set on any failed read, an error as well as the true end.
    bool fileEnded = false;

    // Resets fileEnded too, because after a seek there is more to read.
    void clearWaiting() {
        for (std::deque<AVPacket*>& queue : waiting) {
            for (AVPacket*& p : queue)
                av_packet_free(&p);
            queue.clear();
        }
        fileEnded = false;
    }

    // Also cleans up after an openAudio that failed half way: the FFmpeg calls accept null
    // pointers and set the ones they free to null, so hasAudio then answers false.
    void releaseAudio() {
        swr_free(&resampler);
        av_frame_free(&audioFrame);
        avcodec_free_context(&audio);
        audioStream = -1;
        outChannels = 0;
        audioDraining = false;
    }

    void release() {
        clearWaiting();
        releaseAudio();
        sws_freeContext(scaler);
        // Unlike the other calls here, sws_freeContext does not clear the pointer it is given.
        scaler = nullptr;
        av_frame_free(&converted);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        stream = -1;
        nextNumber = 0;
        draining = false;
        picture = MoviePicture{};
    }

    // The next packet of a kind into packet; false once the file has no more.
    bool nextPacket(int kind) {
        std::deque<AVPacket*>& mine = waiting[kind];
        // Parked packets were read earlier than anything still in the file, so they must go first
        // to keep the stream in order.
        if (!mine.empty()) {
            AVPacket* kept = mine.front();
            mine.pop_front();
            av_packet_move_ref(packet, kept);
            av_packet_free(&kept);
            return true;
        }
        const int wanted = kind == videoKind ? stream : audioStream;
        const int other = kind == videoKind ? audioStream : stream;
        while (!fileEnded) {
            if (av_read_frame(format, packet) < 0) {
                fileEnded = true;
                break;
            }
            if (packet->stream_index == wanted)
                return true;
            std::deque<AVPacket*>& theirs = waiting[1 - kind];
            if (other >= 0 && packet->stream_index == other) {
                // Reached when decodeAudio runs far ahead of decodeNext. The packet in hand has
                // already been read, so it is parked even though the queue is full, going from
                // 1024 to 1025. The false returned with fileEnded still unset tells receiveAudio
                // that this is a pause and not the end.
                if (theirs.size() >= maxWaitingPackets && kind == audioKind) {
                    // Pictures are never dropped for the sound: the sound
                    // waits until the pictures have caught up.
                    AVPacket* kept = av_packet_alloc();
                    if (kept) {
                        av_packet_move_ref(kept, packet);
                        theirs.push_back(kept);
                    }
                    av_packet_unref(packet);
                    return false;
                }
                // A full queue gets here only while pictures are being read, because the sound
                // case returned above. The sound packet is then dropped, which keeps a sound track
                // nobody reads from filling memory.
                AVPacket* kept = theirs.size() < maxWaitingPackets ? av_packet_alloc() : nullptr;
                if (kept) {
                    av_packet_move_ref(kept, packet);
                    theirs.push_back(kept);
                    continue;
                }
            }
            // Packets of unused streams, such as subtitles, end here too, along with those that
            // could not be parked.
            av_packet_unref(packet);
        }
        return false;
    }

    bool openAudio() {
        const AVCodec* decoder = nullptr;
        // Passing the picture stream as the related one makes FFmpeg prefer sound from the same
        // programme in files that hold several.
        const int found = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, stream, &decoder, 0);
        if (found < 0 || !decoder)
            return false;
        audio = avcodec_alloc_context3(decoder);
        if (!audio || avcodec_parameters_to_context(audio, format->streams[found]->codecpar) < 0 ||
            avcodec_open2(audio, decoder, nullptr) < 0 || audio->sample_rate < 1000 ||
            audio->sample_rate > 384000 || audio->ch_layout.nb_channels < 1) {
            releaseAudio();
            return false;
        }
        // Mono stays mono and everything wider is mixed down to stereo: six channels give 2.
        outChannels = std::min(audio->ch_layout.nb_channels, 2);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, outChannels);
        // Input and output rates are equal, so only the sample format and the channel count
        // change.
        const int made = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, audio->sample_rate,
                                             &audio->ch_layout, audio->sample_fmt, audio->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        audioFrame = av_frame_alloc();
        if (made < 0 || !resampler || swr_init(resampler) < 0 || !audioFrame) {
            releaseAudio();
            return false;
        }
        // Set last, when everything is ready. While it is -1, nextPacket drops sound packets
        // instead of parking them, so a movie without usable sound builds no queue.
        audioStream = found;
        return true;
    }

    // Gets one decoded block into audioFrame, feeding packets for as long as the decoder answers
    // EAGAIN. False can mean the end, a fault or a pause; the fault text and audioEnded tell them
    // apart.
    bool receiveAudio() {
        for (;;) {
            const int got = avcodec_receive_frame(audio, audioFrame);
            if (got == 0)
                return true;
            if (got == AVERROR_EOF)
                return false;
            if (got != AVERROR(EAGAIN)) {
                fault = "sound decoding failed: " + avText(got);
                return false;
            }
            if (audioDraining)
                return false;
            if (!nextPacket(audioKind)) {
                if (!fileEnded)
                    return false; // more sound once the pictures catch up
                // The null packet makes the decoder give up what it still holds; the loop then
                // collects it until AVERROR_EOF.
                audioDraining = true;
                avcodec_send_packet(audio, nullptr);
                continue;
            }
            const int sent = avcodec_send_packet(audio, packet);
            // The decoder keeps its own reference to the data, so the scratch packet can be
            // emptied whatever the result was.
            av_packet_unref(packet);
            // A damaged packet is skipped; the next one may decode.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                fault = "sound decoding failed: " + avText(sent);
                return false;
            }
        }
    }

    // The picture side of receiveAudio, with two differences. nextPacket returns false for
    // pictures only at the end of the file, so there is no pause to tell apart, and a damaged
    // packet counts as a fault here.
    bool receive() {
        for (;;) {
            int got = avcodec_receive_frame(codec, frame);
            if (got == 0)
                return true;
            if (got == AVERROR_EOF)
                return false;
            if (got != AVERROR(EAGAIN)) {
                fault = "decoding failed: " + avText(got);
                return false;
            }
            if (draining)
                return false;
            // The decoder wants more input.
            if (!nextPacket(videoKind)) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            int sent = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                fault = "decoding failed: " + avText(sent);
                return false;
            }
        }
    }

    bool exposePicture() {
        if (frame->width != codec->width || frame->height != codec->height) {
            fault = "the picture size changed inside the movie";
            return false;
        }
        // Planar 4:2:0 frames are exposed where they lie, without a copy; other layouts go through
        // the scaler into 'converted', which is made once and reused.
        AVFrame* shown = frame;
        if (!isPlanar420(frame->format)) {
            if (!converted) {
                converted = av_frame_alloc();
                converted->format = AV_PIX_FMT_YUV420P;
                converted->width = codec->width;
                converted->height = codec->height;
                if (!converted || av_frame_get_buffer(converted, 16) < 0) {
                    fault = "out of memory for the converted picture";
                    return false;
                }
            }
            // Returns the same scaler while sizes and formats stay the same, and replaces it when
            // they change, so calling it for every picture is cheap.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), codec->width,
                                          codec->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                          nullptr, nullptr, nullptr);
            if (!scaler) {
                fault = "no conversion from the movie's picture format";
                return false;
            }
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, converted->data,
                      converted->linesize);
            shown = converted;
        }
        // FFmpeg's planes are Y, Cb, Cr; ours are Y, Cr, Cb.
        picture.planes[0] = shown->data[0];
        picture.planes[1] = shown->data[2];
        picture.planes[2] = shown->data[1];
        // The pitches are swapped together with their planes, since each pitch has to describe the
        // plane it stands beside.
        picture.pitches[0] = shown->linesize[0];
        picture.pitches[1] = shown->linesize[2];
        picture.pitches[2] = shown->linesize[1];
        // Only a picture that was really exposed takes a number: the first is 0, the next 1.
        picture.number = nextNumber++;
        return true;
    }
};

MovieDecoder::MovieDecoder() : mImpl(std::make_unique<Impl>()) {}

MovieDecoder::~MovieDecoder() {
    // Needed because Impl has no destructor of its own; letting the unique_ptr go would leak the
    // FFmpeg objects.
    mImpl->release();
}

// Closes any movie already open, even if the new one then fails. Every failure past the first step
// goes through release, so isOpen is false after it. 'fault' here is the caller's string, separate
// from the text that fault() returns.
bool MovieDecoder::open(const std::string& path, std::string& fault) {
    close();
    quietLibrary();
    Impl& m = *mImpl;
    int code = avformat_open_input(&m.format, path.c_str(), nullptr, nullptr);
    if (code < 0) {
        // avformat_open_input has already freed the context when it fails, so there is nothing to
        // release.
        m.format = nullptr;
        fault = avText(code);
        return false;
    }
    code = avformat_find_stream_info(m.format, nullptr);
    if (code < 0) {
        fault = "no stream information: " + avText(code);
        m.release();
        return false;
    }
    const AVCodec* decoder = nullptr;
    m.stream = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m.stream < 0 || !decoder) {
        fault = "no video stream that can be decoded";
        m.release();
        return false;
    }
    m.codec = avcodec_alloc_context3(decoder);
    if (!m.codec ||
        avcodec_parameters_to_context(m.codec, m.format->streams[m.stream]->codecpar) < 0 ||
        avcodec_open2(m.codec, decoder, nullptr) < 0) {
        fault = "the video codec does not open";
        m.release();
        return false;
    }
    // Odd or absurd sizes cannot be split into half-size chroma planes.
    if (m.codec->width < 2 || m.codec->height < 2 || m.codec->width > 8192 ||
        m.codec->height > 8192) {
        fault = "unusable picture size " + std::to_string(m.codec->width) + "x" +
                std::to_string(m.codec->height);
        m.release();
        return false;
    }
    m.packet = av_packet_alloc();
    m.frame = av_frame_alloc();
    if (!m.packet || !m.frame) {
        fault = "out of memory";
        m.release();
        return false;
    }
    // A sound that cannot be decoded leaves the movie silent, not unplayable.
    m.openAudio();
    // release keeps the old text, and a fault left from an earlier movie would make audioEnded
    // answer true from the start.
    m.fault.clear();
    return true;
}

void MovieDecoder::close() {
    mImpl->release();
}

bool MovieDecoder::isOpen() const {
    return mImpl->codec != nullptr;
}

int MovieDecoder::width() const {
    return mImpl->codec ? mImpl->codec->width : 0;
}

int MovieDecoder::height() const {
    return mImpl->codec ? mImpl->codec->height : 0;
}

// Prefers the average rate, then FFmpeg's guessed base rate, then 25. A stream marked 30000/1001
// gives about 29.97; one marked 0/0 falls through. Results outside 0.5 to 1000 are also replaced
// by 25, so callers can divide by the answer.
double MovieDecoder::frameRate() const {
    if (!mImpl->format || mImpl->stream < 0)
        return 25.0;
    AVRational rate = mImpl->format->streams[mImpl->stream]->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = mImpl->format->streams[mImpl->stream]->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 25.0;
    double fps = av_q2d(rate);
    return fps > 0.5 && fps < 1000.0 ? fps : 25.0;
}

// False with an empty fault() means the movie is over; false with a text means it failed. A fault
// left by the sound is cleared here as well.
bool MovieDecoder::decodeNext() {
    Impl& m = *mImpl;
    if (!m.codec)
        return false;
    m.fault.clear();
    if (!m.receive())
        return false;
    return m.exposePicture();
}

// The planes stay valid until the next decodeNext, rewind, open or close; copy them to keep them
// longer.
const MoviePicture& MovieDecoder::picture() const {
    return mImpl->picture;
}

bool MovieDecoder::rewind() {
    Impl& m = *mImpl;
    if (!m.codec)
        return false;
    // Seeks by time first and falls back to a byte seek for files that cannot seek by time. If
    // both fail, queues and decoders are left as they were.
    if (av_seek_frame(m.format, m.stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(m.format, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) < 0)
        return false;
    // Flushing drops frames from the old position and ends the drained state, without which a
    // decoder that had reached its end would take no new packets. The parked packets go for the
    // same reason: they belong to the old position.
    avcodec_flush_buffers(m.codec);
    m.clearWaiting();
    m.draining = false;
    if (m.audio) {
        avcodec_flush_buffers(m.audio);
        m.audioDraining = false;
    }
    m.nextNumber = 0;
    m.picture = MoviePicture{};
    return true;
}

// Meant to be asked after decodeAudio returned false: true means no more sound will come, false
// that it is waiting for decodeNext to take pictures. It turns true as soon as draining starts,
// when decodeAudio may still have blocks to give.
bool MovieDecoder::audioEnded() const {
    return !mImpl->audio || mImpl->audioDraining || !mImpl->fault.empty();
}

bool MovieDecoder::hasAudio() const {
    return mImpl->audio != nullptr;
}

int MovieDecoder::audioRate() const {
    return mImpl->audio ? mImpl->audio->sample_rate : 0;
}

int MovieDecoder::audioChannels() const {
    return mImpl->outChannels;
}

// Appends to 'out' and keeps what was there. True may come with nothing added, so callers should
// look at the size and not only at the result.
bool MovieDecoder::decodeAudio(std::vector<std::int16_t>& out) {
    Impl& m = *mImpl;
    if (!m.audio || !m.receiveAudio())
        return false;
    const int frames = m.audioFrame->nb_samples;
    // An upper bound in sample frames, used to make room before converting. For 1024 stereo frames
    // that is at least 2048 values.
    const int room = swr_get_out_samples(m.resampler, frames);
    if (room <= 0)
        return true;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(room) * static_cast<std::size_t>(m.outChannels));
    // One target pointer is enough because the output is interleaved.
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
    const int made = swr_convert(m.resampler, &target, room,
                                 const_cast<const std::uint8_t**>(m.audioFrame->extended_data), frames);
    // Cuts the room down to what was really written. A negative result counts as 0, which puts
    // 'out' back to its former length on failure.
    out.resize(start + static_cast<std::size_t>(std::max(made, 0)) * static_cast<std::size_t>(m.outChannels));
    if (made < 0) {
        m.fault = "sound conversion failed: " + avText(made);
        return false;
    }
    return true;
}

const std::string& MovieDecoder::fault() const {
    return mImpl->fault;
}

// Depends only on the sample index and the pitch, so any stretch of the tone can be computed again
// by itself. It starts at 0 and reaches its peak of 12000 a quarter period later, well inside the
// 16-bit range.
std::int16_t sampleMovieTone(long n, int toneHz) {
    const double t = static_cast<double>(n) / sampleMovieAudioRate;
    return static_cast<std::int16_t>(std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * toneHz * t)));
}

// A toneHz of 0 or less writes a silent movie with no sound stream. 'rate' must be above zero,
// since sample counts are divided by it, and 'fault' should come in empty, because the general
// message at the end is set only when no text is there.
bool writeSampleMovie(const std::string& path, int width, int height, int frames, int rate,
                      std::string& fault, int toneHz) {
    quietLibrary();
    const AVOutputFormat* container = av_guess_format("nut", nullptr, nullptr);
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    const AVCodec* soundEncoder = toneHz > 0 ? avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE) : nullptr;
    if (!container || !encoder || (toneHz > 0 && !soundEncoder)) {
        fault = "FFmpeg lacks the NUT muxer, the MPEG-1 encoder or the PCM encoder";
        return false;
    }
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, container, nullptr, path.c_str()) < 0 || !out) {
        fault = "cannot make the output";
        return false;
    }
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* sound = soundEncoder ? avcodec_alloc_context3(soundEncoder) : nullptr;
    AVStream* soundStream = soundEncoder ? avformat_new_stream(out, nullptr) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // From here on 'ok' gates each step instead of an early return, so the clean-up at the end
    // runs on every path.
    bool ok = codec && stream && frame && packet && (!soundEncoder || (sound && soundStream));
    if (ok) {
        codec->width = width;
        codec->height = height;
        codec->time_base = AVRational{1, rate};
        codec->framerate = AVRational{rate, 1};
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->gop_size = 12;
        // About four bits per pixel with a floor of 400000: 320x240 gives 307200 and is raised,
        // 640x480 gives 1228800.
        codec->bit_rate = std::max<std::int64_t>(400000, static_cast<std::int64_t>(width) * height * 4);
        // Has to be set before the encoder opens, as that is when it decides where its headers go.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int code = avcodec_open2(codec, encoder, nullptr);
        // Copied after opening, because the encoder fills in some of its parameters only then.
        if (code >= 0)
            code = avcodec_parameters_from_context(stream->codecpar, codec);
        if (code < 0)
            fault = "the encoder does not open: " + avText(code);
        ok = code >= 0;
        stream->time_base = codec->time_base;
        stream->avg_frame_rate = codec->framerate;
    }
    if (ok && sound) {
        sound->sample_fmt = AV_SAMPLE_FMT_S16;
        sound->sample_rate = sampleMovieAudioRate;
        sound->time_base = AVRational{1, sampleMovieAudioRate};
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&sound->ch_layout, &mono);
        int code = avcodec_open2(sound, soundEncoder, nullptr);
        if (code >= 0)
            code = avcodec_parameters_from_context(soundStream->codecpar, sound);
        if (code < 0)
            fault = "the sound encoder does not open: " + avText(code);
        ok = code >= 0;
        soundStream->time_base = sound->time_base;
    }
    if (ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        fault = "cannot create the file";
        ok = false;
    }
    // The trailer may be written only after a header, so this is remembered apart from 'ok', which
    // can still turn false later.
    bool headerWritten = false;
    if (ok)
        ok = headerWritten = avformat_write_header(out, nullptr) >= 0;
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    // Writes out every packet the encoder has ready. The muxer may pick its own time base when the
    // header is written, so stamps are converted: picture 3 at 25 per second becomes 120 if the
    // stream counts milliseconds.
    auto drain = [&](AVCodecContext* from, AVStream* to) {
        while (avcodec_receive_packet(from, packet) == 0) {
            av_packet_rescale_ts(packet, from->time_base, to->time_base);
            packet->stream_index = to->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    // The sound is written in blocks alongside the pictures it belongs to.
    const long totalSamples = static_cast<long>(frames) * sampleMovieAudioRate / rate;
    long samplesWritten = 0;
    AVFrame* block = sound ? av_frame_alloc() : nullptr;
    // Writes the tone up to, not including, sample 'until', in blocks of at most 1024: 2500
    // samples go out as 1024, 1024 and 452. It carries on from samplesWritten, so the blocks join
    // without a gap.
    auto writeSoundUpTo = [&](long until) {
        until = std::min(until, totalSamples);
        while (ok && samplesWritten < until) {
            const int count = static_cast<int>(std::min<long>(1024, until - samplesWritten));
            // Each block gets a fresh buffer, so data the encoder may still hold is not
            // overwritten.
            av_frame_unref(block);
            block->format = AV_SAMPLE_FMT_S16;
            block->sample_rate = sampleMovieAudioRate;
            block->nb_samples = count;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            av_channel_layout_copy(&block->ch_layout, &mono);
            ok = av_frame_get_buffer(block, 0) >= 0;
            if (!ok)
                break;
            auto* samples = reinterpret_cast<std::int16_t*>(block->data[0]);
            for (int i = 0; i < count; ++i)
                samples[i] = sampleMovieTone(samplesWritten + i, toneHz);
            // The sound's time base is one sample, so the stamp is simply the index of the block's
            // first sample.
            block->pts = samplesWritten;
            samplesWritten += count;
            ok = avcodec_send_frame(sound, block) >= 0;
            if (ok)
                drain(sound, soundStream);
        }
    };
    if (sound && !block)
        ok = false;
    for (int n = 0; ok && n < frames; ++n) {
        // The encoder may still refer to the last picture; this gives the frame its own copy in
        // that case before it is painted over.
        ok = av_frame_make_writable(frame) >= 0;
        // Vertical stripes 16 pixels wide that move 8 pixels left per picture: in picture 0 the
        // first bright pixel is x = 16, in picture 1 it is x = 8.
        for (int y = 0; ok && y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<std::uint8_t>(((x + n * 8) / 16 % 2) ? 170 : 70);
        // The chroma planes are half as wide and half as high; their values run from 64 to 191 at
        // most.
        for (int y = 0; ok && y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = static_cast<std::uint8_t>(64 + x % 128);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<std::uint8_t>(64 + y % 128);
            }
        frame->pts = n;
        if (ok)
            ok = avcodec_send_frame(codec, frame) >= 0;
        if (ok)
            drain(codec, stream);
        // Sound is brought up to the end of this picture, which keeps the two streams close
        // together in the file. The target is worked out from the start each time, so rounding
        // does not add up.
        if (sound)
            writeSoundUpTo(static_cast<long>(n + 1) * sampleMovieAudioRate / rate);
    }
    if (ok) {
        // A null frame tells the encoder that no more will come, so the packets it was holding
        // back can be drained before the trailer.
        avcodec_send_frame(codec, nullptr);
        drain(codec, stream);
        if (sound) {
            writeSoundUpTo(totalSamples);
            avcodec_send_frame(sound, nullptr);
            drain(sound, soundStream);
        }
    }
    if (headerWritten)
        av_write_trailer(out);
    if (!ok && fault.empty())
        fault = "encoding the sample movie failed";
    av_frame_free(&block);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&sound);
    avcodec_free_context(&codec);
    // Null when the file was never opened. avformat_free_context does not close it, so this has to
    // come first.
    if (out->pb)
        avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

} // namespace zv
