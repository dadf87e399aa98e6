// Compiled shaders, linked programs and their caches.

#include "render/Shader.h"
#include "render/Shader_local.h"

#include "core/LogChannel.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/GLContext.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zv {

namespace {

// Keyed by file name alone; the variants for different feature flags live inside the one Shader.
std::map<std::string, Ref<Shader>> shaderCache;
// Keyed by the joined stage file names, then by feature flags.
std::map<std::string, std::map<std::uint32_t, Ref<ShaderProgram>>> programCache;
// A copy of the GL's current program, kept to skip redundant binds. It follows only the changes
// made through this code, so a direct glUseProgramObjectARB elsewhere would leave it stale.
GLhandleARB currentProgram = 0;
std::uint32_t currentProgramGeneration = 0;

// The program last made current through ShaderProgram, as long as the
// context it was made current in lives; 0 for none.
GLhandleARB boundProgram() {
    // A new context may hand out the same handle numbers again, so a handle from a dead one must
    // not compare equal to a fresh program.
    return isGLObjectLive(currentProgramGeneration) ? currentProgram : 0;
}

void setBoundProgram(GLhandleARB program) {
    currentProgram = program;
    currentProgramGeneration = glContextGeneration();
}

// Writes the object's info log under the heading; nothing for an empty log.
void reportInfoLog(GLhandleARB object, const char* heading) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 0)
        return;
    // The reported length counts the terminator, while the written count does not; the text is
    // therefore cut by the latter.
    std::vector<GLcharARB> log(static_cast<std::size_t>(length) + 1, 0);
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, log.data());
    const std::string text(log.data(), static_cast<std::size_t>(written > 0 ? written : 0));
    if (text.empty())
        return;
    errorLog.write(heading, text, "\n");
}

// The compiled text, each line numbered from 1, so that the GL's line
// numbers can be followed.
void reportListing(const std::string& text) {
    std::string listing;
    listing.reserve(text.size() + text.size() / 8);
    std::size_t start = 0;
    // The text "a\nb\n" lists as "1: a" and "2: b"; a final newline adds no empty third line.
    for (int line = 1; start < text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        listing += std::to_string(line) + ": " + text.substr(start, end - start) + "\n";
        start = end + 1;
    }
    listing += "\n";
    errorLog.writeText(listing);
}

// GLSL wants #version before anything but comments and blank space: a
// file's own #version line is taken out of its text to go first.
std::string takeVersionLine(std::string& source) {
    const std::size_t first = source.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || source.compare(first, 8, "#version") != 0)
        return {};
    std::size_t end = source.find('\n', first);
    end = end == std::string::npos ? source.size() : end + 1;
    std::string line = source.substr(first, end - first);
    // A #version line that ends the file has no newline; without one, the text put after it would
    // run on in the same line.
    if (line.empty() || line.back() != '\n')
        line += '\n';
    // The line's place stays as a blank line, so later line numbers keep.
    // (Erase and a one-character insert rather than replace: GCC 12 takes
    // replace's copy for an overlapping one, -Wrestrict.)
    source.erase(first, end - first);
    source.insert(first, 1, '\n');
    return line;
}

void deleteProgramObject(GLhandleARB program, std::uint32_t generation) {
    // After a context change the number may belong to another object, so a handle from an old
    // context is dropped without a GL call.
    if (program == 0 || !isGLObjectLive(generation))
        return;
    // The GL only marks a program for deletion while it is current. Unbinding first frees it at
    // once, and clearing the record keeps bind from mistaking a later program with the same number
    // for this one.
    if (program == boundProgram()) {
        glUseProgramObjectARB(0);
        setBoundProgram(0);
    }
    glDeleteObjectARB(program);
}

} // namespace

// Shader --------------------------------------------------------------------------------

Shader::~Shader() {
    if (!isGLObjectLive(mGeneration))
        return;
    // mKept owns the objects. Several entries of mVariants can refer to the same one, so deleting
    // through that map could delete an object twice.
    for (const auto& [key, object] : mKept)
        glDeleteObjectARB(object);
}

// Gives 0 for flags that were not compiled, for a failed compile and for objects of a lost
// context. linkedFrom takes 0 as a stage that is not there.
std::uint32_t Shader::getObject(std::uint32_t flags) const {
    auto it = mVariants.find(flags);
    return it == mVariants.end() || !isGLObjectLive(mGeneration) ? 0 : it->second;
}

bool Shader::compile(const std::string& fileName, std::uint32_t flags) {
    // A file that does not open, or a stage the GL lacks, leaves no variant.
    std::string source;
    if (!loadShaderSource(fileName, source) || (mType == glGeometryShader && !hasGeometryShaders()))
        return false;
    const std::uint32_t object = prepare(fileName, flags);
    // A failed compile is stored as 0, which keeps the flag word listed so that
    // rebuildShaderPrograms tries it again.
    mVariants[flags] = object;
    return object != 0;
}

// Returns the object for the present source text and defines, compiling only when no kept object
// matches. It does not enter the result in mVariants, so warming can build objects without
// changing what link picks up.
std::uint32_t Shader::prepare(const std::string& fileName, std::uint32_t flags) {
    std::string source;
    if (!loadShaderSource(fileName, source))
        return 0;
    if (mType == glGeometryShader && !hasGeometryShaders())
        return 0;
    // Includes are expanded before the key is formed, so an edit in an included file, or a define
    // named only there, leads to a different object.
    expandShaderIncludesOf(fileName, source);
    const std::string version = takeVersionLine(source);
    const std::string body = buildFeatureDefines(flags) + source;
    // Defines the text never names cannot change what it compiles to.
    const std::string key = version + relevantShaderDefines(body) + body;

    // This has to come before the lookup, which would otherwise return a handle of the lost
    // context. The variants are zeroed rather than erased because a rebuild needs their flag
    // words.
    if (!isGLObjectLive(mGeneration)) {
        // Made for a context that is gone: its objects went with it.
        for (auto& [variant, object] : mVariants)
            object = 0;
        mKept.clear();
        mGeneration = glContextGeneration();
    }
    const auto kept = mKept.find(key);
    if (kept != mKept.end())
        return kept->second;
    // The version line must stay in front of the preamble, since GLSL accepts no other code before
    // it.
    const std::string text = version + buildShaderPreamble() + body;
    const GLhandleARB object = glCreateShaderObjectARB(mType);
    const GLcharARB* strings[1] = {text.c_str()};
    glShaderSourceARB(object, 1, strings, nullptr);
    glCompileShaderARB(object);
    GLint compiled = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (compiled) {
        // Only successes are kept, so text that failed is compiled and reported again at the next
        // call.
        mKept.emplace(key, object);
        return object;
    }
    reportInfoLog(object, "GLSL COMPILER ERROR in file:\n\n");
    // Lists the text as the compiler got it, preamble included, so that the line numbers in the
    // log above match.
    reportListing(text);
    errorLog.write("GLSL: \"", fileName, "\" did not compile for features 0x", std::hex, flags, std::dec,
                   ".\n");
    glDeleteObjectARB(object);
    return 0;
}

// The file name is the whole key, so a file keeps the stage type of its first request. A cached
// shader is returned even if compiling the new flags fails; getObject then gives 0 for them.
Ref<Shader> getShader(std::uint32_t type, const std::string& fileName, std::uint32_t flags) {
    auto cached = shaderCache.find(fileName);
    if (cached != shaderCache.end()) {
        if (!cached->second->hasVariant(flags))
            cached->second->compile(fileName, flags);
        return cached->second;
    }
    Ref<Shader> shader(new Shader(type));
    shader->mFileName = fileName;
    // Entered before compiling, so a file that fails stays in the cache although this call returns
    // an empty handle.
    shaderCache[fileName] = shader;
    if (!shader->compile(fileName, flags))
        return {};
    return shader;
}

// ShaderProgram --------------------------------------------------------------------------

ShaderProgram::~ShaderProgram() {
    for (const auto& [stages, made] : mKept)
        deleteProgramObject(made.program, mGeneration);
}

Ref<ShaderUniform> ShaderProgram::getUniform(const std::string& name) {
    for (std::uint32_t i = 0; i < mUniforms.count; ++i)
        if (mUniforms[i]->name == name)
            return mUniforms[i];
    // A name the program lacks is cached too, with location -1, which the GL ignores when a value
    // is set. A later link may give the same object a real location.
    Ref<ShaderUniform> uniform(new ShaderUniform());
    uniform->location = mProgram != 0 ? glGetUniformLocationARB(mProgram, name.c_str()) : -1;
    uniform->name = name;
    mUniforms.append(uniform);
    return uniform;
}

void ShaderProgram::bind() {
    if (mProgram != boundProgram())
        glUseProgramObjectARB(mProgram);
    setBoundProgram(mProgram);
}

bool ShaderProgram::needsBind() const {
    return mProgram != boundProgram();
}

// Clears whichever program is current, not just this one.
void ShaderProgram::unbind() {
    if (boundProgram() != 0)
        glUseProgramObjectARB(0);
    setBoundProgram(0);
}

// Links a program for this set of stage objects, or returns the one made before. Failed links are
// kept as well, unlike failed compiles, so the same objects are not linked and reported twice.
const ShaderProgram::Linked& ShaderProgram::linkedFrom(std::uint32_t vertex, std::uint32_t fragment,
                                                       std::uint32_t geometry) {
    if (!isGLObjectLive(mGeneration)) {
        // Made for a context that is gone: its objects went with it.
        mKept.clear();
        mProgram = 0;
        mGeneration = glContextGeneration();
    }
    const std::array<std::uint32_t, 3> stages = {vertex, fragment, geometry};
    const auto kept = mKept.find(stages);
    if (kept != mKept.end())
        return kept->second;
    Linked made;
    made.program = glCreateProgramObjectARB();
    for (std::uint32_t object : stages)
        if (object != 0)
            glAttachObjectARB(made.program, object);
    // Without the extension the entry point does not exist at all.
    if (mGeometry.isValid() && hasGeometryShaders()) {
        // The GL reads these three at link time, so setting them after glLinkProgramARB would have
        // no effect until the next link.
        glProgramParameteriEXT(made.program, GL_GEOMETRY_INPUT_TYPE_EXT, static_cast<GLint>(mGeometryInputType));
        glProgramParameteriEXT(made.program, GL_GEOMETRY_OUTPUT_TYPE_EXT, static_cast<GLint>(mGeometryOutputType));
        glProgramParameteriEXT(made.program, GL_GEOMETRY_VERTICES_OUT_EXT, mGeometryMaxVertices);
    }
    glLinkProgramARB(made.program);
    GLint linked = 0;
    glGetObjectParameterivARB(made.program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    made.linked = linked != 0;
    if (!made.linked)
        reportInfoLog(made.program, "GLSL LINK ERROR in program:\n\n");
    return mKept.emplace(stages, made).first->second;
}

// Takes the objects the stages already hold for these flags and compiles nothing, so the shaders
// must be compiled first. A failed link still sets mProgram; mLinked tells the two cases apart.
void ShaderProgram::link() {
    const std::uint32_t vertex = mVertex.isValid() ? mVertex->getObject(mFeatureFlags) : 0;
    const std::uint32_t fragment = mFragment.isValid() ? mFragment->getObject(mFeatureFlags) : 0;
    const std::uint32_t geometry = mGeometry.isValid() ? mGeometry->getObject(mFeatureFlags) : 0;
    const Linked& made = linkedFrom(vertex, fragment, geometry);
    mProgram = made.program;
    mLinked = made.linked;
    // Locations belong to one program object. They are updated in place, so callers holding a
    // handle from getUniform get the new value without asking again.
    for (std::uint32_t i = 0; i < mUniforms.count; ++i)
        mUniforms[i]->location = glGetUniformLocationARB(mProgram, mUniforms[i]->name.c_str());
}

// Builds what link would need under the present defines but leaves mProgram as it is, unless the
// context was lost. When the defines later change for real, the compile and link find both results
// kept.
void ShaderProgram::prepare() {
    auto objectOf = [this](const Ref<Shader>& stage) {
        return stage.isValid() ? stage->prepare(stage->getFileName(), mFeatureFlags) : 0u;
    };
    linkedFrom(objectOf(mVertex), objectOf(mFragment), objectOf(mGeometry));
}

// The program cache ----------------------------------------------------------------------

Ref<ShaderProgram> getShaderProgram(const char* vertexFile, const char* fragmentFile, std::uint32_t flags) {
    return getShaderProgramWithGeometry(vertexFile, fragmentFile, nullptr, flags, 0, 0, 0);
}

Ref<ShaderProgram> getShaderProgramWithGeometry(const char* vertexFile, const char* fragmentFile,
                                                const char* geometryFile, std::uint32_t flags,
                                                std::uint32_t geometryInputType,
                                                std::uint32_t geometryOutputType,
                                                std::int32_t maxOutputVertices) {
    std::string key;
    if (vertexFile && fragmentFile) {
        // For example, "a" and "b" give "a||b", and a geometry file "c" makes it "a||b||c".
        key = std::string(vertexFile) + "||" + fragmentFile;
        if (geometryFile)
            key += std::string("||") + geometryFile;
    } else if (vertexFile) {
        key = vertexFile;
    } else if (fragmentFile) {
        key = fragmentFile;
    } else if (geometryFile) {
        key = geometryFile;
    } else {
        return {};
    }

    // The geometry types and vertex limit are not part of the key: a cached program keeps those of
    // its first request.
    std::map<std::uint32_t, Ref<ShaderProgram>>& variants = programCache[key];
    auto cached = variants.find(flags);
    if (cached != variants.end())
        return cached->second;

    Ref<ShaderProgram> program(new ShaderProgram());
    if (vertexFile)
        program->mVertex = getShader(glVertexShader, vertexFile, flags);
    if (fragmentFile)
        program->mFragment = getShader(glFragmentShader, fragmentFile, flags);
    if (geometryFile)
        program->mGeometry = getShader(glGeometryShader, geometryFile, flags);
    // link reads these fields and the flags, so they have to be set before it is called.
    program->mGeometryInputType = geometryInputType;
    program->mGeometryOutputType = geometryOutputType;
    program->mGeometryMaxVertices = maxOutputVertices;
    program->mFeatureFlags = flags;
    program->link();
    // Entered whether or not it linked, so a broken program is not rebuilt at each request but
    // waits for rebuildShaderPrograms.
    variants[flags] = program;
    return program;
}

namespace {
std::uint32_t rebuildCount = 0;
}

std::uint32_t getShaderRebuildCount() {
    return rebuildCount;
}

void rebuildShaderPrograms() {
    // Counted even if nothing ends up changed; a caller that remembers the number can tell that
    // programs were linked again since.
    ++rebuildCount;
    for (auto& [fileName, shader] : shaderCache) {
        if (shader.isNull())
            continue;
        // The flag words are copied first because compile writes to the map they come from.
        std::vector<std::uint32_t> words;
        for (const auto& [flags, object] : shader->getVariants())
            words.push_back(flags);
        for (std::uint32_t flags : words)
            shader->compile(fileName, flags);
    }
    // Programs follow once all shaders are done, as link picks up the objects compile has just
    // stored.
    for (auto& [key, variants] : programCache)
        for (auto& [flags, program] : variants)
            if (program.isValid())
                program->link();
}

namespace {

// The defines warmShaderDefine has built the other state of, since the
// caches were last emptied: programs made later are warmed for them too
// (warmShaderProgram).
std::vector<std::string> warmedDefines;

// Runs work with the named define set (defined) or removed, then puts the
// defines back as they were; nothing is run when that is the current state.
template <typename Work> bool withShaderDefine(const std::string& name, bool defined, Work work) {
    const Array<Ref<ShaderDefine>>& defines = getShaderDefines();
    bool was = false;
    std::string value;
    for (std::uint32_t i = 0; i < defines.count; ++i)
        if (defines[i]->name == name) {
            was = true;
            // Copied, not referenced, because the define may be removed before its value is needed
            // for the restore.
            value = defines[i]->value;
        }
    if (was == defined)
        return false;
    if (defined)
        setShaderDefine(name, nullptr);
    else
        removeShaderDefine(name);
    work();
    if (was)
        setShaderDefine(name, value.c_str());
    else
        removeShaderDefine(name);
    return true;
}

bool isShaderDefined(const std::string& name) {
    const Array<Ref<ShaderDefine>>& defines = getShaderDefines();
    for (std::uint32_t i = 0; i < defines.count; ++i)
        if (defines[i]->name == name)
            return true;
    return false;
}

} // namespace

void warmShaderDefine(const std::string& name, bool defined) {
    // Under the current defines every program is built already.
    const bool warmed = withShaderDefine(name, defined, [] {
        // Flags and current handles stay as they are, so drawing can go on with the programs in
        // use.
        for (auto& [key, variants] : programCache)
            for (auto& [flags, program] : variants)
                if (program.isValid())
                    program->prepare();
    });
    // A name is noted only if work was done, and once at most, so a repeated call does not make
    // warmShaderProgram do the same work twice.
    if (warmed && std::find(warmedDefines.begin(), warmedDefines.end(), name) == warmedDefines.end())
        warmedDefines.push_back(name);
}

void warmShaderProgram(ShaderProgram& program) {
    // Each define is flipped alone and put back before the next. With A and B noted, the program
    // is built for A flipped and for B flipped, but not for both together.
    for (const std::string& name : warmedDefines)
        withShaderDefine(name, !isShaderDefined(name), [&program] { program.prepare(); });
}

void reloadShaders() {
    // The sources go first, since compile reads its text through loadShaderSource. A file whose
    // text comes back unchanged finds its kept object and is not compiled again.
    reloadShaderSources();
    rebuildShaderPrograms();
}

void clearShaderCaches() {
    clearShaderSources();
    warmedDefines.clear();
    // This drops the caches' own shares. A program still held elsewhere lives on together with its
    // shaders, but later rebuilds and warming by define no longer reach it.
    shaderCache.clear();
    programCache.clear();
}

namespace EngineConsole {

std::string ReloadShadersFunction::execute(const std::string&) {
    reloadShaders();
    // The answer is the same when a shader fails; compile and link errors go to the error log.
    return "done.";
}

std::string ReloadShadersFunction::help() {
    return "Reload all GLSL shaders from disk";
}

} // namespace EngineConsole

} // namespace zv
