/*
 * Folds a text's bytes into a hash kept unsigned, since signed overflow would be undefined, and
 * prints it signed.
 */
#include "core/TextHash.h"

namespace zv {

std::int32_t hashString(std::string_view text) {
    std::uint32_t h = 0;
    for (char c : text)
        h = h * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return static_cast<std::int32_t>(h);
}

std::string hashStringText(std::string_view text) {
    return std::to_string(hashString(text));
}

} // namespace zv
