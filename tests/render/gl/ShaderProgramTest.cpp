// Shader compilation, the program cache, rebuilding and reloading against
// the GL driver of this machine (Mesa: no geometry-shader extension).

#include "render/GL.h"
#include "render/Shader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/GLCaps.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::Ref;
using zv::ShaderProgram;
using zv::test::LogCapture;
using zv::test::TestFolder;

// Names no define at all, so a change of defines gives no reason to compile it again. The tests on
// kept objects count on that.
const char* const plainVertex = "void main() { gl_Position = ftransform(); }\n";
// The output depends on tint, so the linker keeps the uniform active and it gets a real location.
// SPECULAR is the one define that changes this text.
const char* const tintFragment = "uniform vec4 tint;\n"
                                 "void main() {\n"
                                 "    vec4 c = tint;\n"
                                 "#ifdef SPECULAR\n"
                                 "    c *= 2.0;\n"
                                 "#endif\n"
                                 "    gl_FragColor = c;\n"
                                 "}\n";

// Asks GL for the text it was given, so the tests compare what was really compiled and not what
// the module says it built. The reported length includes the closing null, while the written count
// leaves it out. The extra byte keeps the buffer from being empty when the length stays 0.
std::string sourceOf(std::uint32_t object) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_SHADER_SOURCE_LENGTH_ARB, &length);
    std::vector<GLcharARB> text(static_cast<std::size_t>(length) + 1, 0);
    GLsizei written = 0;
    glGetShaderSourceARB(object, length + 1, &written, text.data());
    return std::string(text.data(), static_cast<std::size_t>(written));
}

// Sets or removes the low-detail define and rebuilds every program for it.
void useLowDetail(bool on) {
    // A define without a value still gets a space after its name, so the source then holds
    // "#define LOWDETAIL " with that trailing space. The searches below rely on it.
    if (on)
        zv::setShaderDefine("LOWDETAIL", nullptr);
    else
        zv::removeShaderDefine("LOWDETAIL");
    // Changing the define list alone leaves existing programs as they are; the rebuild is what
    // moves them to the new set, so it has to come second.
    zv::rebuildShaderPrograms();
}

// Starts at -1 because 0 is a real answer here: it means that no program is in use.
GLint currentProgram() {
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// One GL context serves the whole suite, while the shader caches are emptied before and after each
// test. File names such as plain.vert recur between tests, and a cached program or a count of kept
// objects carried over would upset the checks.
class ShaderProgramTest : public testing::Test {
protected:
    static void SetUpTestSuite() { context = new zv::test::GLTestContext(); }
    static void TearDownTestSuite() {
        // The cached programs own GL objects, so they are released while the context still exists.
        zv::clearShaderCaches();
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        zv::setGLDriverInfo(nullptr);
        zv::clearShaderCaches();
        // Clears the module's own record of the current program too, so that the first bind in a
        // test is not taken for a redundant one.
        ShaderProgram::unbind();
    }
    void TearDown() override {
        ShaderProgram::unbind();
        zv::clearShaderCaches();
    }
    // Returns the full path, which serves as the cache key and appears in the log lines. Writing
    // the same name again replaces the text, which is how the reload tests change a file.
    std::string write(const std::string& name, const std::string& text) { return folder.write(name, text); }

    static inline zv::test::GLTestContext* context = nullptr;
    TestFolder folder{"shaders"};
};

TEST_F(ShaderProgramTest, PreambleSeedsItsDefinesInOrder) {
    GLint components = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &components);
    const int batch = zv::getHardwareInstanceMaxCount();
    EXPECT_EQ(batch, zv::instanceCountForUniformComponents(components));

    // The order is part of the check, as the whole preamble is compared as one string. At most one
    // vendor define goes in, between SHADOWS and the instance count; another vendor gets none.
    std::string seeded = "#define WINDOWS \n#define SHADOWS \n";
    if (zv::getGLVendor() == zv::glVendorAti)
        seeded += "#define ATI \n";
    else if (zv::getGLVendor() == zv::glVendorNvidia)
        seeded += "#define NVIDIA \n";
    seeded += "#define INSTANCE_HW_MAXCOUNT " + std::to_string(batch) + "\n"; // never GAMMACORRECT
    // The half types come first, then the defines, then one empty line that closes the preamble.
    EXPECT_EQ(zv::buildShaderPreamble(),
              "#ifndef __GLSL_CG_DATA_TYPES\n#  define half4 vec4\n#  define half3 "
              "vec3\n#  define half2 vec2\n#  define half float\n#endif\n" +
                  seeded + "\n");
}

TEST_F(ShaderProgramTest, FlagWordZeroCompilesPreambleEmptyLineAndSource) {
    const std::string vert = write("plain.vert", plainVertex);
    const std::string frag = write("tint.frag", tintFragment);
    LogCapture errors(zv::errorLog);
    Ref<ShaderProgram> program = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    ASSERT_TRUE(program.isValid());
    EXPECT_TRUE(program->isLinked());
    EXPECT_EQ(errors.text(), "");
    // The part for the flag words is empty for word 0, but its closing newline is still written,
    // hence the lone line break between preamble and file. With the specular flag the define line
    // goes in front of that same newline.
    EXPECT_EQ(sourceOf(program->getVertexShader()->getObject(0)),
              zv::buildShaderPreamble() + "\n" + plainVertex);
    Ref<ShaderProgram> specular = zv::getShaderProgram(vert.c_str(), frag.c_str(), zv::shaderSpecular);
    EXPECT_EQ(sourceOf(specular->getFragmentShader()->getObject(zv::shaderSpecular)),
              zv::buildShaderPreamble() + "#define SPECULAR\n\n" + tintFragment);
}

TEST_F(ShaderProgramTest, FlagWordsShareTheShadersOfTheirFiles) {
    const std::string vert = write("plain.vert", plainVertex);
    const std::string frag = write("tint.frag", tintFragment);
    Ref<ShaderProgram> plain = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    // Same two files with another flag word: a new program, but no new shader for either file. The
    // variants live inside the shared shader, one for word 0 and one for 0x100.
    Ref<ShaderProgram> specular = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0x100);
    ASSERT_TRUE(plain.isValid() && specular.isValid());
    EXPECT_FALSE(plain == specular);
    EXPECT_TRUE(plain->getVertexShader() == specular->getVertexShader());
    EXPECT_TRUE(plain->getFragmentShader() == specular->getFragmentShader());
    EXPECT_EQ(plain->getFragmentShader()->getVariants().size(), 2u);
    EXPECT_EQ(specular->getFeatureFlags(), 0x100u);
    EXPECT_TRUE(zv::getShaderProgram(vert.c_str(), frag.c_str(), 0x100) == specular);
    EXPECT_TRUE(plain->isLinked() && specular->isLinked());

    // Keys: one file alone is its own key; none at all gives nothing.
    Ref<ShaderProgram> vertexOnly = zv::getShaderProgram(vert.c_str(), nullptr, 0);
    ASSERT_TRUE(vertexOnly.isValid());
    EXPECT_TRUE(vertexOnly->getFragmentShader().isNull());
    // The geometry file was never written and doesn't matter: without a fragment file it is
    // dropped from the key, so the lookup ends at the program made from the vertex file alone.
    EXPECT_TRUE(zv::getShaderProgramWithGeometry(vert.c_str(), nullptr, "x.geo", 0, 0, 0, 0) == vertexOnly);
    EXPECT_TRUE(zv::getShaderProgram(nullptr, nullptr, 0).isNull());
}

TEST_F(ShaderProgramTest, CurrentProgramSkipsRedundantSwitches) {
    const std::string vert = write("plain.vert", plainVertex);
    const std::string frag = write("tint.frag", tintFragment);
    Ref<ShaderProgram> a = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    Ref<ShaderProgram> b = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0x100);
    // needsBind compares with the program the module remembers, and SetUp left none there.
    EXPECT_TRUE(a->needsBind());
    a->bind();
    EXPECT_FALSE(a->needsBind());
    EXPECT_TRUE(b->needsBind());
    EXPECT_EQ(currentProgram(), static_cast<GLint>(a->getProgramObject()));
    // Switched behind the module's back: a bind of the same program is skipped.
    glUseProgramObjectARB(b->getProgramObject());
    a->bind();
    // The module still remembers a, so a->bind() returned without calling GL and b stayed in use.
    EXPECT_EQ(currentProgram(), static_cast<GLint>(b->getProgramObject()));
    // Here the remembered program is a, so this bind does reach GL and brings the record and the
    // driver into agreement again.
    b->bind();
    EXPECT_EQ(currentProgram(), static_cast<GLint>(b->getProgramObject()));
    ShaderProgram::unbind();
    EXPECT_EQ(currentProgram(), 0);
    EXPECT_TRUE(b->needsBind());
}

TEST_F(ShaderProgramTest, UniformRecordsSurviveRelinks) {
    const std::string vert = write("plain.vert", plainVertex);
    const std::string frag = write("tint.frag", tintFragment);
    Ref<ShaderProgram> program = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    Ref<zv::ShaderUniform> tint = program->getUniform("tint");
    // An unknown name gives a record with location -1 and not a null one, so a caller can hold on
    // to it without a check.
    Ref<zv::ShaderUniform> missing = program->getUniform("nothing");
    EXPECT_GE(tint->location, 0);
    EXPECT_EQ(missing->location, -1);
    // Records are found by name and shared, so asking twice gives the same one.
    EXPECT_TRUE(program->getUniform("tint") == tint);

    // The file changes: the record stays and follows the new program.
    write("tint.frag", "uniform vec4 other;\nvoid main() { gl_FragColor = other; }\n");
    // Taken before the reload to show that the program was linked into a new GL object while the
    // ShaderProgram itself stayed the same.
    const std::uint32_t before = program->getProgramObject();
    LogCapture loads(zv::loadLog);
    zv::reloadShaders();
    EXPECT_NE(loads.text().find("GLSL: reloading shader file \"" + frag + "\"...\n"), std::string::npos);
    EXPECT_NE(program->getProgramObject(), before);
    // The new text has no tint. The record a caller holds is updated to -1 and not thrown away, so
    // it can't point at a location belonging to another uniform.
    EXPECT_EQ(tint->location, -1);
    EXPECT_GE(program->getUniform("other")->location, 0);
    EXPECT_TRUE(program->getUniform("tint") == tint);
}

TEST_F(ShaderProgramTest, GlobalDefinesRebuildEveryProgramInPlace) {
    const std::string vert = write("plain.vert", plainVertex);
    const std::string frag =
        write("lod.frag", "void main() {\n#ifdef LOWDETAIL\n  gl_FragColor = vec4(0.0);\n"
                          "#else\n  gl_FragColor = vec4(1.0);\n#endif\n}\n");
    Ref<ShaderProgram> program = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    const std::uint32_t object = program->getFragmentShader()->getObject(0);
    useLowDetail(true);
    // The object for the old define set is kept, so its number can't be handed out again and a
    // different number really means a different object.
    EXPECT_NE(program->getFragmentShader()->getObject(0), object);
    EXPECT_NE(sourceOf(program->getFragmentShader()->getObject(0)).find("#define LOWDETAIL \n"),
              std::string::npos);
    EXPECT_TRUE(program->isLinked());
    useLowDetail(false);
    // The search includes the trailing space because the file's own "#ifdef LOWDETAIL" line has
    // none. Looking for the bare name would find that line whether or not the define is set.
    EXPECT_EQ(sourceOf(program->getFragmentShader()->getObject(0)).find("LOWDETAIL \n"), std::string::npos);

    zv::EngineConsole::ReloadShadersFunction reload;
    EXPECT_EQ(reload.execute(""), "done.");
    EXPECT_EQ(reload.help(), "Reload all GLSL shaders from disk");
}

// Objects are kept per define set: a stage that never names a changed
// define keeps its object, a warmed set is switched to without a compile,
// and switching back takes the very objects used before.
TEST_F(ShaderProgramTest, WarmedDefineSetsSwitchWithoutCompiling) {
    const std::string vert = write("plain.vert", plainVertex);
    const std::string frag = write("lod.frag", "uniform vec4 tint;\nvoid main() {\n#ifdef LOWDETAIL\n"
                                               "  gl_FragColor = tint * 0.5;\n#else\n  gl_FragColor = tint;\n"
                                               "#endif\n}\n");
    Ref<ShaderProgram> program = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    Ref<zv::ShaderUniform> tint = program->getUniform("tint");
    // Both shaders are held from the start so that the counts below are read from the same objects
    // before and after each switch.
    const Ref<zv::Shader> vertex = program->getVertexShader(), fragment = program->getFragmentShader();
    const std::uint32_t plainFragment = fragment->getObject(0), plainProgram = program->getProgramObject();
    ASSERT_NE(plainFragment, 0u);

    // Builds the objects for the state with LOWDETAIL set while the state without it remains in
    // use.
    zv::warmShaderDefine("LOWDETAIL", true);
    // Built but not switched to; the defines are as they were.
    for (std::uint32_t i = 0; i < zv::getShaderDefines().count; ++i)
        EXPECT_NE(zv::getShaderDefines()[i]->name, "LOWDETAIL");
    EXPECT_EQ(fragment->getObject(0), plainFragment);
    EXPECT_EQ(program->getProgramObject(), plainProgram);
    // The fragment file names LOWDETAIL, so it now has one object for each state. The vertex file
    // doesn't and keeps its single one. The program needs a link per fragment object, which makes
    // two.
    EXPECT_EQ(fragment->keptObjectCount(), 2u);
    EXPECT_EQ(vertex->keptObjectCount(), 1u);
    EXPECT_EQ(program->keptProgramCount(), 2u);

    struct Step {
        bool lowDetail;
        bool plain; // the objects made first
    };
    // Two round trips, since a leak or a needless compile might only show in the counts on the
    // second visit to a state.
    const Step steps[] = {{true, false}, {false, true}, {true, false}, {false, true}};
    const std::uint32_t vertexObject = vertex->getObject(0);
    for (const Step& s : steps) {
        useLowDetail(s.lowDetail);
        // Nothing compiled or linked anew.
        EXPECT_EQ(fragment->keptObjectCount(), 2u) << s.lowDetail;
        EXPECT_EQ(vertex->keptObjectCount(), 1u) << s.lowDetail;
        EXPECT_EQ(program->keptProgramCount(), 2u) << s.lowDetail;
        EXPECT_EQ(vertex->getObject(0), vertexObject);
        // Both sides are booleans: with LOWDETAIL off the first object has to be back, with it on
        // the object must be another one.
        EXPECT_EQ(fragment->getObject(0) == plainFragment, s.plain) << s.lowDetail;
        EXPECT_EQ(program->getProgramObject() == plainProgram, s.plain) << s.lowDetail;
        EXPECT_EQ(sourceOf(fragment->getObject(0)).find("#define LOWDETAIL \n") != std::string::npos, !s.plain);
        EXPECT_TRUE(program->isLinked());
        // The record fetched before the warm-up follows each switch, so callers need not look the
        // uniform up again.
        EXPECT_GE(tint->location, 0);
    }
    // Warming the set in use does nothing.
    zv::warmShaderDefine("LOWDETAIL", false);
    EXPECT_EQ(fragment->keptObjectCount(), 2u);
}

// A program made after the warm-up (a surface's variant first asked for in
// play) is warmed for the same switch on its own, whichever state the
// define is in then, so that the switch still compiles nothing; a level's
// new caches start with nothing warmed.
TEST_F(ShaderProgramTest, ProgramsMadeAfterAWarmUpAreWarmedForTheSameSwitch) {
    const std::string vert = write("plain.vert", plainVertex);
    const std::string frag = write("lod.frag", "uniform vec4 tint;\nvoid main() {\n#ifdef LOWDETAIL\n"
                                               "  gl_FragColor = tint * 0.5;\n#else\n  gl_FragColor = tint;\n"
                                               "#endif\n}\n");
    // The result is dropped on purpose, as the cache keeps the program. It gives the warm-up below
    // something to build.
    zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    zv::warmShaderDefine("LOWDETAIL", true);
    // Looks the object up by the program's own flag word, because the fragment shader is shared
    // and holds a variant for each word asked for.
    const auto lowDetail = [](const Ref<ShaderProgram>& program) {
        return sourceOf(program->getFragmentShader()->getObject(program->getFeatureFlags()))
                   .find("#define LOWDETAIL \n") != std::string::npos;
    };
    struct Step {
        std::uint32_t flags; // a variant not made before
        bool lowDetail;      // the define's state when it is made
    };
    // The first variant is made with the define off and has to be warmed for on; the second is
    // made with it on and has to be warmed for off.
    const Step steps[] = {{0x100, false}, {0x200, true}};
    for (const Step& s : steps) {
        // The define is set before the program is made, so the new program starts out in that
        // state.
        useLowDetail(s.lowDetail);
        Ref<ShaderProgram> late = zv::getShaderProgram(vert.c_str(), frag.c_str(), s.flags);
        // Made for the defines in use only.
        EXPECT_EQ(late->keptProgramCount(), 1u) << s.flags;
        // Adds the opposite state, taking the count from 1 to 2, and leaves the program in the
        // state it was made for.
        zv::warmShaderProgram(*late);
        EXPECT_EQ(late->keptProgramCount(), 2u) << s.flags;
        EXPECT_EQ(lowDetail(late), s.lowDetail) << s.flags;
        // The switch and the switch back link nothing anew.
        for (bool flipped : {true, false}) {
            // Unequal means flipped. For a program made with the define off, the first pass gives
            // false != true and turns it on, and the second gives false != false and turns it off
            // again. For one made with it on, the order is off, then on.
            useLowDetail(s.lowDetail != flipped);
            EXPECT_EQ(late->keptProgramCount(), 2u) << s.flags << (flipped ? " switched" : " back");
            EXPECT_EQ(lowDetail(late), s.lowDetail != flipped) << s.flags;
            EXPECT_TRUE(late->isLinked());
        }
    }
    zv::clearShaderCaches();
    // Emptying the caches also forgot which define was warmed, so warming this program has nothing
    // to add and its count stays at 1.
    Ref<ShaderProgram> next = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0x100);
    zv::warmShaderProgram(*next);
    EXPECT_EQ(next->keptProgramCount(), 1u);
    // The last step above left the define set, and it would otherwise still be there for the tests
    // that follow.
    zv::removeShaderDefine("LOWDETAIL");
}

TEST_F(ShaderProgramTest, SharedIncludesAreReadOnceAndReloadedForAll) {
    const std::string common = write("common.glsl", "vec4 shade() { return vec4(0.25); }\n");
    const std::string vert = write("plain.vert", plainVertex);
    // One file uses quotes and the other angle brackets around the same full path. Both forms have
    // to lead to the same shared text.
    const std::string a =
        write("a.frag", "#include \"" + common + "\"\nvoid main() { gl_FragColor = shade(); }\n");
    const std::string b =
        write("b.frag", "#include <" + common + ">\nvoid main() { gl_FragColor = -shade(); }\n");
    // Capturing starts before the first program is made, or the line for the first read of the
    // include would be missed.
    LogCapture loads(zv::loadLog);
    Ref<ShaderProgram> pa = zv::getShaderProgram(vert.c_str(), a.c_str(), 0);
    Ref<ShaderProgram> pb = zv::getShaderProgram(vert.c_str(), b.c_str(), 0);
    EXPECT_TRUE(pa->isLinked() && pb->isLinked());
    // The first and the last match are at the same place, so the second program did not read the
    // file again.
    EXPECT_EQ(loads.text().find("GLSL: loading shader file \"" + common + "\"...\n"),
              loads.text().rfind("GLSL: loading shader file \"" + common + "\"...\n"));

    write("common.glsl", "vec4 shade() { return vec4(0.75); }\n");
    // Neither a.frag nor b.frag has changed, only the file they include, yet both have to be
    // compiled from the new text.
    zv::reloadShaders();
    EXPECT_NE(sourceOf(pa->getFragmentShader()->getObject(0)).find("vec4(0.75)"), std::string::npos);
    EXPECT_NE(sourceOf(pb->getFragmentShader()->getObject(0)).find("vec4(0.75)"), std::string::npos);
    // A file that no longer opens keeps its text.
    std::filesystem::remove(common);
    zv::reloadShaders();
    // The reload finds no file to open, so it compiles from the text of the previous read, still
    // 0.75, and the program goes on working.
    EXPECT_NE(sourceOf(pa->getFragmentShader()->getObject(0)).find("vec4(0.75)"), std::string::npos);
    EXPECT_TRUE(pa->isLinked());
}

TEST_F(ShaderProgramTest, ABrokenVariantIsReportedAndMendedByAReload) {
    const std::string vert = write("plain.vert", plainVertex);
    // Only the variant with GENERIC0 sees the bad line; word 0 skips it and compiles.
    const std::string broken = "void main() {\n#ifdef GENERIC0\n  this is not glsl;\n#endif\n"
                               "  gl_FragColor = vec4(1.0);\n}\n";
    const std::string frag = write("v.frag", broken);
    // The working variant is made first, so the file already has a shader in the cache when the
    // broken one is asked for. A file whose first variant fails is treated differently, as the
    // test after this one shows.
    Ref<ShaderProgram> good = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    EXPECT_TRUE(good->isLinked());

    LogCapture errors(zv::errorLog);
    Ref<ShaderProgram> bad = zv::getShaderProgram(vert.c_str(), frag.c_str(), zv::shaderGeneric0);
    ASSERT_TRUE(bad.isValid());
    // The stage has no object to attach (a compatibility context then links
    // the vertex stage alone, with fixed-function fragments).
    EXPECT_TRUE(bad->getFragmentShader() == good->getFragmentShader());
    EXPECT_EQ(bad->getFragmentShader()->getObject(zv::shaderGeneric0), 0u);
    const std::string text = errors.text();
    // A search from the end limited to position 0 tests whether the text starts with this line.
    // That holds because the capture began after the good variant had been built.
    EXPECT_EQ(text.rfind("GLSL COMPILER ERROR in file:\n\n", 0), 0u) << text;
    // The numbered listing of what was compiled.
    EXPECT_NE(text.find("\n1: #ifndef __GLSL_CG_DATA_TYPES\n2: #  define half4 vec4\n"), std::string::npos);
    EXPECT_NE(text.find(": #define GENERIC0\n"), std::string::npos);
    EXPECT_NE(text.find(": }\n\nGLSL: \"" + frag + "\" did not compile for features 0x1.\n"),
              std::string::npos)
        << text;
    // The failed program stays in the cache, so asking again returns it and does not make another.
    EXPECT_TRUE(zv::getShaderProgram(vert.c_str(), frag.c_str(), zv::shaderGeneric0) == bad);

    write("v.frag", "void main() { gl_FragColor = vec4(0.5); }\n");
    zv::reloadShaders();
    // The program handed out earlier is mended in place, so code that holds it needs no new
    // lookup.
    EXPECT_TRUE(bad->isLinked());
    EXPECT_NE(bad->getFragmentShader()->getObject(zv::shaderGeneric0), 0u);
}

TEST_F(ShaderProgramTest, AFileBrokenFromTheStartLeavesItsProgramsWithoutThatStage) {
    const std::string vert = write("plain.vert", plainVertex);
    const std::string frag = write("bad.frag", "void main() { nonsense }\n");
    LogCapture errors(zv::errorLog);
    Ref<ShaderProgram> program = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    ASSERT_TRUE(program.isValid());
    // When the first variant of a file fails, the program gets no shader for that stage, not even
    // an empty one.
    EXPECT_TRUE(program->getFragmentShader().isNull());
    EXPECT_NE(errors.text().find("GLSL COMPILER ERROR in file:"), std::string::npos);
    write("bad.frag", "void main() { gl_FragColor = vec4(1.0); }\n");
    zv::reloadShaders();
    // With no shader attached, the program has nothing for the reload to rebuild, so correcting
    // the file doesn't bring the stage back.
    EXPECT_TRUE(program->getFragmentShader().isNull());
    // A new level starts from empty caches.
    zv::clearShaderCaches();
    // The old program is still held by its reference, so the comparison below is between two
    // living objects and not with a reused address.
    Ref<ShaderProgram> fresh = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    EXPECT_FALSE(fresh == program);
    EXPECT_TRUE(fresh->getFragmentShader().isValid());
    EXPECT_TRUE(fresh->isLinked());
}

TEST_F(ShaderProgramTest, AVersionLineGoesInFrontOfThePreamble) {
    const std::string vert = write("plain.vert", plainVertex);
    // Array constructors need GLSL 1.20.
    const std::string frag =
        write("v120.frag", "\n#version 120\nconst float w[2] = float[2](0.25, 0.75);\n"
                           "void main() { gl_FragColor = vec4(w[0], w[1], 0.0, 1.0); }\n");
    // GLSL wants the version line ahead of any other code. Here it is on the file's second line,
    // so joining preamble and file as they stand would put it too late and the driver would
    // complain in this log.
    LogCapture errors(zv::errorLog);
    Ref<ShaderProgram> program = zv::getShaderProgram(vert.c_str(), frag.c_str(), 0);
    EXPECT_TRUE(program->isLinked());
    EXPECT_EQ(errors.text(), "");
    const std::string source = sourceOf(program->getFragmentShader()->getObject(0));
    // The line was moved and now stands first, with the preamble right behind it.
    EXPECT_EQ(source.rfind("#version 120\n#ifndef __GLSL_CG_DATA_TYPES\n", 0), 0u) << source;
}

TEST_F(ShaderProgramTest, GeometryStagesAreLeftOutWithoutTheExtension) {
    // What follows holds only for drivers without the extension; with it the stage would be
    // compiled and attached.
    if (zv::hasGeometryShaders())
        GTEST_SKIP() << "this driver has EXT_geometry_shader4";
    const std::string vert = write("sprite.vert", plainVertex);
    const std::string frag = write("sprite.frag", tintFragment);
    const std::string geo =
        write("sprite.geo", "#extension GL_EXT_geometry_shader4 : enable\nvoid main() {}\n");
    LogCapture errors(zv::errorLog);
    Ref<ShaderProgram> program = zv::getShaderProgramWithGeometry(vert.c_str(), frag.c_str(), geo.c_str(), 0,
                                                                  GL_POINTS, GL_TRIANGLE_STRIP, 4);
    ASSERT_TRUE(program.isValid());
    EXPECT_TRUE(program->getGeometryShader().isNull());
    EXPECT_TRUE(program->isLinked());
    // Leaving the stage out is the normal path on such a driver, so nothing is logged as an error.
    EXPECT_EQ(errors.text(), "");
    // Asked again with another word: the cached, empty geometry shader comes
    // back and the program still links without it.
    Ref<ShaderProgram> other = zv::getShaderProgramWithGeometry(vert.c_str(), frag.c_str(), geo.c_str(),
                                                                0x100, GL_POINTS, GL_TRIANGLE_STRIP, 4);
    EXPECT_TRUE(other->isLinked());
    // The geometry file is part of the key.
    EXPECT_FALSE(zv::getShaderProgram(vert.c_str(), frag.c_str(), 0) == program);
}

// Every shader file we ship compiles and links, each vertex file with the
// fragment file of the same name.
TEST_F(ShaderProgramTest, ShippedShadersCompileAndLink) {
    const std::filesystem::path shaders =
        std::filesystem::path(CINDERVALE_TEST_DATA) / "../../data/base/shaders";
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(shaders))
        for (const auto& entry : std::filesystem::directory_iterator(shaders))
            if (entry.path().extension() == ".vert" || entry.path().extension() == ".frag")
                files.push_back(entry.path());
    // A tree without the shader folder skips the test instead of failing it.
    if (files.empty())
        GTEST_SKIP() << "no shader files in " << shaders;
    // Each word is applied to each file, including files that never test for the matching define.
    const std::uint32_t words[] = {0, zv::shaderVertexSkin, zv::shaderInstanceHW, zv::shaderNoShadows};
    LogCapture errors(zv::errorLog);
    for (const auto& file : files) {
        // A pair is visited twice, once from each of its files. Both visits ask for the same two
        // names and flags, so the second one finds the program in the cache.
        std::filesystem::path partner = file;
        partner.replace_extension(file.extension() == ".vert" ? ".frag" : ".vert");
        const std::string name = file.string(), partnerName = partner.string();
        const bool paired = std::filesystem::exists(partner);
        for (std::uint32_t flags : words) {
            // The vertex file goes first whichever of the two the loop is at. A file without a
            // partner passes null for the other stage and is linked alone.
            Ref<ShaderProgram> program =
                file.extension() == ".vert"
                    ? zv::getShaderProgram(name.c_str(), paired ? partnerName.c_str() : nullptr, flags)
                    : zv::getShaderProgram(paired ? partnerName.c_str() : nullptr, name.c_str(), flags);
            EXPECT_TRUE(program->isLinked()) << name << " 0x" << std::hex << flags;
        }
    }
    // Linking is not proof enough, since a program can link without the stage that failed to
    // compile. The log of all the files is therefore searched as well.
    EXPECT_EQ(errors.text().find("GLSL COMPILER ERROR"), std::string::npos) << errors.text();
}

} // namespace

namespace {

// A game that quits with programs still cached destroys them after its
// window and context are gone; that must not reach GL (the loader would
// abort on the first extension call without a context).
TEST(ShaderExitTest, ProgramsCachedAtExitLeaveGLAlone) {
    // In this style the child starts the test program anew and runs just this test, so it inherits
    // no GL context or cached shaders from the tests before it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The inner block ends before the exit, so the context is gone while the cached program is
    // still there; the cache is destroyed only during exit. Code 3 means there was no context and
    // 4 that the program did not link, so neither can be mistaken for the clean exit with 0. An
    // abort during exit fails the test too.
    EXPECT_EXIT(
        {
            TestFolder folder("shader-exit");
            const std::string vert = folder.write("e.vert", plainVertex);
            const std::string frag = folder.write("e.frag", tintFragment);
            {
                zv::test::GLTestContext context;
                if (!context.ok())
                    std::exit(3);
                if (!zv::getShaderProgram(vert.c_str(), frag.c_str(), 0)->isLinked())
                    std::exit(4);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
