// Writes the Ogg Vorbis test fixtures of tests/data/sound/: sine tones of a
// known rate, channel count and length, encoded with libvorbisenc.
//
//     sound_fixtures <output folder>

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Turns a small table of tones into encoded files, one writeTone call per row, and stops at the
// first one that fails. Inside writeTone, computed samples go into the encoder's analysis buffer,
// come back as blocks, become packets and leave as Ogg pages written to the file. The three header
// packets have to be out before the first audio. A write of zero samples then tells the encoder
// that the input is over, and the page marked as end of stream closes the loop.
bool writeTone(const std::string& path, int rate, int channels, double seconds, double frequency,
               double noise) {
    // Seeded afresh for each file, so the hiss is the same on every run.
    unsigned noiseState = 1;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0) {
        std::fclose(out);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number keeps the files identical from run to run.
    ogg_stream_init(&stream, 12345);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing forces the header pages out even when they are not full, so audio data starts on a
    // page of its own, as Ogg Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0) {
        std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), out);
        std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), out);
    }

    // Half a second at 22050 Hz gives 11025 frames: ten chunks of 1024 and a last one of 785.
    const long frames = std::lround(seconds * rate);
    const long chunk = 1024;
    bool ended = false;
    // The end is decided by the last page, not by the frame count: once done reaches frames, n is
    // 0 and the encoder still has buffered blocks to hand over.
    for (long done = 0; !ended;) {
        const long n = std::min(chunk, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                // Time comes from the absolute frame index, so the sine runs on without a jump
                // between chunks.
                const double t = static_cast<double>(done + i) / rate;
                for (int c = 0; c < channels; ++c) {
                    // The unsigned state wraps on overflow by design. Its top 16 bits map to -1 up
                    // to just under 1, then scale by noise.
                    noiseState = noiseState * 214013u + 2531011u;
                    const double hiss = noise * (static_cast<double>(noiseState >> 16) / 32768.0 - 1.0);
                    // Channel c plays (c + 1) times the base frequency, so the stereo tone has 220
                    // Hz on one side and 440 Hz on the other and swapped channels can be told
                    // apart.
                    buffer[c][i] =
                        static_cast<float>(0.5 * std::sin(2.0 * M_PI * frequency * (c + 1) * t) + hiss);
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        } else {
            // Zero samples mark the end of input; without this call no packet would carry the
            // end-of-stream flag.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is taken here because the bitrate calls that follow deliver them.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (!ended && ogg_stream_pageout(&stream, &page) != 0) {
                    std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), out);
                    std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), out);
                    ended = ogg_page_eos(&page) != 0;
                }
            }
        }
    }

    ogg_stream_clear(&stream);
    // The block and the analysis state go before the info they were set up from.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Closing writes out what is still buffered, so an error at this late point also counts as a
    // failed tone.
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sound_fixtures <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Tone {
        const char* name;
        int rate, channels;
        double seconds, frequency, noise;
    };
    // short: under one decode block; long: many blocks, and with some hiss
    // many Ogg pages, for streaming and saved positions; stereo: two channels.
    const Tone tones[] = {
        {"tone_short.ogg", 22050, 1, 0.5, 440.0, 0.0},
        {"tone_long.ogg", 22050, 1, 8.0, 330.0, 0.1},
        {"tone_stereo.ogg", 44100, 2, 1.0, 220.0, 0.0},
    };
    for (const Tone& t : tones) {
        if (!writeTone(folder + "/" + t.name, t.rate, t.channels, t.seconds, t.frequency, t.noise)) {
            std::fprintf(stderr, "sound_fixtures: cannot write %s\n", t.name);
            return 1;
        }
    }
    return 0;
}
