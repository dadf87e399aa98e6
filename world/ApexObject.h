#pragma once
// A placed asset of the destruction layer (physics/ApexIntegration.h): a
// destructible, a ground emitter, an impact emitter or a simple emitter
// (wind assets are named too, but the layer makes none). The asset's kind is
// taken from the last three letters of its name, in any case: "pda"
// destructible, "awa" wind, "gea" ground emitter, "iea" impact emitter, "aea"
// simple emitter.
//
// The object loads the asset by name, makes the layer's actor at its
// transform and draws the actor's renderables through the layer's render
// buffers while it is visible. Damage breaks destructibles; activate and
// deactivate switch simple emitters on and off. Objects of this kind exist
// only while "UseApex" is on and the layer is running; otherwise their
// records are read past and make nothing.
//
// Level record (kind 45): the matrix-object record, the asset name
// (zero-terminated); from version 101 a u32 size and the kind's state
// (destructible: 1 byte, dynamic flag; wind: 3 f32, read from version 103;
// other kinds: none); from version 102 a count byte and that many
// zero-terminated ground-material mask names (3 written: road, forest,
// field). Nothing is saved in saved games.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "physics/PhysicsNode.h"
#include "platform/ApexDestructible.h"
#include "world/ApexGroundMaterialSet.h"
#include "world/MatrixObject.h"

namespace zv {

class ApexObject : public MatrixObject {
public:
    static constexpr ObjectKind kind = 45;

    enum AssetKind : int { kindNone = 0, kindDestructible = 3, kindWind = 4, kindGroundEmitter = 5,
                           kindImpactEmitter = 6, kindSimpleEmitter = 7 };

    ApexObject();
    ~ApexObject() override;

    // The level factory: empty when the layer is off (the record is read
    // past) or the asset cannot be made.
    static Ref<ApexObject> createFromLevel(FileReadStream& in);
    // Debug placement and the impact emitters: empty when the layer is off
    // or the asset cannot be made.
    static Ref<ApexObject> create(const std::string& assetName, const Matrix4& transform);
    // Reads past one record without making anything; false when the stream
    // ran short.
    static bool skipRecord(FileReadStream& in);
    // The kind of an asset name; kindNone without a known ending.
    static int kindOfName(const std::string& name);

    bool loadAsset(const std::string& name, const Matrix4& transform);
    // Names the asset (and so the kind) without loading it: placement tools
    // write records of objects the layer need not be running for.
    void setAssetName(const std::string& name) {
        mAssetName = name;
        mKind = kindOfName(name);
    }
    void createActor();
    void releaseActor();

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 0; }
    void setPosition(const Vector4& position) override;
    void setTransform(const Matrix4& transform) override;
    void update(float dt) override;
    void updateVisible(float dt) override;
    void addToLevel() override;
    void removeFromLevel() override;
    void addToVisibleSet(VisibleSet& set) override;
    void drawDebug() override;
    // Explosions (type 3) reach the whole actor; other hits need the
    // record's hitShape and damage the chunk it belongs to.
    void applyDamage(DamageInfo& damage, void* extra) override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream&) override { return true; }
    bool readState(FileReadStream&) override { return true; }
    const char* getTypeName() const override { return "Apex"; }
    bool isSavable() const override { return true; }
    bool init(FileReadStream& in) override;

    int getAssetKind() const { return mKind; }
    const std::string& getAssetName() const { return mAssetName; }
    NxApexActor* getActor() const { return mActor; }
    void* getAsset() const { return mAsset; }
    const std::vector<NxApexRenderable*>& getRenderables() const { return mRenderables; }
    ApexGroundMaterialSet& getGroundMaterialSet() { return *mGroundSet; }
    bool isDynamic() const { return mDynamic; }
    void setDynamic(bool dynamic) { mDynamic = dynamic; }
    const float* getWindValues() const { return mWind; }
    // True when init read the whole record (whatever became of the asset).
    bool recordRead() const { return mRecordRead; }

private:
    void buildDescription();
    void updateBoundingSphere();
    bool insideView(const NxApexRenderable& renderable) const;

    NxApexActor* mActor = nullptr;
    std::unique_ptr<NxDestructibleActorDesc> mDestructibleDesc;
    std::vector<NxApexRenderable*> mRenderables;
    void* mAsset = nullptr;
    NxApexActor* mSecondActor = nullptr;
    // The layer's start the actors were made under.
    std::uint32_t mGeneration = 0;
    std::string mAssetName;
    int mKind = kindNone;
    // What the layer's actors carry back to the object, as every actor of
    // the physics world does: the object owns their shapes and takes their
    // hits.
    std::unique_ptr<ActorUserData> mActorData;
    std::unique_ptr<ApexGroundMaterialSet> mGroundSet;
    bool mDynamic = false;
    float mWind[3] = {20.0f, 10.0f, 20.0f};
    bool mRecordRead = false;
};

// "apex.allow.*", "apex.dynamic" and "apex.vis".
struct ApexObjectSettings {
    bool allowDestructible = true;
    bool allowWind = true;
    bool allowGroundEmitter = true;
    bool allowImpactEmitter = true;
    bool allowSimpleEmitter = true;
    bool dynamic = false;
    bool vis = true;
};
extern ApexObjectSettings apexObjectSettings;

// The layer is in use: "UseApex" on and the layer running.
bool isApexInUse();

} // namespace zv
