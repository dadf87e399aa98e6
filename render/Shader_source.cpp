// Shader source text: reading and caching files, includes, scrambled
// sources, the feature defines and the engine-wide preamble.

#include "render/Shader.h"
#include "render/Shader_local.h"

#include "render/LightGroup.h"
#include "render/TerrainLayerBits.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/GL.h"
#include "render/GLCaps.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace zv {

namespace {

// Maps a file name, exactly as spelled by its caller or its #include line, to plain text with the
// #include lines still in it. Expansion works on copies, so a reload has to replace just the entry
// of the file that changed.
std::map<std::string, std::string> sourceCache;

// In preamble order. An empty list tells buildShaderPreamble that the engine's own defines have
// yet to be set.
Array<Ref<ShaderDefine>> defines;
std::string preamble;
// Raised by setShaderDefine and removeShaderDefine; the text is put together again at the next
// buildShaderPreamble.
bool preambleDirty = true;
// 0 until the GL has been asked; the mapping gives at least 1, so 0 cannot be a real answer.
int instanceBatchSize = 0;

// The key of byte i of a scrambled source. Key bytes have the high bit set,
// so no plain ASCII byte scrambles to the zero byte that ends a file.
char scrambleKey(std::size_t i) {
    // Byte 1 has key 0x80 | 48 = 0xB0, which turns 'a' (0x61) into 0xD1; applying the same key
    // again gives 'a' back.
    return static_cast<char>(0x80 | ((i * 31 + 17) & 0x7F));
}

// Works in two passes: the first cuts the directives out and notes where they stood, the second
// fills in the files. The list expanding holds the chain of files now open, not every file seen,
// so a file included twice side by side is inserted twice.
void expandIncludes(std::string& text, std::vector<std::string>& expanding) {
    static const std::string directive = "#include";
    std::vector<std::pair<std::string, std::size_t>> found;
    // After the erase, at stands on the line break that ended the directive, and the search goes
    // on from there. Two directives on the first two lines are thus noted at 0 and 1, positions in
    // the text without directives.
    for (std::size_t at = text.find(directive); at != std::string::npos; at = text.find(directive, at)) {
        std::string name;
        std::size_t end = at + directive.size();
        for (; end < text.size() && text[end] != '\n' && text[end] != '\r'; ++end) {
            const char c = text[end];
            if (c != ' ' && c != '\t' && c != '"' && c != '<' && c != '>')
                name += c;
        }
        text.erase(at, end - at);
        // A directive without a name is cut out like the others but brings nothing in.
        if (!name.empty())
            found.emplace_back(std::move(name), at);
    }
    // From the last to the first, so that the earlier positions stay valid.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const std::string& name = it->first;
        if (std::find(expanding.begin(), expanding.end(), name) != expanding.end()) {
            // The back() call is valid here: a name was just found in the list, so it is not
            // empty.
            errorLog.write("GLSL: shader file \"", name, "\" includes itself (through \"", expanding.back(),
                           "\"); the include is left out!\n");
            continue;
        }
        // A file that cannot be opened has been reported by loadShaderSource; its directive is
        // already gone, so the rest of the text is still used.
        std::string included;
        if (!loadShaderSource(name, included))
            continue;
        // Pushed for the nested call alone. Without the pop, a later sibling that includes the
        // same file would be taken for a cycle.
        expanding.push_back(name);
        expandIncludes(included, expanding);
        expanding.pop_back();
        text.insert(it->second, included);
    }
}

} // namespace

// On failure the text is left as it was and nothing is cached, so the next request tries the disk
// again.
bool loadShaderSource(const std::string& fileName, std::string& text) {
    auto cached = sourceCache.find(fileName);
    if (cached != sourceCache.end()) {
        text = cached->second;
        return true;
    }
    FileReadStream in;
    if (!in.open(fileName)) {
        errorLog.write("GLSL: cannot open shader file \"", fileName, "\"!\n");
        return false;
    }
    loadLog.write("GLSL: loading shader file \"", fileName, "\"...\n");
    readStringInto(in, text, 0);
    // Must come before the caching, because a cache hit hands the stored text out as it is.
    unscrambleShaderSource(text);
    sourceCache[fileName] = text;
    in.close();
    return true;
}

void expandShaderIncludes(std::string& text) {
    // The text has no name here, so a cycle back to its own file is noticed one round later than
    // with expandShaderIncludesOf.
    std::vector<std::string> expanding;
    expandIncludes(text, expanding);
}

void expandShaderIncludesOf(const std::string& fileName, std::string& text) {
    std::vector<std::string> expanding{fileName};
    expandIncludes(text, expanding);
}

// The marker is replaced by a blank, so a second call finds no '@' and changes nothing.
void unscrambleShaderSource(std::string& text) {
    if (text.empty() || text[0] != '@')
        return;
    text[0] = ' ';
    for (std::size_t i = 1; i < text.size(); ++i)
        text[i] = static_cast<char>(text[i] ^ scrambleKey(i));
}

// The first character is overwritten, not encoded: "void" would come back as " oid". A source
// should therefore start with a character it can spare.
void scrambleShaderSource(std::string& text) {
    if (text.empty())
        return;
    text[0] = '@';
    for (std::size_t i = 1; i < text.size(); ++i)
        text[i] = static_cast<char>(text[i] ^ scrambleKey(i));
}

// Visits just the names already cached; a file that a changed text newly includes is loaded when
// that text is next expanded.
void reloadShaderSources() {
    for (auto& [name, text] : sourceCache) {
        FileReadStream in;
        if (!in.open(name))
            continue; // the old text stays
        loadLog.write("GLSL: reloading shader file \"", name, "\"...\n");
        readStringInto(in, text, 0);
        unscrambleShaderSource(text);
        in.close();
    }
}

void clearShaderSources() {
    sourceCache.clear();
}

// Defines ------------------------------------------------------------------------------

std::string buildFeatureDefines(std::uint32_t flags) {
    struct Line {
        std::uint32_t bit;
        const char* text;
    };
    // The order of the lines, not the order of the bits.
    static const Line lines[] = {
        {shaderSpecular, "#define SPECULAR\n"},
        {shaderSpecularMask, "#define SPECULARMASK\n"},
        {shaderParallax, "#define PARALLAX\n"},
        {shaderTranslucent, "#define TRANSLUCENT\n"},
        {shaderSkin, "#define SKIN\n"},
        {shaderAmbient, "#define AMBIENT\n"},
        {shaderNoShadows, "#undef SHADOWS\n"},
        {shaderAniso, "#define ANISO\n"},
        {shaderObjectNormal, "#define OBJNORMAL\n"},
        {shaderFresnel, "#define FRESNEL\n"},
        {shaderGeneric0, "#define GENERIC0\n"},
        {shaderGeneric1, "#define GENERIC1\n"},
        {shaderGeneric2, "#define GENERIC2\n"},
        {shaderGeneric3, "#define GENERIC3\n"},
        {shaderDetail, "#define DETAIL\n"},
        {shaderDoubleLayer, "#define DOUBLELAYER\n"},
        {shaderRadiosity, "#define RADIOSITY\n"},
        {shaderSatVariance, "#define SATVARIANCE\n"},
        {shaderClampDiffuse, "#define CLAMP_DIFFUSE\n"},
        {shaderSediment, "#define SEDIMENT\n"},
    };
    std::string text;
    // The simple bit without shaderVertexSkin writes nothing.
    if (flags & shaderVertexSkin) {
        text += "#define VSKIN\n";
        if (flags & shaderVertexSkinSimple)
            text += "#define VSKIN_SIMPLE\n";
    }
    // With shaderVertexSkin as well, VSKIN is defined twice, which the preprocessor accepts
    // because both lines are identical.
    if (flags & shaderInstanceHW)
        text += "#define VSKIN\n#define INSTANCE_HW\n";
    // The shaderNoShadows line is an #undef, so this text has to follow the preamble that defines
    // SHADOWS.
    for (const Line& line : lines)
        if (flags & line.bit)
            text += line.text;
    // The field stores one less than the light count: 2 gives "LIGHTS 3". A stored 0 gives "LIGHTS
    // 1" for folded lights and no line otherwise.
    const std::uint32_t group = (flags & shaderLightGroup) >> shaderLightGroupShift;
    if (flags & shaderFoldedLights) {
        // An environment program with its surface's first lights: one light
        // counts as a group, and the light's specular bits are its own.
        text += "#define LIGHTS " + std::to_string(group + 1) + "\n";
        if (flags & shaderFoldedSpecular)
            text += "#define LIGHT_SPECULAR\n";
        if (flags & shaderFoldedSpecularMask)
            text += "#define LIGHT_SPECULARMASK\n";
        if (flags & shaderFoldedFresnel)
            text += "#define LIGHT_FRESNEL\n";
    } else if (group != 0) {
        text += "#define LIGHTS " + std::to_string(group + 1) + "\n";
    }
    if (const std::uint32_t layers = (flags & shaderTerrainLayers) >> shaderTerrainLayersShift)
        text += "#define LAYERS " + std::to_string(layers) + "\n";
    text += "\n";
    return text;
}

// An existing define keeps its place in the list and just takes the new value.
void setShaderDefine(const std::string& name, const char* value) {
    preambleDirty = true;
    for (std::uint32_t i = 0; i < defines.count; ++i) {
        if (defines[i]->name == name) {
            defines[i]->value = value ? value : "";
            return;
        }
    }
    defines.append(Ref<ShaderDefine>(new ShaderDefine{name, value ? value : ""}));
}

void removeShaderDefine(const std::string& name) {
    preambleDirty = true;
    for (std::uint32_t i = 0; i < defines.count; ++i) {
        if (defines[i]->name == name) {
            defines.removeSwap(i);
            return;
        }
    }
}

std::string relevantShaderDefines(const std::string& text) {
    buildShaderPreamble(); // the first call sets the engine's defines
    std::vector<std::string> lines;
    // The search also hits inside longer words: a text with ATTENUATION counts as naming ATI. That
    // costs at most an extra kept object, whereas a missed name would let two different texts
    // share one.
    for (std::uint32_t i = 0; i < defines.count; ++i)
        if (text.find(defines[i]->name) != std::string::npos)
            lines.push_back("#define " + defines[i]->name + " " + defines[i]->value + "\n");
    std::sort(lines.begin(), lines.end());
    std::string relevant;
    for (const std::string& line : lines)
        relevant += line;
    return relevant + "\n";
}

const Array<Ref<ShaderDefine>>& getShaderDefines() {
    return defines;
}

// The reference is to the cached string, whose contents change at the first call after a define
// change. The very first call asks the GL for its limits and so needs a current context.
const std::string& buildShaderPreamble() {
    if (defines.count == 0) {
        setShaderDefine("WINDOWS", nullptr);
        setShaderDefine("SHADOWS", nullptr);
        if (getGLVendor() == glVendorAti)
            setShaderDefine("ATI", nullptr);
        else if (getGLVendor() == glVendorNvidia)
            setShaderDefine("NVIDIA", nullptr);
        if (hasTextureSRGB())
            setShaderDefine("GAMMACORRECT", nullptr);
        char count[16];
        std::snprintf(count, sizeof count, "%i", getHardwareInstanceMaxCount());
        setShaderDefine("INSTANCE_HW_MAXCOUNT", count);
    }
    if (!preambleDirty)
        return preamble;
    preambleDirty = false;
    // Lets sources use the Cg half types: a compiler that does not announce them through this
    // macro gets them as plain vectors and floats.
    preamble =
        "#ifndef __GLSL_CG_DATA_TYPES\n#  define half4 vec4\n#  define half3 vec3\n#  define half2 vec2\n#  "
        "define half float\n#endif\n";
    for (std::uint32_t i = 0; i < defines.count; ++i)
        preamble += "#define " + defines[i]->name + " " + defines[i]->value + "\n";
    preamble += "\n";
    return preamble;
}

// Tested from the largest tier down, so the first match wins: 4096 components give 200 instances,
// 4095 give 100, and 511 give 1.
int instanceCountForUniformComponents(std::int32_t components) {
    if (components > 8191)
        return 400;
    if (components > 4095)
        return 200;
    if (components > 2047)
        return 100;
    if (components > 1023)
        return 50;
    if (components >= 512)
        return 20;
    return 1;
}

int getHardwareInstanceMaxCount() {
    if (instanceBatchSize == 0) {
        // Starts at 0 so that a query that writes nothing ends in the smallest batch, 1.
        GLint components = 0;
        glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &components);
        instanceBatchSize = instanceCountForUniformComponents(components);
    }
    return instanceBatchSize;
}

} // namespace zv
