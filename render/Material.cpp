// Materials: the surface settings, the cache of loaded files and the
// material order.

#include "render/Material.h"

#include <map>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/IlluminationEnvironment.h"

namespace zv {

namespace {

// Entries are keyed by the exact path string, so two spellings of one file give two materials. An
// entry keeps its material until clearMaterialCache().
std::map<std::string, Ref<Material>> materialCache;
int sortChannel = 0;

// The cast gives null both for an empty slot and for a model of another class, so callers need
// just one test.
EnvironmentIlluminationModel* environmentOf(const Material& material) {
    return dynamic_cast<EnvironmentIlluminationModel*>(material.getChannel(channelEnvironment));
}

} // namespace

Material::Material() = default;

Material::~Material() = default;

void Material::setChannel(int index, ChannelModel* model) {
    if (index < 0 || index >= channelSlots) {
        delete model;
        return;
    }
    if (model)
        model->owner = this;
    mChannels[static_cast<std::size_t>(index)].reset(model);
}

void Material::clearChannels() {
    for (auto& slot : mChannels)
        slot.reset();
}

int Material::getVertexFormat(int index) const {
    const ChannelModel* model = getChannel(index);
    return model ? model->getVertexFormat() : 1;
}

// Unlike the overload for one channel, which answers 1 for an empty slot, this one answers 0 when
// no slot is filled.
int Material::getVertexFormat() const {
    int format = 0;
    for (const auto& slot : mChannels)
        if (slot)
            format |= slot->getVertexFormat();
    return format;
}

void Material::setAnisotropy(float anisotropy) {
    for (const auto& slot : mChannels)
        if (slot)
            slot->setAnisotropy(anisotropy);
}

bool Material::hasOpaqueChannel() const {
    for (const auto& slot : mChannels)
        if (slot && slot->isOpaque())
            return true;
    return false;
}

// A negative reference means no alpha test; a reference of 0 still counts as tested.
bool Material::isAlphaTested() const {
    const ChannelModel* model = getChannel(channelEnvironment);
    return model && model->alphaReference >= 0.0f;
}

Ref<Texture> Material::getDiffuseMap() const {
    if (const EnvironmentIlluminationModel* model = environmentOf(*this))
        return model->diffuseMap;
    return Ref<Texture>();
}

void Material::setUseRadiosity(bool useRadiosity) {
    EnvironmentIlluminationModel* model = environmentOf(*this);
    // An unchanged setting returns early, so the program is chosen again only on a real change.
    if (!model || model->useRadiosity == useRadiosity)
        return;
    model->useRadiosity = useRadiosity;
    model->buildProgram();
}

bool Material::pickVariation(float colour[4]) {
    ChannelModel* model = getChannel(channelEnvironment);
    return model && model->pickVariation(colour);
}

void Material::setSortChannel(int index) {
    sortChannel = index;
}

int Material::getSortChannel() {
    return sortChannel;
}

// Two empty slots compare as equal (false both ways), which keeps this the strict ordering that
// sorting needs. The blend word outranks the sort key, so chunks that blend alike stay together
// even when their programs differ.
bool Material::comesBefore(const Material& a, const Material& b) {
    const ChannelModel* ma = a.getChannel(sortChannel);
    const ChannelModel* mb = b.getChannel(sortChannel);
    if (!ma || !mb)
        return !ma && mb;
    if (ma->blend != mb->blend)
        return ma->blend < mb->blend;
    return ma->sortKey < mb->sortKey;
}

// Loading -------------------------------------------------------------------------

Ref<Material> loadMaterial(const std::string& path, bool useCache) {
    // Without useCache the path is neither looked up nor stored, so the caller gets a material of
    // its own, and changing it does not touch the cached one.
    if (useCache) {
        auto found = materialCache.find(path);
        if (found != materialCache.end())
            return found->second;
    }
    FileReadStream file(path);
    loadLog.write("Material: loading file ", path, " ...\n");
    if (!file.isOpen()) {
        errorLog.write("Material: cannot load file ", path, "!\n");
        return Ref<Material>();
    }
    std::string text;
    readStringInto(file, text, 0);
    file.close();

    Ref<Material> material(new Material);
    // A failed parse returns before the cache is filled, so the next request for this path reads
    // the file again.
    if (!material->parse(text, path))
        return Ref<Material>();
    if (useCache)
        materialCache.emplace(path, material);
    // The cache entry refers to this same object, so it gets the name too, although it was stored
    // first.
    material->setName(path);
    return material;
}

void clearMaterialCache() {
    materialCache.clear();
}

bool isMaterialCached(const std::string& path) {
    return materialCache.count(path) != 0;
}

} // namespace zv
