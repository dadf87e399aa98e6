#pragma once
// GLSL shaders and the program cache.
//
// Every surface, sky, post effect, tree, impostor and particle is drawn with
// a program from one cache. A program is named by its shader files under
// base/shaders/ (a vertex file ".vert", a fragment file ".frag", and for
// particle sprites a geometry file ".geo") and by a 32-bit feature-flag word:
//
//     zv::Ref<zv::ShaderProgram> program =
//         zv::getShaderProgram("base/shaders/direct.vert", "base/shaders/direct.frag", flags);
//     zv::Ref<zv::ShaderUniform> diffuse = program->getUniform("diffuseMap");
//     ...
//     program->bind();
//     glUniform1iARB(diffuse->location, 0);
//
// One source file serves every variant: the flag word becomes #define lines
// (buildFeatureDefines) in front of the source, and in front of those stands
// a preamble of engine-wide defines (platform, vendor, shadows, the
// hardware-instancing batch size). The renderer changes those defines at run
// time with setShaderDefine/removeShaderDefine and then rebuildShaderPrograms:
// every cached program is brought to the new defines in place, and holders
// of program, shader and uniform handles keep working (uniform locations are
// looked up again at every switch). Compiled stages and linked programs are
// kept for every define set they were made under: a stage whose text never
// names a changed define keeps its object, and a switch back to an earlier
// set takes the objects made then, so that flipping a define costs no
// compile. warmShaderDefine builds another set's objects beforehand.
// "reload-shaders" re-reads every file.
//
// Files are GLSL 1.10/1.20 for the ARB shader objects. A file may include
// others with `#include "common.glsl"` (or <...>); each file is read from
// disk (or the level package) once per cache lifetime. A file may start with
// a #version line: it is moved in front of the preamble, where GLSL wants it.
//
// Failures never stop drawing: a stage that does not compile is reported on
// the error channel with the GL's log and a numbered listing, the program
// stays cached without a working GL object, uniforms answer location -1
// (which GL ignores). Level unload empties the caches (clearShaderCaches).
//
// All GL work goes through the ARB shader-object entry points; geometry
// stages need EXT_geometry_shader4 and are left out silently without it.
// Main thread only, with the GL context current.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Ref.h"

namespace zv {

// Feature-flag bits.
enum ShaderFeature : std::uint32_t {
    shaderGeneric0 = 0x1,
    shaderGeneric1 = 0x2,
    shaderGeneric2 = 0x4,
    shaderGeneric3 = 0x8,
    shaderSpecular = 0x100,
    shaderSpecularMask = 0x200,
    shaderParallax = 0x400,
    shaderAmbient = 0x800,
    shaderVertexSkin = 0x1000,
    shaderVertexSkinSimple = 0x2000, // only together with shaderVertexSkin
    shaderNoShadows = 0x4000,
    shaderAniso = 0x8000,
    shaderObjectNormal = 0x10000,
    shaderFresnel = 0x20000,
    shaderDetail = 0x40000,
    shaderDoubleLayer = 0x80000,
    shaderRadiosity = 0x100000,
    shaderSatVariance = 0x200000,
    shaderClampDiffuse = 0x400000,
    shaderSkin = 0x800000,
    shaderSediment = 0x1000000,
    shaderInstanceHW = 0x2000000,
    shaderTranslucent = 0x4000000,
};

// GL shader types.
constexpr std::uint32_t glVertexShader = 0x8B31;
constexpr std::uint32_t glFragmentShader = 0x8B30;
constexpr std::uint32_t glGeometryShader = 0x8DD9;

// One uniform of one program; location -1 when the linked program has no
// active uniform of that name. Relinking updates the location in place.
struct ShaderUniform {
    std::int32_t location = -1;
    std::string name;
};

// One source file as a GL shader of one stage, compiled once per flag word.
class Shader {
public:
    explicit Shader(std::uint32_t type) : mType(type) {}
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Makes the variant of the file for the flag word under the current
    // defines the word's object, compiling it unless an object of the same
    // text (but for defines the text never names) is kept. A failed variant
    // keeps its place without an object, so that a rebuild tries it again.
    bool compile(const std::string& fileName, std::uint32_t flags);
    // The object of that variant under the current defines, compiled if need
    // be but not made the word's object; 0 when it does not compile.
    std::uint32_t prepare(const std::string& fileName, std::uint32_t flags);
    // Objects kept, for every define set (tests).
    std::size_t keptObjectCount() const { return mKept.size(); }

    std::uint32_t getType() const { return mType; }
    // The GL object of a variant; 0 when it is missing or failed.
    std::uint32_t getObject(std::uint32_t flags) const;
    bool hasVariant(std::uint32_t flags) const { return mVariants.count(flags) != 0; }
    const std::map<std::uint32_t, std::uint32_t>& getVariants() const { return mVariants; }

    const std::string& getFileName() const { return mFileName; }

private:
    friend Ref<Shader> getShader(std::uint32_t, const std::string&, std::uint32_t);

    // Each word's object under the current defines.
    std::map<std::uint32_t, std::uint32_t> mVariants;
    // Every compiled object, by its text with only the defines it names.
    std::map<std::string, std::uint32_t> mKept;
    std::string mFileName;
    std::uint32_t mType;
    // The GL context the variants were compiled in.
    std::uint32_t mGeneration = 0;
};

class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // The record of that uniform name, made on first request; never null.
    Ref<ShaderUniform> getUniform(const std::string& name);

    // Makes the program current (no GL call when it already is).
    void bind();
    bool needsBind() const;
    // Makes no program current.
    static void unbind();

    std::uint32_t getFeatureFlags() const { return mFeatureFlags; }
    // Makes the program object the one linked from its stages' current
    // objects (linking it unless it is kept from an earlier define set) and
    // looks every uniform record up again.
    void link();
    // Links the program of the stages' objects under the current defines
    // without making it current (warming).
    void prepare();
    // Program objects kept, for every define set (tests).
    std::size_t keptProgramCount() const { return mKept.size(); }

    std::uint32_t getProgramObject() const { return mProgram; }
    const Ref<Shader>& getVertexShader() const { return mVertex; }
    const Ref<Shader>& getFragmentShader() const { return mFragment; }
    const Ref<Shader>& getGeometryShader() const { return mGeometry; }
    // True when the last link succeeded.
    bool isLinked() const { return mLinked; }

private:
    friend Ref<ShaderProgram> getShaderProgramWithGeometry(const char*, const char*, const char*,
                                                           std::uint32_t, std::uint32_t, std::uint32_t,
                                                           std::int32_t);

    struct Linked {
        std::uint32_t program = 0;
        bool linked = false;
    };
    // The program linked from the stage objects given, kept or made now.
    const Linked& linkedFrom(std::uint32_t vertex, std::uint32_t fragment, std::uint32_t geometry);

    std::uint32_t mProgram = 0;
    std::uint32_t mGeneration = 0;
    // Every program object made, by its vertex, fragment and geometry
    // objects.
    std::map<std::array<std::uint32_t, 3>, Linked> mKept;
    Ref<Shader> mVertex;
    Ref<Shader> mFragment;
    Ref<Shader> mGeometry;
    std::uint32_t mGeometryInputType = 0;
    std::uint32_t mGeometryOutputType = 0;
    std::int32_t mGeometryMaxVertices = 0;
    std::uint32_t mFeatureFlags = 0;
    bool mLinked = false;
    Array<Ref<ShaderUniform>> mUniforms;
};

// One engine-wide define of the preamble; an empty value is a bare define.
struct ShaderDefine {
    std::string name;
    std::string value;
};

// The program of the vertex and fragment files for the flag word, cached by
// files and word. It is returned (and kept) even when a stage or the link
// failed.
Ref<ShaderProgram> getShaderProgram(const char* vertexFile, const char* fragmentFile, std::uint32_t flags);
// Any file may be null; null only when all three are. The geometry
// parameters go to the GL only with a geometry stage.
Ref<ShaderProgram> getShaderProgramWithGeometry(const char* vertexFile, const char* fragmentFile,
                                                const char* geometryFile, std::uint32_t flags,
                                                std::uint32_t geometryInputType,
                                                std::uint32_t geometryOutputType,
                                                std::int32_t maxOutputVertices);
// The cached shader of the file, compiling the variant when it has none;
// null when a new file's first compile fails (the empty shader stays cached).
Ref<Shader> getShader(std::uint32_t type, const std::string& fileName, std::uint32_t flags);

// Source text. loadShaderSource reads a file once and keeps its plain text.
bool loadShaderSource(const std::string& fileName, std::string& text);
// Replaces every #include line by the named file's text, itself expanded. A
// file that is already being expanded is not included again (an include
// cycle); the error channel says so.
void expandShaderIncludes(std::string& text);
// Sources shipped scrambled start with '@'; they become plain text of the
// same length, starting with a blank. Other texts pass unchanged.
void unscrambleShaderSource(std::string& text);
// The inverse, for the content tools: a text of the same length starting
// with '@'.
void scrambleShaderSource(std::string& text);
const std::string& buildShaderPreamble();
std::string buildFeatureDefines(std::uint32_t flags);

// Global defines; a null value is a bare define. Rebuild after changing them.
void setShaderDefine(const std::string& name, const char* value);
void removeShaderDefine(const std::string& name);
// The define list in preamble order.
const Array<Ref<ShaderDefine>>& getShaderDefines();
// Brings every cached variant and program to the current defines in place,
// compiling and linking only what no kept object serves.
void rebuildShaderPrograms();
// Compiles and links, for every cached program, the objects it needs under
// the current defines with the named one set (defined) or removed, and keeps
// them without switching to them: a later switch to those defines finds them
// ready. The defines stay as they were.
void warmShaderDefine(const std::string& name, bool defined);
// Builds, for a program made after warmShaderDefine, the objects it needs
// with each define warmed so far flipped from its current state, as
// warmShaderDefine built them for the programs made before: a later switch
// of those defines finds this program ready as well. Until the caches are
// emptied.
void warmShaderProgram(ShaderProgram& program);
// How many times rebuildShaderPrograms ran in this process.
std::uint32_t getShaderRebuildCount();
// Re-reads every cached source file from disk, then rebuilds.
void reloadShaders();
// Empties the source, shader and program caches (level unload). Programs
// still held live on.
void clearShaderCaches();
// Instances per hardware-instanced draw, from the vertex-uniform limit.
int getHardwareInstanceMaxCount();
// The same mapping, for a given limit.
int instanceCountForUniformComponents(std::int32_t components);

namespace EngineConsole {

// "reload-shaders": re-reads every shader file and rebuilds the programs.
class ReloadShadersFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

} // namespace EngineConsole

} // namespace zv
