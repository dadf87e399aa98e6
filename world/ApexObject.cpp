/*
 * Wraps one asset of the destruction layer as a level object, with the kind taken from the asset
 * name's ending. Both factories load the asset, build its description, set the handle and create
 * the actor; addToLevel then fills the user data that leads from the actor back to the object.
 * Each frame update refreshes the bounding sphere, updateVisible updates the render resources of
 * the parts in view and addToVisibleSet dispatches them. The actor's raw pointers are usable only
 * within one generation of the layer, which releaseActor checks before it releases anything.
 */
#include "world/ApexObject.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "character/DamageInfo.h"
#include "character/Player.h"
#include "core/Archiver.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/PerfHUD.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "physics/ApexIntegration.h"
#include "platform/ApexEmitter.h"
#include "render/ConvexHull.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "scene/VisibleSet.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"
#include "world/World.h"

namespace zv {

ApexObjectSettings apexObjectSettings;

namespace {

// Stands for "no known extent" when apex.vis is off; drawDebug tests for it.
constexpr float infiniteRadius = std::numeric_limits<float>::infinity();
// More mask names than this in one record is damage.
constexpr std::uint32_t maxKindState = 1u << 16;

void bindAllowVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    ApexObjectSettings& s = apexObjectSettings;
    bindConsoleVariable("apex.allow.destructible", &s.allowDestructible);
    bindConsoleVariable("apex.allow.wind", &s.allowWind);
    bindConsoleVariable("apex.allow.groundemitter", &s.allowGroundEmitter);
    bindConsoleVariable("apex.allow.impactemitter", &s.allowImpactEmitter);
    bindConsoleVariable("apex.allow.simpleemitter", &s.allowSimpleEmitter);
}

void bindOtherVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    bindConsoleVariable("apex.dynamic", &apexObjectSettings.dynamic);
    bindConsoleVariable("apex.vis", &apexObjectSettings.vis);
}

// One row per kind. The allow member points into ApexObjectSettings, so loadAsset sees the
// setting's current value. Endings must be three lower-case characters, because kindOfName
// compares exactly that.
struct KindRow {
    int kind;
    const char* ending;
    const char* assetType;
    bool ApexObjectSettings::*allow;
    const char* failure;
};

const KindRow kindRows[] = {
    {ApexObject::kindDestructible, "pda", "DestructibleAsset", &ApexObjectSettings::allowDestructible,
     "apex destructible asset creation failed!\n"},
    {ApexObject::kindWind, "awa", "WindAsset", &ApexObjectSettings::allowWind, "apex wind asset creation failed!\n"},
    {ApexObject::kindGroundEmitter, "gea", "GroundEmitterAsset", &ApexObjectSettings::allowGroundEmitter,
     "apex ground emitter asset creation failed!\n"},
    {ApexObject::kindImpactEmitter, "iea", "ImpactEmitterAsset", &ApexObjectSettings::allowImpactEmitter,
     "apex impact emitter asset creation failed!\n"},
    {ApexObject::kindSimpleEmitter, "aea", "ApexEmitterAsset", &ApexObjectSettings::allowSimpleEmitter,
     "apex simple emitter asset creation failed!\n"},
};

const KindRow* rowOf(int kind) {
    for (const KindRow& row : kindRows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

NxMat34 poseOf(const Matrix4& m) {
    NxMat34 pose;
    // The level matrix is stored by columns: row 0, column 2 comes from element 8.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose.M.m[r][c] = m.M[4 * c + r];
    pose.t = NxVec3(m.M[12], m.M[13], m.M[14]);
    return pose;
}

// Returns false so that init can log and fail in one statement.
bool apexFault(FileReadStream& in, const char* what) {
    errorLog.write("Apex: ", in.name(), ": file ends inside ", what, "\n");
    return false;
}

// Reads past count bytes; false when the stream does not hold them.
bool skipBytes(FileReadStream& in, std::uint32_t count) {
    const int at = in.tell();
    const int size = in.size();
    // Compares with what is left instead of adding to the position, so a huge count cannot
    // overflow: at 40 of 100 bytes, 60 passes and 61 fails.
    if (at < 0 || count > static_cast<std::uint32_t>(size - at))
        return false;
    in.skip(static_cast<int>(count));
    return true;
}

// Keeps the asset's markers in step: a package recorded with the layer holds
// the asset files before this marker.
void passObjectMarker() {
    recordArchiveMarker("APEX_OBJECT");
    skipToArchiveMarker("APEX_OBJECT");
}

bool sphereOf(const NxApexRenderable& renderable, Vector4& centre, float& radius) {
    const NxBounds3 b = renderable.getBounds();
    // A minimum above the maximum marks empty bounds, which have no sphere.
    if (b.min.x > b.max.x)
        return false;
    centre = Vector4((b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f, 1.0f);
    const float dx = b.max.x - b.min.x, dy = b.max.y - b.min.y, dz = b.max.z - b.min.z;
    // Half the box's diagonal: a box of 6 by 2 by 3 has diagonal 7 and radius 3.5.
    radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    return true;
}

} // namespace

bool isApexInUse() {
    return apexLevel != 0 && apexSdk() != nullptr;
}

// The user data and the ground set are handed to the layer as raw pointers, so they are made once
// here and must outlive the actor.
ApexObject::ApexObject() : mActorData(new ActorUserData), mGroundSet(new ApexGroundMaterialSet) {
    makeUniqueName();
}

// Runs before the members are destroyed, so a live actor is released while the user data and
// ground set it was given still exist.
ApexObject::~ApexObject() {
    releaseActor();
}

// Looks at the last three characters without regard to case, and does not ask for a dot:
// "wall.PDA" is a destructible. Shorter names and unknown endings give kindNone.
int ApexObject::kindOfName(const std::string& name) {
    if (name.size() < 3)
        return kindNone;
    std::string ending = name.substr(name.size() - 3);
    // tolower is undefined for negative values, hence the cast to unsigned char.
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const KindRow& row : kindRows)
        if (ending == row.ending)
            return row.kind;
    return kindNone;
}

Ref<ApexObject> ApexObject::createFromLevel(FileReadStream& in) {
    if (!isApexInUse()) {
        // The record is still stepped over, so the next one is read from the right place.
        if (!skipRecord(in))
            markLevelRecordUnreadable();
        // The marker is passed on every way out, with or without the layer and after a failed
        // load, so reading and recording stay in step.
        passObjectMarker();
        return {};
    }
    Ref<ApexObject> object(new ApexObject);
    Ref<ApexObject> made;
    // A false result has two meanings. If the record was read to its end, just the asset is
    // missing and the stream stands at the next record; otherwise the position is unknown and the
    // record is marked unreadable.
    if (object->init(in)) {
        // The handle has to be set before addToLevel, which takes the weak reference for the user
        // data from it.
        object->setHandle(object);
        object->createActor();
        made = object;
    } else if (!object->recordRead()) {
        markLevelRecordUnreadable();
    }
    passObjectMarker();
    return made;
}

Ref<ApexObject> ApexObject::create(const std::string& assetName, const Matrix4& transform) {
    if (!isApexInUse()) {
        passObjectMarker();
        return {};
    }
    Ref<ApexObject> object(new ApexObject);
    Ref<ApexObject> made;
    if (object->loadAsset(assetName, transform)) {
        object->setHandle(object);
        object->createActor();
        made = object;
    }
    passObjectMarker();
    return made;
}

// Must follow the same layout as init: the head, 64 bytes of matrix (16 floats of 4 bytes), the
// asset name, from version 101 a sized block of state and from version 102 a counted list of mask
// names. A field added to one has to be added to the other.
bool ApexObject::skipRecord(FileReadStream& in) {
    if (!Object::skipLevelHeader(in) || !skipBytes(in, 64) || !skipString(in))
        return false;
    if (in.getVersion() >= 101) {
        std::uint32_t size = 0;
        if (!readValue(in, size) || !skipBytes(in, size))
            return false;
    }
    if (in.getVersion() >= 102) {
        std::uint8_t count = 0;
        if (!readValue(in, count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!skipString(in))
                return false;
    }
    return true;
}

// Kind, name and transform are stored before anything can fail. An unknown ending or a kind
// switched off fails without an error line; a missing layer or asset writes the row's message.
bool ApexObject::loadAsset(const std::string& name, const Matrix4& transform) {
    mKind = kindOfName(name);
    mAssetName = name;
    setTransform(transform);
    bindAllowVariables();
    debugLog.write("creating apex asset of type ", mKind, ": ", name, "\n");
    const KindRow* row = rowOf(mKind);
    if (!row || !(apexObjectSettings.*(row->allow)))
        return false;
    NxApexSDK* sdk = apexSdk();
    void* asset = sdk ? sdk->getNamedResourceProvider()->getResource(row->assetType, name.c_str()) : nullptr;
    if (!asset) {
        errorLog.write(row->failure);
        return false;
    }
    mAsset = asset;
    buildDescription();
    return true;
}

void ApexObject::buildDescription() {
    mDestructibleDesc.reset();
    bindOtherVariables();
    if (mKind == kindDestructible) {
        auto* asset = static_cast<NxDestructibleAsset*>(mAsset);
        auto desc = std::make_unique<NxDestructibleActorDesc>();
        // A default from the console setting; init may replace it with the record's flag before
        // createActor copies it into the description.
        mDynamic = apexObjectSettings.dynamic;
        desc->scale = NxVec3(1.0f, 1.0f, 1.0f);
        NxDestructibleParameters& p = desc->destructibleParameters;
        // Starts from the asset's own values, so this assignment must come before the fixed ones
        // below or it would overwrite them.
        p = asset->getDefaultDestructibleParameters();
        p.damageCap = 50.0f;
        p.forceToDamage = 0.0f;
        p.maxChunkSpeed = 50.0f;
        p.momentumToImpulse = 0.01f;
        p.massScale = 1.0f;
        p.debrisMaxSeparation = 50.0f;
        // Added with "or", so flags the asset brings along are kept.
        p.flags |= 0x01u | 0x20u;
        for (NxDestructibleDepthParameters& depth : p.depthParameters)
            depth.flags |= 0x01u;
        desc->shapeDescTemplate.group = 1;
        desc->actorDescTemplate.density = 36.0f;
        // The pointer is stored now, but the data behind it is filled in addToLevel.
        desc->actorDescTemplate.userData = mActorData.get();
        desc->bodyDescTemplate = NxBodyDesc();
        mDestructibleDesc = std::move(desc);
    } else if (mKind == kindWind) {
        mWind[0] = 20.0f, mWind[1] = 10.0f, mWind[2] = 20.0f;
    }
}

void ApexObject::releaseActor() {
    // These pointers were obtained from the actor, so they go before it does.
    mRenderables.clear();
    // After the layer shut down its modules took the actors with them.
    const bool live = mGeneration != 0 && mGeneration == apexGeneration();
    if (mActor && live)
        mActor->release();
    mActor = nullptr;
    if (mSecondActor && live)
        mSecondActor->release();
    mSecondActor = nullptr;
}

// May be called again: the old actor is released first. On failure mActor stays null, which the
// methods that use it test for.
void ApexObject::createActor() {
    debugLog.write("creating apex actor of asset ", mAssetName, "\n");
    releaseActor();
    NxApexScene* scene = apexScene();
    if (!mAsset || !scene) {
        errorLog.write("apex actor creation failed!\n");
        return;
    }
    const NxMat34 pose = poseOf(mTransform);
    // Noted so that releaseActor can tell whether the layer that made the actor is still the
    // running one.
    mGeneration = apexGeneration();
    switch (mKind) {
    case kindDestructible: {
        if (!mDestructibleDesc)
            return;
        mDestructibleDesc->globalPose = pose;
        mDestructibleDesc->dynamic = mDynamic;
        mActor = static_cast<NxDestructibleAsset*>(mAsset)->createDestructibleActor(*mDestructibleDesc, *scene);
        break;
    }
    case kindWind:
        // The layer makes no wind actors.
        return;
    case kindGroundEmitter:
        // The ground set serves as the material lookup callback, so the emitter's questions end up
        // in lookupMaterials.
        mActor = static_cast<NxEmitterAsset*>(mAsset)->createActor(*scene, pose, mGroundSet.get());
        break;
    case kindImpactEmitter:
        // Created at the identity pose, since each emit call brings its own position.
        mActor = static_cast<NxEmitterAsset*>(mAsset)->createActor(*scene, NxMat34());
        if (!mActor)
            errorLog.write("AA!\n");
        break;
    case kindSimpleEmitter:
        if (auto* emitter = static_cast<NxEmitterAsset*>(mAsset)->createActor(*scene, NxMat34())) {
            // Takes the position alone; the rotation of the object's matrix is not passed on.
            emitter->setPosition(pose.t);
            mActor = emitter;
        }
        break;
    default:
        errorLog.write("apex actor creation failed!\n");
        return;
    }
    if (mActor)
        if (NxApexRenderable* renderable = mActor->getRenderable())
            mRenderables.push_back(renderable);
}

// A simple emitter is switched through its rate, 1000 or 0, so its actor stays in place between
// events. All events go on to the base class as well.
bool ApexObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (mKind == kindSimpleEmitter && mActor) {
        auto* emitter = static_cast<NxEmitterActor*>(mActor);
        if (type == eventActivate)
            emitter->setRateRange(1000.0f, 1000.0f);
        else if (type == eventDeactivate)
            emitter->setRateRange(0.0f, 0.0f);
    }
    return Object::handleEvent(std::move(event), type);
}

// Changes the stored matrix, which createActor turns into the actor's pose.
void ApexObject::setPosition(const Vector4& position) {
    mTransform.M[12] = position.x;
    mTransform.M[13] = position.y;
    mTransform.M[14] = position.z;
    setAwake(true);
}

void ApexObject::setTransform(const Matrix4& transform) {
    mTransform = transform;
    setAwake(true);
}

void ApexObject::updateBoundingSphere() {
    bindOtherVariables();
    if (!apexObjectSettings.vis) {
        centre = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        radius = infiniteRadius;
        return;
    }
    bool any = false;
    // Merging by minimum and maximum relies on new bounds starting out empty, with the minimum
    // above the maximum.
    NxBounds3 all;
    for (NxApexRenderable* renderable : mRenderables) {
        const NxBounds3 b = renderable->getBounds();
        if (b.min.x > b.max.x)
            continue;
        any = true;
        all.min = NxVec3(std::min(all.min.x, b.min.x), std::min(all.min.y, b.min.y), std::min(all.min.z, b.min.z));
        all.max = NxVec3(std::max(all.max.x, b.max.x), std::max(all.max.y, b.max.y), std::max(all.max.z, b.max.z));
    }
    // With no usable bounds the previous sphere stays.
    if (!any)
        return;
    centre = Vector4((all.min.x + all.max.x) * 0.5f, (all.min.y + all.max.y) * 0.5f, (all.min.z + all.max.z) * 0.5f,
                     1.0f);
    const float dx = all.max.x - all.min.x, dy = all.max.y - all.min.y, dz = all.max.z - all.min.z;
    radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A ground emitter has no fixed place: it follows the player, and the scene's viewer position
// moves with it. Without a player both stay where they were.
void ApexObject::update(float) {
    if (mKind == kindGroundEmitter && mActor) {
        if (Player* player = Player::current()) {
            const Vector4 p = player->getPosition();
            static_cast<NxEmitterActor*>(mActor)->setPosition(NxVec3(p.x, p.y, p.z));
            if (NxApexScene* scene = apexScene())
                scene->setViewerPosition(NxVec3(p.x, p.y, p.z));
        }
    }
    updateBoundingSphere();
    setAwake(true);
}

// Tests one part against the current culling frustum, so a large object updates and draws just the
// parts in view. Empty bounds count as outside.
bool ApexObject::insideView(const NxApexRenderable& renderable) const {
    Vector4 c;
    float r = 0.0f;
    if (!sphereOf(renderable, c, r))
        return false;
    return cullingFrustum.classifySphere(c, r) > 0;
}

void ApexObject::updateVisible(float) {
    if (getVisibility() <= 0)
        return;
    PerfHUD::beginTimer(PerfHUD::timerApex);
    for (NxApexRenderable* renderable : mRenderables) {
        if (!insideView(*renderable))
            continue;
        renderable->lockRenderResources();
        renderable->updateRenderResources(false);
        renderable->unlockRenderResources();
    }
    PerfHUD::endTimer(PerfHUD::timerApex);
}

void ApexObject::addToVisibleSet(VisibleSet& set) {
    // Shadow and reflection sets are recognised by address and get nothing from this object.
    if (&set == &shadowSet || &set == &reflectedSet)
        return;
    APEX::OurRenderer* renderer = apexRenderer();
    if (!renderer)
        return;
    PerfHUD::beginTimer(PerfHUD::timerApex);
    // Has to come before the dispatch, which is given the renderer but not the set.
    setApexRenderBatch(set);
    for (NxApexRenderable* renderable : mRenderables) {
        if (!insideView(*renderable))
            continue;
        renderable->lockRenderResources();
        renderable->dispatchRenderResources(*renderer);
        renderable->unlockRenderResources();
    }
    PerfHUD::endTimer(PerfHUD::timerApex);
}

void ApexObject::addToLevel() {
    Object::addToLevel();
    setAwake(true);
    updateBoundingSphere();
    // Weak, so the user data does not keep the object alive.
    const WeakRef<Object> self(getHandle().block());
    mActorData->set(self, self);
}

// The actor goes with the removal, and addToLevel does not make a new one; that takes another
// createActor.
void ApexObject::removeFromLevel() {
    Object::removeFromLevel();
    releaseActor();
}

void ApexObject::drawDebug() {
    if (mKind == kindWind || !std::isfinite(radius))
        return;
    glPushMatrix();
    glTranslatef(centre.x, centre.y, centre.z);
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
        drawCircle(radius, 20, axis);
    glPopMatrix();
}

// Explosions act on the whole actor from the source position, while other damage goes to the one
// chunk that was hit. The length of the push serves as momentum in both cases.
void ApexObject::applyDamage(DamageInfo& damage, void*) {
    if (mKind != kindDestructible || !mActor)
        return;
    auto* actor = static_cast<NxDestructibleActor*>(mActor);
    const Vector4& push = damage.push;
    const float momentum = std::sqrt(push.x * push.x + push.y * push.y + push.z * push.z);
    if (damage.type == damageExplosive) {
        actor->applyRadiusDamage(damage.amount, momentum,
                                 NxVec3(damage.sourcePosition.x, damage.sourcePosition.y, damage.sourcePosition.z),
                                 1000000.0f, false);
        return;
    }
    // The shape the bullet hit tells which chunk breaks.
    const NxShape* shape = damage.hitShape;
    auto* module = static_cast<NxModuleDestructible*>(apexModule("Destructible"));
    if (!shape || !module)
        return;
    int chunk = -1;
    // The shape decides which actor and chunk take the damage. A shape that belongs to no
    // destructible ends it here.
    NxDestructibleActor* owner = module->getDestructibleAndChunk(shape, &chunk);
    if (!owner)
        return;
    // A zero push keeps a zero direction instead of dividing by zero. A push of (3, 0, 4) has
    // momentum 5, direction (0.6, 0, 0.8) and passes on 0.5.
    NxVec3 direction(push.x, push.y, push.z);
    if (momentum > 0.0f)
        direction = NxVec3(push.x / momentum, push.y / momentum, push.z / momentum);
    owner->applyDamage(damage.amount, 0.1f * momentum, NxVec3(damage.hitPoint.x, damage.hitPoint.y, damage.hitPoint.z),
                       direction, chunk);
}

// The state block carries its size in front, so skipRecord can pass it without knowing the kind.
// The write stands to the left of "&& ok", so later fields are still written after a failure.
bool ApexObject::writeLevel(FileWriteStream& out) {
    bool ok = MatrixObject::writeLevel(out);
    writeString(out, mAssetName);
    if (out.getVersion() >= 101) {
        if (mKind == kindDestructible) {
            ok = writeValue(out, std::uint32_t(1)) && ok;
            ok = writeValue(out, std::uint8_t(mDynamic ? 1 : 0)) && ok;
        } else if (mKind == kindWind && out.getVersion() >= 103) {
            ok = writeValue(out, std::uint32_t(12)) && ok;
            for (float value : mWind)
                ok = writeValue(out, value) && ok;
        } else {
            // Other kinds, and wind before version 103, store an empty block.
            ok = writeValue(out, std::uint32_t(0)) && ok;
        }
    }
    if (out.getVersion() >= 102) {
        ok = writeValue(out, std::uint8_t(3)) && ok;
        for (const GroundMaterialMask& mask : mGroundSet->masks)
            writeString(out, mask.name);
    }
    return ok;
}

bool ApexObject::init(FileReadStream& in) {
    // Turns true once every field has been read, which is what createFromLevel relies on when init
    // returns false.
    mRecordRead = false;
    if (!MatrixObject::init(in))
        return false;
    std::string name;
    if (!readStringInto(in, name))
        return apexFault(in, "an apex object's record");
    // Must come before the stored state, because buildDescription sets the defaults that the state
    // replaces. A failed load does not stop the reading.
    const bool loaded = loadAsset(name, mTransform);
    if (in.getVersion() >= 101) {
        std::uint32_t size = 0;
        if (!readValue(in, size) || size > maxKindState)
            return apexFault(in, "an apex object's record");
        // The stored state goes over the description's defaults; without a
        // description it is read and dropped.
        if (loaded && mKind == kindDestructible && size == 1) {
            std::uint8_t flag = 0;
            if (!readValue(in, flag))
                return apexFault(in, "an apex object's record");
            mDynamic = flag != 0;
        } else if (loaded && mKind == kindWind && size == 12 && in.getVersion() >= 103) {
            for (float& value : mWind)
                if (!readValue(in, value))
                    return apexFault(in, "an apex object's record");
        } else if (!skipBytes(in, size)) {
            return apexFault(in, "an apex object's record");
        }
    }
    if (in.getVersion() >= 102) {
        std::uint8_t count = 0;
        if (!readValue(in, count))
            return apexFault(in, "an apex object's record");
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string mask;
            if (!readStringInto(in, mask))
                return apexFault(in, "an apex object's record");
            // Names past the third are read to keep the position right, then dropped.
            if (i < 3)
                mGroundSet->loadMask(static_cast<int>(i), mask);
        }
    }
    mRecordRead = true;
    // The record was read in full; the result now tells whether the asset loaded.
    return loaded;
}

} // namespace zv
