#pragma once
// Spoken voice lines: each line's caption is read aloud by the speech
// synthesiser (espeak-ng, run as a child process) and written as the 16-bit
// mono 22050 Hz WAV file the voice files name. A line whose file already
// holds the same speech is left alone. Without the synthesiser the builder
// says so once and writes the line's tone instead.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace content {

// How one speaker sounds: the synthesiser's language and voice variant, its
// pitch (0 to 99) and words a minute. Every line is levelled to the same
// peak.
struct Speaker {
    const char* language;
    const char* variant;
    int pitch;
    int wordsPerMinute;
};

// The riflemen, their officer and the hub's briefer, each his own voice.
inline constexpr Speaker soldierSpeaker{"en-gb", "m3", 48, 175};
inline constexpr Speaker officerSpeaker{"en-gb-x-rp", "m1", 30, 150};
inline constexpr Speaker brieferSpeaker{"en-gb-scotland", "m7", 58, 145};

// The comment a synthesised WAV file carries after its samples: this text,
// then the key of the speaker and the caption it was made from.
inline constexpr const char* spokenLineMark = "spoken line ";

// Writes the caption spoken by the speaker to path; when the synthesiser is
// missing or fails, writes the tone instead. True when a file was written (or
// was already up to date).
bool writeSpokenLine(const std::string& path, const std::string& caption, const Speaker& speaker,
                     const std::function<bool()>& tone);

// The synthesiser's WAV output as mono samples at our rate: 16-bit PCM of
// one or two channels at any rate; nothing when it is not such a file.
// Written to a pipe, its sizes are not known ahead: the data runs to the end
// of what was read.
std::optional<std::vector<std::int16_t>> decodeSynthesisedWav(const std::string& bytes);

} // namespace content
