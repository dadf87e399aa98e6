#pragma once
// Helpers the menu's page builders share.

#include <string>

#include "core/Translation.h"
#include "gui/Font.h"
#include "gui/MenuState.h"
#include "gui/Window.h"
#include "render/Texture.h"
#include "render/TextureCache.h"

namespace zv::menu {

// The translation of a message-table key; empty when there is none.
inline std::u16string tr(const char* key) {
    return getTranslation(messageTable, key);
}

inline std::u16string widen(const std::string& text) {
    std::u16string wide;
    for (unsigned char c : text)
        wide.push_back(c);
    return wide;
}

inline float measure(const Ref<Font>& font, const std::u16string& text) {
    return font.isValid() ? font->measureWidth(text) : 0.0f;
}

// "base/interface/menu/mainbutton_idle.tga" or, for the focus image,
// "..._mouseover.tga", compressed and uploaded; one shared texture each.
Ref<Texture> mainButtonImage(bool focus);

// A menu button of the main-page look: no frame, padded, left-aligned, the
// main button images.
template <class B> B* styleMainButton(B* button, const Ref<Font>& font) {
    button->setFont(font);
    button->mPadX = 0.01f;
    button->mPadY = 0.0f;
    button->mDrawFrame = false;
    button->mTextAlign = 1;
    button->setImage(mainButtonImage(false));
    button->setFocusImage(mainButtonImage(true));
    return button;
}

inline gui::CallbackButton<MenuState>* callbackButton(MenuState* menu, const std::u16string& text,
                                                      bool (*click)(MenuState*)) {
    auto* button = new gui::CallbackButton<MenuState>;
    button->setText(text);
    button->setCallbackParam(menu, false);
    button->mClick = click;
    return button;
}

inline gui::Text* text(gui::Control* parent, const std::u16string& content, const Ref<Font>& font) {
    auto* t = new gui::Text;
    t->setFont(font);
    t->setText(content);
    if (parent)
        parent->addChild(t);
    return t;
}

inline void link(gui::Control* control, gui::Control* left, gui::Control* right, gui::Control* up,
                 gui::Control* down) {
    control->mNeighbours[0] = left;
    control->mNeighbours[1] = right;
    control->mNeighbours[2] = up;
    control->mNeighbours[3] = down;
}

} // namespace zv::menu
