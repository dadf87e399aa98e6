#pragma once
// Text hashes.
//
// Level texts (the level's own text, trigger prompts, message events,
// objectives) are looked up in the level message table under the decimal text
// of a 32-bit hash of their English wording, so that a translator's table
// follows the texts without anyone naming keys.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// h = h * 31 + c over the bytes, each taken as a signed 8-bit value, with
// 32-bit wrap-around: "abc" gives 96354, "" gives 0.
std::int32_t hashString(std::string_view text);
// The hash as signed decimal text ("96354", "-23").
std::string hashStringText(std::string_view text);

} // namespace zv
