#include "gui/PlayerHUD.h"

#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

void PlayerHUD::setPrompt(std::int32_t kind, bool flag, const std::u16string& text) {
    (void)flag;
    if (mPromptShown && mPromptKind == usePromptKind)
        return;
    mPromptKind = kind;
    mPromptText = text;
    mPromptShown = true;
}

void PlayerHUD::clearPrompt() {
    mPromptShown = false;
    mPromptKind = 0;
}

bool PlayerHUD::writeSaveState(FileWriteStream& out) const {
    bool ok = writeValue(out, std::uint16_t(0));
    ok = writeValue(out, std::uint16_t(0)) && ok;
    ok = writeValue(out, std::int16_t(-1)) && ok;
    ok = writeValue(out, std::uint8_t(mVisible ? 1 : 0)) && ok;
    return writeValue(out, mTitleTime) && ok;
}

bool PlayerHUD::readSaveState(FileReadStream& in) {
    std::int16_t active = 0, finished = 0, current = 0;
    std::uint8_t visible = 0;
    float titleTime = 0.0f;
    if (!readValue(in, active) || !readValue(in, finished) || !readValue(in, current) || !readValue(in, visible) ||
        !readValue(in, titleTime)) {
        errorLog.write("PlayerHUD: ", in.name(), ": saved objectives cut short\n");
        return false;
    }
    if (active > 0 || finished > 0) {
        errorLog.write("PlayerHUD: ", in.name(), ": saved objectives cannot be read\n");
        return false;
    }
    mVisible = visible != 0;
    mTitleTime = titleTime;
    return true;
}

} // namespace zv
