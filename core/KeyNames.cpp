/*
 * Translates between key names, input codes and the texts shown to the player. The tables are
 * built on first use and then kept, so the translations must be ready before the first call and a
 * later change of language does not reach them. Lookups by code fall through from the Xbox names
 * to the generic pad names and then to the key tables, while building the key tables itself calls
 * the generic pad names.
 */
#include "core/KeyNames.h"

#include "core/InputTranslator.h"
#include "core/LogChannel.h"
#include "core/Translation.h"

namespace zv {

namespace {

struct KeyTables {
    KeyNameTable names;
    KeyDisplayTable display;
    // Set only after buildTables returns, so a lookup in these tables made during the build would
    // start the build again.
    bool built = false;
};

struct CodeTexts {
    std::map<int, std::u16string> texts;
    bool built = false;
};

KeyTables keyTables;
// A copy of keyTables.display, filled once and not changed afterwards, so the references that
// keyDisplayText returns stay valid.
KeyDisplayTable displayCache;
bool displayCacheFilled = false;
CodeTexts genericPadNames;
CodeTexts xboxPadNames;
// Gives functions that return a reference something lasting to refer to when a name has no text.
const std::u16string noText;

std::u16string widened(const std::string& narrow) {
    // Copies character by character without decoding, so it is right for ASCII text only.
    return std::u16string(narrow.begin(), narrow.end());
}

// The word followed by n in plain decimal.
std::u16string numbered(const char16_t* word, int n) {
    return word + widened(std::to_string(n));
}

// The name followed by n in plain decimal. Appended to the name rather
// than prefixed to the number's text: GCC 12 misreads a literal put in front
// of a temporary string as an overlapping copy (-Wrestrict).
std::string withNumber(std::string_view name, int n) {
    std::string text(name);
    text += std::to_string(n);
    return text;
}

std::u16string translated(const std::string& key) {
    return getTranslation(0, key);
}

void add(const std::string& name, int code, const std::u16string& text) {
    // A name added twice keeps the later code and text. Several names may share one code, as "esc"
    // and "escape" do.
    keyTables.names[name] = code;
    keyTables.display[name] = text;
}

void addLiteral(const std::string& name, int code) {
    add(name, code, widened(name));
}

void addTranslated(const std::string& name, int code) {
    add(name, code, translated("keybindings_key_" + name));
}

void buildTables() {
    // The codes here must agree with the key runs in InputTranslator.cpp: there 'a' gives 91, '0'
    // gives 68, the first keypad symbol (256) gives 118 and symbol 282 gives 144, the code of
    // "f1".
    for (int i = 0; i < 26; ++i)
        addLiteral(std::string(1, static_cast<char>('a' + i)), 91 + i);
    for (int i = 0; i < 10; ++i)
        addLiteral(std::string(1, static_cast<char>('0' + i)), 68 + i);
    for (int i = 0; i < 10; ++i)
        add(withNumber("kp", i), 118 + i, widened(withNumber("num", i)));

    static const std::pair<const char*, int> specialKeys[] = {
        {"lshift", 163}, {"rshift", 162}, {"lalt", 167},     {"ralt", 166},  {"lctrl", 165},
        {"rctrl", 164},  {"space", 53},   {"esc", 52},       {"escape", 52}, {"enter", 50},
        {"return", 50},  {"delete", 117}, {"backspace", 47},
    };
    for (const auto& [name, code] : specialKeys)
        addTranslated(name, code);

    for (int i = 1; i <= 12; ++i)
        addLiteral(withNumber("f", i), 143 + i);

    static const std::pair<const char*, int> punctuation[] = {
        {"`", 90}, {"-", 65}, {"=", 81}, {",", 64}, {".", 66},
        {"/", 67}, {";", 79}, {"'", 59}, {"[", 85}, {"]", 87},
    };
    for (const auto& [name, code] : punctuation)
        addLiteral(name, code);

    static const std::pair<const char*, int> translatedKeys[] = {
        {"tab", 48},       {"left", 138},      {"right", 137},    {"up", 135},    {"down", 136},
        {"leftMouse", 1},  {"middleMouse", 2}, {"rightMouse", 3}, {"wheelUp", 4}, {"wheelDown", 5},
        {"mouseXAxis", 6}, {"mouseYAxis", 7},  {"mouse4", 8},     {"mouse5", 9},
    };
    for (const auto& [name, code] : translatedKeys)
        addTranslated(name, code);

    static const char* const hatWords[] = {"hatUp",     "hatDown",    "hatLeft",     "hatRight",
                                           "hatUpLeft", "hatUpRight", "hatDownLeft", "hatDownRight"};
    for (int p = 0; p < 4; ++p) {
        const std::string prefix = withNumber("joy", p) + "_";
        // These ranges must stay within those padButtonName fills in. A code it does not know
        // sends it back to the key tables, which are not marked built yet, and the two would call
        // each other without end. On pad 1, button 3 becomes "joy1_btn3" with code 16777229 and
        // the text "Gamepad 3".
        for (int j = 0; j <= 18; ++j) {
            int code = padInputCode(10 + j, p);
            add(withNumber(prefix + "btn", j), code, padButtonName(code));
        }
        for (int j = 0; j <= 7; ++j) {
            int code = padInputCode(30 + j, p);
            add(withNumber(prefix + "axis", j), code, padButtonName(code));
        }
        // The shown text of a hat direction in this table is its plain name, such as "joy0_hatUp";
        // "D-pad Up" comes only from padButtonName.
        for (int j = 0; j < 8; ++j)
            addLiteral(prefix + hatWords[j], padInputCode(39 + j, p));
    }
}

} // namespace

const KeyNameTable& buildKeyNameTables(KeyDisplayTable* destination) {
    if (!keyTables.built) {
        buildTables();
        keyTables.built = true;
    }
    // The caller gets a copy of the texts, and the test avoids copying the table onto itself.
    if (destination && destination != &keyTables.display)
        *destination = keyTables.display;
    return keyTables.names;
}

int keyCodeOfName(const std::string& name) {
    const KeyNameTable& names = buildKeyNameTables();
    // The name must match exactly, letter case included: "leftMouse" is found, "leftmouse" is not.
    auto it = names.find(name);
    if (it == names.end()) {
        debugLog.write("can't find key '", name, "'\n");
        return -1;
    }
    return it->second;
}

std::string keyNameOfCode(int inputCode) {
    // A linear search, so where names share a code (50 and 52) the one that comes first in the
    // table's order is returned. A code without a name, such as 57, gives "~57", which
    // keyCodeOfName does not accept.
    for (const auto& [name, code] : buildKeyNameTables())
        if (code == inputCode)
            return name;
    return withNumber("~", inputCode);
}

const std::u16string& keyDisplayText(const std::string& name) {
    if (!displayCacheFilled) {
        buildKeyNameTables(&displayCache);
        displayCacheFilled = true;
    }
    auto it = displayCache.find(name);
    return it != displayCache.end() ? it->second : noText;
}

const std::u16string& keyCodeDisplayText(int inputCode) {
    // The name is a temporary, but the returned text belongs to displayCache or noText and
    // outlives it. A "~" name has no entry and gives the empty text.
    return keyDisplayText(keyNameOfCode(inputCode));
}

const std::u16string& padButtonName(int inputCode) {
    if (!genericPadNames.built) {
        static const char16_t* const dpad[] = {u"D-pad Up",        u"D-pad Down",      u"D-pad Left",
                                               u"D-pad Right",     u"D-pad Up-Left",   u"D-pad Up-Right",
                                               u"D-pad Down-Left", u"D-pad Down-Right"};
        for (int p = 0; p < 4; ++p) {
            for (int j = 0; j < 8; ++j)
                genericPadNames.texts[padInputCode(39 + j, p)] = dpad[j];
            for (int j = 0; j <= 18; ++j)
                genericPadNames.texts[padInputCode(10 + j, p)] = numbered(u"Gamepad ", j);
            for (int j = 0; j <= 7; ++j)
                genericPadNames.texts[padInputCode(30 + j, p)] = numbered(u"Axis ", j);
        }
        genericPadNames.built = true;
    }
    auto it = genericPadNames.texts.find(inputCode);
    // Codes that are not pad codes take the ordinary key text, so 91 gives "a" by way of its name.
    return it != genericPadNames.texts.end() ? it->second : keyCodeDisplayText(inputCode);
}

const std::u16string& xboxButtonName(int inputCode) {
    if (!xboxPadNames.built) {
        static const char* const buttons[] = {"A", "B", "X", "Y", "LB", "RB", "Back", "Start", "LSB", "RSB"};
        static const char16_t* const axes[] = {u"L-Stick Horz", u"L-Stick Vert", u"L/R-Trigger",
                                               u"R-Stick Vert", u"R-Stick Horz"};
        for (int p = 0; p < 4; ++p) {
            // Only buttons 0..9 and axes 0..4 have names of their own here. Button 10 falls
            // through to "Gamepad 10", a hat to its D-pad text, and a keyboard code goes on from
            // there to the key tables.
            for (int j = 0; j < 10; ++j)
                xboxPadNames.texts[padInputCode(10 + j, p)] =
                    translated(std::string("keybindings_xbox_") + buttons[j]);
            for (int j = 0; j < 5; ++j)
                xboxPadNames.texts[padInputCode(30 + j, p)] = axes[j];
        }
        xboxPadNames.built = true;
    }
    auto it = xboxPadNames.texts.find(inputCode);
    return it != xboxPadNames.texts.end() ? it->second : padButtonName(inputCode);
}

} // namespace zv
