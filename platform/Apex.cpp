/*
 * Holds the core that the destructible and emitter modules build on: a byte stream, the
 * chunked-mesh reader and writer, the cache of named resources, the scene step and the SDK's
 * ownership of scenes and modules. A frame calls simulate, which starts the physics step and notes
 * its length, and then fetchResults, which collects the poses and runs the registered steppables
 * over that same length. Teardown depends on order: named resources go back first, then scenes,
 * then modules, because each may still need what follows it.
 */
#include "platform/Apex.h"

#include <algorithm>
#include <cstring>

#include "platform/ApexDestructible.h"
#include "platform/ApexEmitter.h"

namespace {

// The single SDK of the process: set by NxCreateApexSDK, cleared by NxApexSDK::release.
NxApexSDK* theSdk = nullptr;

// Ceilings the reader applies to counts before it sizes anything from them, so a corrupt count
// cannot ask for a huge allocation. 1024 points also keep every valid index well inside 16 bits.
constexpr std::uint32_t maxChunks = 4096;
constexpr std::uint32_t maxChunkPoints = 1024;
constexpr std::uint32_t maxChunkTriangles = 4096;
constexpr std::uint32_t maxNameLength = 256;

} // namespace

// ---- Memory stream ----

void NxMemoryStream::readBuffer(void* buffer, std::uint32_t size) const {
    // mOffset never passes the end, so the subtraction cannot wrap, whereas adding size to the
    // offset might. With 10 bytes and the offset at 8, a read of 4 fails as 4 > 2: the caller gets
    // four zeros, the offset moves to 10, and mGood stays false, so later reads give zeros as
    // well. Callers can therefore read several values and test isGood once.
    if (!mGood || size > mBytes.size() - mOffset) {
        mGood = false;
        std::memset(buffer, 0, size);
        mOffset = mBytes.size();
        return;
    }
    std::memcpy(buffer, mBytes.data() + mOffset, size);
    mOffset += size;
}

std::uint8_t NxMemoryStream::readByte() const {
    std::uint8_t value = 0;
    readBuffer(&value, 1);
    return value;
}

std::uint16_t NxMemoryStream::readWord() const {
    std::uint8_t b[2];
    readBuffer(b, 2);
    // Assembled byte by byte, so the result does not depend on the machine's byte order: 0x34,
    // 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t NxMemoryStream::readDword() const {
    std::uint8_t b[4];
    readBuffer(b, 4);
    // The top byte is widened to unsigned before its shift; as a plain int, a value of 0x80 or
    // more would run into the sign bit.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

float NxMemoryStream::readFloat() const {
    std::uint32_t bits = readDword();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

double NxMemoryStream::readDouble() const {
    // The low half is read in a statement of its own because the order of two reads within one
    // expression is not fixed.
    std::uint64_t low = readDword();
    std::uint64_t bits = low | static_cast<std::uint64_t>(readDword()) << 32;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

NxStream& NxMemoryStream::storeBuffer(const void* buffer, std::uint32_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // Appends at the end and leaves the read offset alone, so bytes stored later become readable
    // after those already there.
    mBytes.insert(mBytes.end(), bytes, bytes + size);
    return *this;
}

NxStream& NxMemoryStream::storeByte(std::uint8_t value) {
    return storeBuffer(&value, 1);
}

NxStream& NxMemoryStream::storeWord(std::uint16_t value) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return storeBuffer(b, 2);
}

NxStream& NxMemoryStream::storeDword(std::uint32_t value) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return storeBuffer(b, 4);
}

NxStream& NxMemoryStream::storeFloat(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return storeDword(bits);
}

NxStream& NxMemoryStream::storeDouble(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    // Low half first, to match readDouble.
    storeDword(static_cast<std::uint32_t>(bits));
    return storeDword(static_cast<std::uint32_t>(bits >> 32));
}

// ---- Chunked meshes ----

bool NxReadChunkedMesh(const NxStream& stream, const char magic[4], NxChunkedMeshData& out, std::string& fault) {
    // Cleared first, then filled as the stream is read, so after a false return it may hold part
    // of an asset and must not be used. On success fault is left as it was.
    out = NxChunkedMeshData();
    char head[4] = {};
    stream.readBuffer(head, 4);
    if (!stream.isGood() || std::memcmp(head, magic, 4) != 0) {
        fault = "not an asset of this kind (wrong magic)";
        return false;
    }
    std::uint32_t version = stream.readDword();
    if (!stream.isGood() || version != 1) {
        fault = "unknown version";
        return false;
    }
    out.damageLimit = stream.readFloat();
    std::uint32_t nameLength = stream.readDword();
    // A short stream yields zeros, which could pass as a valid length, so isGood is tested along
    // with the range.
    if (!stream.isGood() || nameLength > maxNameLength) {
        fault = "bad material name length";
        return false;
    }
    out.materialName.resize(nameLength);
    if (nameLength)
        stream.readBuffer(out.materialName.data(), nameLength);
    std::uint32_t chunkCount = stream.readDword();
    if (!stream.isGood() || chunkCount == 0 || chunkCount > maxChunks) {
        fault = "bad chunk count";
        return false;
    }
    out.chunks.resize(chunkCount);
    // Each chunk is checked in full before the next is read. A chunk of 4 points and 4 triangles
    // takes 4 + 48 + 4 + 24 = 80 bytes.
    for (NxChunkMesh& chunk : out.chunks) {
        std::uint32_t points = stream.readDword();
        // Four points are the fewest that can enclose a volume.
        if (!stream.isGood() || points < 4 || points > maxChunkPoints) {
            fault = "bad chunk point count";
            return false;
        }
        chunk.points.resize(points * 3);
        for (float& value : chunk.points)
            value = stream.readFloat();
        std::uint32_t triangles = stream.readDword();
        if (!stream.isGood() || triangles == 0 || triangles > maxChunkTriangles) {
            fault = "bad chunk triangle count";
            return false;
        }
        chunk.triangles.resize(triangles * 3);
        for (std::uint16_t& index : chunk.triangles)
            index = stream.readWord();
        // One test covers all the floats and indices above, since a failed read leaves the stream
        // marked as bad.
        if (!stream.isGood()) {
            fault = "file ends inside a chunk";
            return false;
        }
        for (std::uint16_t index : chunk.triangles)
            if (index >= points) {
                fault = "triangle index beyond the chunk's points";
                return false;
            }
        // NaN is the one value unequal to itself, so the first test catches it; the other two also
        // turn away the infinities.
        for (float value : chunk.points)
            if (!(value == value) || value > 1e6f || value < -1e6f) {
                fault = "chunk point out of range";
                return false;
            }
    }
    // Written as a negated comparison so that NaN is refused along with negative limits.
    if (!(out.damageLimit >= 0.0f)) {
        fault = "bad damage limit";
        return false;
    }
    return true;
}

// Mirrors the reader field by field, so a change to either must be made in both. The reader's
// limits are not applied here: the caller must keep to them for the result to load again. An empty
// material name and one chunk of 4 points and 4 triangles make 20 + 80 = 100 bytes. The previous
// contents of out are replaced.
void NxWriteChunkedMesh(const char magic[4], const NxChunkedMeshData& data, std::vector<std::uint8_t>& out) {
    NxMemoryStream stream;
    stream.storeBuffer(magic, 4);
    stream.storeDword(1);
    stream.storeFloat(data.damageLimit);
    stream.storeDword(static_cast<std::uint32_t>(data.materialName.size()));
    stream.storeBuffer(data.materialName.data(), static_cast<std::uint32_t>(data.materialName.size()));
    stream.storeDword(static_cast<std::uint32_t>(data.chunks.size()));
    for (const NxChunkMesh& chunk : data.chunks) {
        stream.storeDword(static_cast<std::uint32_t>(chunk.points.size() / 3));
        for (float value : chunk.points)
            stream.storeFloat(value);
        stream.storeDword(static_cast<std::uint32_t>(chunk.triangles.size() / 3));
        for (std::uint16_t index : chunk.triangles)
            stream.storeWord(index);
    }
    out = stream.bytes();
}

// ---- Named resources ----

void* NxResourceProvider::getResource(const char* nameSpace, const char* name) {
    if (!nameSpace || !name)
        return nullptr;
    for (const Entry& entry : mEntries)
        if (entry.nameSpace == nameSpace && entry.name == name)
            return entry.resource;
    // The entry is added only after the callback returns. A resource requested from inside the
    // callback is thus listed before the one that needed it, which is the order releaseAll relies
    // on.
    void* resource = mCallback ? mCallback->requestResource(nameSpace, name) : nullptr;
    if (resource)
        mEntries.push_back({nameSpace, name, resource});
    return resource;
}

void NxResourceProvider::releaseResource(const char* nameSpace, const char* name) {
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
        if (it->nameSpace == nameSpace && it->name == name) {
            // Copied and erased before the callback runs, so a callback that comes back to the
            // provider finds the entry gone and cannot disturb this iterator.
            Entry entry = *it;
            mEntries.erase(it);
            if (mCallback)
                mCallback->releaseResource(entry.nameSpace.c_str(), entry.name.c_str(), entry.resource);
            return;
        }
}

void NxResourceProvider::addPending(const char* nameSpace, const char* name) {
    if (nameSpace && name)
        mPending.push_back({nameSpace, name, nullptr});
}

std::uint32_t NxResourceProvider::forceLoadAssets() {
    if (!mPending.empty()) {
        // Taken off the list before loading, so a name the callback cannot supply is not tried
        // again. With three names pending, successive calls return 2, 1 and 0, which lets a caller
        // spread the loading out or show progress.
        Entry entry = mPending.front();
        mPending.erase(mPending.begin());
        getResource(entry.nameSpace.c_str(), entry.name.c_str());
    }
    return static_cast<std::uint32_t>(mPending.size());
}

void NxResourceProvider::releaseAll() {
    // Later resources may depend on earlier ones: last in, first out.
    while (!mEntries.empty()) {
        // Popped before the callback, and the list is tested afresh each round, so entries added
        // during a release are handed back too.
        Entry entry = mEntries.back();
        mEntries.pop_back();
        if (mCallback)
            mCallback->releaseResource(entry.nameSpace.c_str(), entry.name.c_str(), entry.resource);
    }
    mPending.clear();
}

// ---- Scene ----

void NxApexScene::simulate(float dt) {
    if (mScene)
        mScene->simulate(dt);
    // Only noted here: the steppables run in fetchResults, once the physics poses are in.
    mPendingStep = dt;
}

bool NxApexScene::fetchResults(bool block, std::uint32_t* errorState) {
    std::uint32_t error = 0;
    bool done = mScene ? mScene->fetchResults(NX_RIGID_BODY_FINISHED, block, &error) : true;
    if (errorState)
        *errorState = error;
    // The layer's own simulation runs on the fetched poses; a copy, since a
    // step may add or remove steppables.
    std::vector<Steppable*> steppables = mSteppables;
    // A steppable removed by an earlier one's step may already be deleted, so each is looked up in
    // the live list before it is called. One added during this loop is not stepped until the next
    // fetch, but does get afterFetch below.
    for (Steppable* steppable : steppables)
        if (std::find(mSteppables.begin(), mSteppables.end(), steppable) != mSteppables.end())
            steppable->step(mPendingStep);
    for (Steppable* steppable : mSteppables)
        steppable->afterFetch();
    // A further fetch without a simulate then steps by zero time.
    mPendingStep = 0.0f;
    return done;
}

void NxApexScene::addSteppable(Steppable* steppable) {
    // Duplicates are refused, as a second entry would step the same object twice per fetch.
    if (steppable && std::find(mSteppables.begin(), mSteppables.end(), steppable) == mSteppables.end())
        mSteppables.push_back(steppable);
}

void NxApexScene::removeSteppable(Steppable* steppable) {
    std::erase(mSteppables, steppable);
}

// ---- SDK ----

NxApexSDK* NxCreateApexSDK(const NxApexSDKDesc& desc, std::uint32_t* errorCode, std::uint32_t) {
    if (!desc.physXSDK || desc.physXSDKVersion != NX_PHYSICS_SDK_VERSION) {
        if (errorCode)
            *errorCode = 1;
        return nullptr;
    }
    // A repeated call gives the existing SDK and ignores the new description.
    if (theSdk)
        return theSdk;
    theSdk = new NxApexSDK;
    // The description is copied, but the services it points to are not: they must outlive the SDK.
    theSdk->mDesc = desc;
    theSdk->mProvider.mCallback = desc.resourceCallback;
    if (errorCode)
        *errorCode = 0;
    return theSdk;
}

NxApexSDK* NxGetApexSDK() {
    return theSdk;
}

NxApexSDK::~NxApexSDK() = default;

void NxApexSDK::report(NxErrorCode code, const std::string& message) const {
    // The file and line reported are those of this call, so the message itself has to identify the
    // asset.
    if (mDesc.outputStream)
        mDesc.outputStream->reportError(code, message.c_str(), __FILE__, __LINE__);
}

NxApexScene* NxApexSDK::createScene(const NxApexSceneDesc& desc) {
    if (!desc.scene)
        return nullptr;
    auto* scene = new NxApexScene;
    scene->mSdk = this;
    scene->mScene = desc.scene;
    mScenes.push_back(scene);
    return scene;
}

void NxApexSDK::releaseScene(NxApexScene* scene) {
    if (!scene)
        return;
    std::erase(mScenes, scene);
    // Iterates over a copy because a steppable may remove itself from the scene while detaching.
    // The scene is deleted only after all of them have been told.
    std::vector<NxApexScene::Steppable*> steppables = scene->mSteppables;
    for (NxApexScene::Steppable* steppable : steppables)
        steppable->detachScene();
    delete scene;
}

NxModule* NxApexSDK::findModule(const char* name) const {
    for (NxModule* module : mModules)
        if (name && std::strcmp(module->getName(), name) == 0)
            return module;
    return nullptr;
}

NxModule* NxApexSDK::createModule(const char* name) {
    if (!name)
        return nullptr;
    if (NxModule* existing = findModule(name))
        return existing;
    NxModule* module = nullptr;
    if (std::strcmp(name, "Destructible") == 0)
        module = new NxModuleDestructible;
    else if (std::strcmp(name, "Emitter") == 0)
        module = new NxModuleEmitter;
    if (!module)
        return nullptr;
    // Set after construction, so a module's constructor cannot use getSdk.
    module->mSdk = this;
    mModules.push_back(module);
    return module;
}

void NxApexSDK::releaseModule(NxModule* module) {
    if (!module)
        return;
    // Named resources may be the module's assets: they are handed back
    // first, while the module can still release them.
    mProvider.releaseAll();
    // The provider has been emptied of every module's resources, not just this one's; later
    // requests go to the callback again.
    std::erase(mModules, module);
    delete module;
}

namespace {

// A render mesh: one chunk, kept for whoever asked for it by name.
class RenderMeshAsset : public NxApexAsset {
public:
    // Keeps a reference to the SDK, which release goes through, so the asset must be released
    // before the SDK is.
    RenderMeshAsset(NxApexSDK& sdk, const char* name, NxChunkedMeshData data) : mSdk(sdk), mData(std::move(data)) {
        mName = name ? name : "";
    }
    void release() override { mSdk.releaseAsset(*this); }
    NxApexSDK& mSdk;
    NxChunkedMeshData mData;
};

} // namespace

NxApexAsset* NxApexSDK::createAsset(NxStream& stream, const char* name) {
    NxChunkedMeshData data;
    std::string fault;
    // When the stream reads well but holds several chunks, fault is still empty and the report
    // says "not one chunk" instead.
    if (!NxReadChunkedMesh(stream, "ZVRM", data, fault) || data.chunks.size() != 1) {
        report(NXE_INVALID_PARAMETER,
               std::string("render mesh '") + (name ? name : "") + "': " + (fault.empty() ? "not one chunk" : fault));
        return nullptr;
    }
    // The SDK keeps no list of these assets: whoever receives one must release it.
    return new RenderMeshAsset(*this, name, std::move(data));
}

void NxApexSDK::releaseAsset(NxApexAsset& asset) {
    delete &asset;
}

void NxApexSDK::release() {
    mProvider.releaseAll();
    // releaseScene and releaseModule take their object off the list, which is what ends these
    // loops.
    while (!mScenes.empty())
        releaseScene(mScenes.back());
    while (!mModules.empty())
        releaseModule(mModules.back());
    if (theSdk == this)
        theSdk = nullptr;
    delete this;
}
