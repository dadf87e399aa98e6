#pragma once
// Message-table texts for the key names, in place before any test runs: the
// key-name tables take their translated texts once, on first use.

#include <gtest/gtest.h>

#include "core/KeyNames.h"
#include "core/Translation.h"

namespace inputtest {

class InputTranslations : public ::testing::Environment {
public:
    void SetUp() override {
        auto& table = zv::languageControlCenter.table(zv::messageTable);
        table["keybindings_key_space"][0] = u"Space bar";
        table["keybindings_key_lshift"][0] = u"Left Shift";
        table["keybindings_key_leftMouse"][0] = u"Left Mouse";
        table["keybindings_xbox_A"][0] = u"A Button";
        table["keybindings_xbox_LB"][0] = u"Left Bumper";
        // Built now, in English, whatever other tests later do to the
        // language.
        int language = zv::languageControlCenter.getLanguage();
        zv::languageControlCenter.setLanguage(0);
        zv::keyDisplayText("a");
        zv::xboxButtonName(10);
        zv::languageControlCenter.setLanguage(static_cast<unsigned>(language));
    }
};

inline const bool translationsInstalled = (::testing::AddGlobalTestEnvironment(new InputTranslations), true);

} // namespace inputtest
