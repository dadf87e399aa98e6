// Reading a .mat body: the top-level words, the model blocks and the sort
// keys of the models read.

#include "render/Material.h"

#include <sstream>

#include "core/LogChannel.h"
#include "core/TextTokens.h"
#include "render/GlowModel.h"
#include "render/IlluminationEnvironment.h"
#include "render/IlluminationLayered.h"
#include "render/IlluminationSpecial.h"
#include "render/ReflectionModel.h"
#include "render/RefractionModel.h"

namespace zv {

namespace {

// A name's index is its PhysicalMaterial value ("Wood" at 3 is madeOfWood), so this list and the
// enum must keep the same order.
constexpr const char* physicalMaterialNames[] = {
    "None",  "Dirt",  "Metal",  "Wood", "Flesh",  "Water", "Concrete",
    "Glass", "Cloth", "Silent", "Win",  "Future", "Head",
};

// The model classes made from files, by channel in the order the creators
// are tried.
struct ModelCreator {
    const char* name;
    int channel;
    // Returns a new model that the caller must own; parse() hands it to setChannel() at once.
    ChannelModel* (*create)();
};

// Gives each model class a plain function of one signature, so that the table can hold them all.
template <class T> ChannelModel* make() {
    return new T;
}

// Several names share a channel, and a channel holds one model: a PhongSkinLight block after a
// PhongLight block replaces it. A new model class needs a row here to be readable from a file.
constexpr ModelCreator modelCreators[] = {
    {"PhongLight", channelDirect, &make<PhongIlluminationModel>},
    {"PhongSkinLight", channelDirect, &make<PhongSkinIlluminationModel>},
    {"PhongEnvironment", channelEnvironment, &make<PhongEnvironmentIlluminationModel>},
    {"PhongSimpleEnvironment", channelEnvironment, &make<PhongSimpleEnvironmentIlluminationModel>},
    {"SkinEnvironment", channelEnvironment, &make<SkinEnvironmentIlluminationModel>},
    {"SkinSimpleEnvironment", channelEnvironment, &make<SkinSimpleEnvironmentIlluminationModel>},
    {"BaboonAssEnvironment", channelEnvironment, &make<BaboonAssEnv>},
    {"PhongSimpleLight", channelDirect, &make<PhongSimpleIlluminationModel>},
    {"PhongLayeredLight", channelDirect, &make<PhongLayeredIlluminationModel>},
    {"PhongLayeredEnvironment", channelEnvironment, &make<PhongLayeredEnvironmentIlluminationModel>},
    {"AnisotropicEnvironment", channelEnvironment, &make<AnisotropicEnvironmentIlluminationModel>},
    {"FlatEnvironment", channelEnvironment, &make<FlatEnvironmentIlluminationModel>},
    {"VideoEnvironment", channelEnvironment, &make<VideoEnvironmentIlluminationModel>},
    {"SpriteEnvironment", channelEnvironment, &make<SpriteEnvironmentIlluminationModel>},
    {"SparkEnvironment", channelEnvironment, &make<SparkEnvironmentIlluminationModel>},
    {"Reflection", channelReflection, &make<ReflectionModel>},
    {"SimpleReflection", channelReflection, &make<SimpleReflectionModel>},
    {"RedDotReflection", channelReflection, &make<RedDotReflectionModel>},
    {"Refraction", channelRefraction, &make<RefractionModel>},
    {"PortalRefraction", channelRefraction, &make<PortalRefractionModel>},
    {"ComplexRefraction", channelRefraction, &make<ComplexRefractionModel>},
    {"Glow", channelGlow, &make<GlowModel>},
    {"SimpleGlow", channelGlow, &make<SimpleGlowModel>},
};

// Runs on across all files, so it records load order for the whole program and not within one
// material.
std::uint64_t blockCounter = 0;

// The words of a model block up to its "}"; false when the text ends first.
bool readBlock(ChannelModel& model, std::istream& in, bool buildProgram) {
    std::string word;
    for (;;) {
        // A value that was not a number failed the stream without taking
        // the word; it is then read (and reported) as the next word.
        if (in.fail() && !in.eof())
            in.clear();
        word.clear();
        if (!readToken(in, word)) {
            errorLog.write("Material: found end of file before \"", model.getName(),
                           "\" block ended with a '}'\n");
            // An unclosed block still gets a program for the keys read so far, but no sort key,
            // and the counter does not advance.
            if (buildProgram)
                model.buildProgram();
            return false;
        }
        if (word == "}")
            break;
        // The model sees each word first, so its own keys win. The "{" that follows the model name
        // arrives here as well and is dropped without a warning.
        if (model.parseKey(word, in) || word == "{" || word.empty())
            continue;
        warningLog.write("Material: unhandled token \"", word, "\" found in \"", model.getName(),
                         "\" block\n");
    }
    // Built once all keys are in, and before the sort key, which takes its variant from the
    // program chosen here.
    if (buildProgram)
        model.buildProgram();
    const std::uint64_t variant = model.program.isValid() ? model.program->getFeatureFlags() : 0;
    // The type sits from bit 48 up, the variant from bit 16 and the load order in the low 16 bits,
    // so sorting groups by type, then program, then order. Type 2, variant 5 and counter 7 give
    // 0x0002000000050007. A counter of 65536 puts 0 in the low bits again.
    model.sortKey = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(model.getTypeID())) << 48) |
                    (variant << 16) | (blockCounter & 0xFFFF);
    ++blockCounter;
    return true;
}

} // namespace

std::int32_t physicalMaterialFromName(const std::string& name) {
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(physicalMaterialNames)); ++i)
        if (name == physicalMaterialNames[i])
            return i;
    return madeOfSilent;
}

std::uint64_t getMaterialBlockCounter() {
    return blockCounter;
}

void setMaterialBlockCounter(std::uint64_t counter) {
    blockCounter = counter;
}

bool Material::parse(const std::string& text, const std::string& path, bool buildPrograms) {
    clearChannels();
    mCastsShadows = true;
    mCull = true;
    mFlags = 0;

    // The text ends at its first zero byte.
    std::istringstream in(text.substr(0, text.find('\0')));
    std::string word;
    for (;;) {
        // A failure before the end of the text is cleared so that reading goes on. At the end the
        // flags stay set, which lets the loop finish.
        if (in.fail() && !in.eof())
            in.clear();
        word.clear();
        if (!readToken(in, word))
            break;
        // Skipping these makes a "Layer { ... }" wrapper transparent: the blocks inside are read
        // as if they stood at the top level.
        if (word == "{" || word == "}" || word == "Layer")
            continue;
        const ModelCreator* creator = nullptr;
        for (const ModelCreator& entry : modelCreators)
            if (word == entry.name) {
                creator = &entry;
                break;
            }
        if (creator) {
            ChannelModel* model = creator->create();
            // The slot takes the model before its block is read, so the model has its owner while
            // it parses and builds, and an early return leaks nothing. The channels in the table
            // are valid slots, so setChannel() does not delete the model here.
            setChannel(creator->channel, model);
            if (!readBlock(*model, in, buildPrograms))
                return false;
        } else if (word == "MadeOf") {
            std::string name;
            readToken(in, name);
            mMadeOf = physicalMaterialFromName(name);
        } else if (word == "HardwareInstance") {
            // Feature words take effect in text order. A block builds its program at its "}", so a
            // flag word further down comes too late for that block and reaches only models built
            // after it.
            mFlags |= shaderInstanceHW;
        } else if (word == "VertexSkin") {
            mFlags |= shaderVertexSkin;
        } else if (word == "VertexSkinSimple") {
            mFlags |= shaderVertexSkin | shaderVertexSkinSimple;
        } else if (word == "NoShadows" || word == "NoShadowVolumes") {
            mCastsShadows = false;
        } else if (word == "ObjectSpaceNormalMaps" || word == "ObjectSpaceNormalMap") {
            mFlags |= shaderObjectNormal;
        } else if (word == "NoCull") {
            mCull = false;
        } else if (word == "NoSediment") {
            mNoSediment = true;
        } else {
            warningLog.write("Material: unknown expression \"", word, "\" in ", path, "\n");
        }
    }

    // Done after the whole text is read, so a direct-light block wins wherever it stands, even
    // below the environment block. The derived model is also built with the final feature flags.
    auto* environment = dynamic_cast<EnvironmentIlluminationModel*>(getChannel(channelEnvironment));
    if (environment && !getChannel(channelDirect))
        setChannel(channelDirect, environment->createDirectModel(buildPrograms));
    return true;
}

} // namespace zv
