/*
 * Passes the console's font requests on to the game's font loader.
 */
#include "states/TextFont.h"

#include "gui/Font.h"

namespace zv {

Ref<TextFont> getTextFont(const std::string& sheet, bool kerning) {
    return getFont(sheet, kerning);
}

} // namespace zv
