// Reading a binding file into an action map.
#include <cmath>
#include <fstream>

#include "core/Action.h"
#include "core/FilePath.h"
#include "core/KeyNames.h"
#include "core/PadOption.h"

namespace zv {

void ActionMap::readBindings(const std::string& path, bool keep) {
    // Straight from the disk, never from a level package; the data's letter
    // case may differ from the file system's.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::string resolved;
        if (!resolvePathCase(path, resolved))
            return;
        in.open(resolved, std::ios::binary);
        if (!in)
            return;
    }
    in.imbue(std::locale::classic());
    if (!keep)
        mByCode.clear();

    bool invertPitch = false, invertYaw = false;
    float smoothPitch = 0.0f, smoothYaw = 0.0f;
    bool inversionSeen = false, smoothingSeen = false, lookSpeedSeen = false;

    // Words are separated by blanks and line ends; there are no comments.
    // Reading stops at the first word or number that is not there, keeping
    // what was read before it.
    std::string word, value;
    while (in >> word) {
        if (word == "invertPitch" || word == "invertYaw") {
            inversionSeen = true;
            if (!(in >> value))
                break;
            (word == "invertPitch" ? invertPitch : invertYaw) = value != "0";
        } else if (word == "smoothPitch" || word == "smoothYaw") {
            smoothingSeen = true;
            float seconds = 0.0f;
            if (!(in >> seconds))
                break;
            (word == "smoothPitch" ? smoothPitch : smoothYaw) = seconds;
        } else if (word == "lookSpeed") {
            lookSpeedSeen = true;
            float speed = 0.0f;
            if (!(in >> speed))
                break;
            mLookSpeed = speed;
        } else if (word == "xboxController") {
            if (!(in >> value))
                break;
            setGamepadEnabled(value != "0");
        } else {
            if (!(in >> value))
                break;
            if (Ref<Action> action = findByName(word); action.isValid()) {
                int code = keyCodeOfName(value);
                if (code >= 0)
                    bind(code, action);
            }
        }
    }
    in.close();

    // Only the player's map has the view actions these settings steer.
    static const char* const horizontal[] = {"horzView", "horzTurn"};
    static const char* const vertical[] = {"vertView", "vertTurn"};
    if (smoothingSeen)
        setViewSmoothing(smoothYaw, smoothPitch);
    if (lookSpeedSeen)
        for (const char* const* names : {horizontal, vertical})
            for (int i = 0; i < 2; ++i)
                if (auto* f = dynamic_cast<FilteredAction*>(findByName(names[i]).get()))
                    f->setScale(std::fabs(mLookSpeed));
    if (inversionSeen) {
        for (int i = 0; i < 2; ++i) {
            if (auto* f = dynamic_cast<FilteredAction*>(findByName(vertical[i]).get()); f && invertPitch)
                f->setScale(-f->getScale());
            if (auto* f = dynamic_cast<FilteredAction*>(findByName(horizontal[i]).get()); f && invertYaw)
                f->setScale(-f->getScale());
        }
    }
}

} // namespace zv
