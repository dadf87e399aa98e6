#include "tools/content/Speech.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/content/ContentWriters.h"

extern char** environ;

namespace content {

namespace {

constexpr const char* synthesiser = "espeak-ng";

// Runs the program with the arguments (no shell) and answers what it wrote
// to its standard output, or nothing when it could not be started or did
// not end well. Its standard input is empty; its errors go to ours.
std::optional<std::string> runForOutput(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// The synthesiser's version line, asked once; empty when it cannot be run,
// which the builder says once.
const std::string& synthesiserVersion() {
    static const std::string version = [] {
        const std::optional<std::string> out = runForOutput({synthesiser, "--version"});
        if (!out || out->empty()) {
            std::fprintf(stderr, "content_builder: %s not found (install the Debian package espeak-ng); the voice "
                                 "lines are tones\n",
                         synthesiser);
            return std::string();
        }
        return out->substr(0, out->find('\n'));
    }();
    return version;
}

std::uint32_t readLE(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}


// The silence before and after the words goes; the loudest sample comes to
// nine tenths of full scale, so that every speaker is as loud as the others.
std::vector<std::int16_t> trimmedAndLevelled(std::vector<std::int16_t> values) {
    constexpr int quiet = 200;
    const auto loud = [](std::int16_t v) { return std::abs(static_cast<int>(v)) > quiet; };
    const auto first = std::find_if(values.begin(), values.end(), loud);
    const auto last = std::find_if(values.rbegin(), values.rend(), loud).base();
    if (first >= last)
        return {};
    // A twentieth of a second of lead-in and tail keeps the edges soft.
    const auto margin = static_cast<std::ptrdiff_t>(soundRate / 20);
    const auto from = first - std::min(margin, first - values.begin());
    const auto to = last + std::min(margin, values.end() - last);
    std::vector<std::int16_t> kept(from, to);
    int peak = 1;
    for (std::int16_t v : kept)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    const float gain = 0.9f * 32767.0f / static_cast<float>(peak);
    for (std::int16_t& v : kept)
        v = static_cast<std::int16_t>(std::lround(static_cast<float>(v) * gain));
    return kept;
}

// What the file was made from: the synthesiser's version, the speaker and
// the caption (any change of them makes the line again).
std::string lineKey(const std::string& caption, const Speaker& s) {
    std::string text = synthesiserVersion() + "|" + s.language + "+" + s.variant + "|" + std::to_string(s.pitch) + "|" +
                       std::to_string(s.wordsPerMinute) + "|" + caption;
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

bool holdsLine(const std::string& path, const std::string& mark) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(mark) != std::string::npos;
}

} // namespace

// The synthesiser's WAV output as mono samples at our rate: 16-bit PCM of
// one or two channels at any rate. Written to a pipe, its sizes are not
// known ahead: the data runs to the end of what was read.
std::optional<std::vector<std::int16_t>> decodeSynthesisedWav(const std::string& bytes) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    std::uint32_t channels = 0, rate = 0, bits = 0, format = 0;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = readLE(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            format = readLE(bytes, body, 2);
            channels = readLE(bytes, body + 2, 2);
            rate = readLE(bytes, body + 4, 4);
            bits = readLE(bytes, body + 14, 2);
        } else if (id == "data") {
            if (format != 1 || bits != 16 || channels < 1 || channels > 2 || rate < 1000)
                return std::nullopt;
            const std::size_t frames = std::min<std::size_t>(size, bytes.size() - body) / (2 * channels);
            std::vector<float> mono(frames);
            for (std::size_t f = 0; f < frames; ++f) {
                float sum = 0.0f;
                for (std::uint32_t c = 0; c < channels; ++c)
                    sum += static_cast<float>(static_cast<std::int16_t>(readLE(bytes, body + (f * channels + c) * 2, 2)));
                mono[f] = sum / static_cast<float>(channels);
            }
            // Linear resampling to our rate (the synthesiser's own is ours).
            const double step = static_cast<double>(rate) / soundRate;
            const auto count = static_cast<std::size_t>(static_cast<double>(frames) / step);
            std::vector<std::int16_t> out(count);
            for (std::size_t i = 0; i < count; ++i) {
                const double p = static_cast<double>(i) * step;
                const auto i0 = static_cast<std::size_t>(p);
                const std::size_t i1 = std::min(i0 + 1, frames - 1);
                const float t = static_cast<float>(p - static_cast<double>(i0));
                const float v = mono[i0] + (mono[i1] - mono[i0]) * t;
                out[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
            }
            return out;
        }
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

bool writeSpokenLine(const std::string& path, const std::string& caption, const Speaker& speaker,
                     const std::function<bool()>& tone) {
    if (synthesiserVersion().empty())
        return tone();
    const std::string mark = std::string(spokenLineMark) + lineKey(caption, speaker);
    if (holdsLine(path, mark))
        return true;
    const std::optional<std::string> wav =
        runForOutput({synthesiser, "-v", std::string(speaker.language) + "+" + speaker.variant, "-p",
                      std::to_string(speaker.pitch), "-s", std::to_string(speaker.wordsPerMinute), "--stdout", "--", caption});
    std::optional<std::vector<std::int16_t>> values;
    if (wav)
        values = decodeSynthesisedWav(*wav);
    std::vector<std::int16_t> spoken;
    if (values)
        spoken = trimmedAndLevelled(std::move(*values));
    if (spoken.empty()) {
        std::fprintf(stderr, "content_builder: %s could not speak \"%s\" for %s; its tone is written instead\n",
                     synthesiser, caption.c_str(), path.c_str());
        return tone();
    }
    return writeSamples(path, spoken, mark);
}

} // namespace content
