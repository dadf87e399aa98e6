#pragma once
// Placed particle objects: one particle system standing in the level as a
// level object (kind 10).
//
// Level designers place them with a ".part" file and a transform; particle
// effects and effect objects make them at run time around a system of
// theirs (createForSystem) for systems that must live on as objects. The
// object runs its system while the system is active, culls it by its
// distance from the camera (the system's CullFactor times
// "lod.particlecullfactor"; a negative CullFactor never culls), hands it to
// the renderer, and answers the activate (restart), deactivate (run out)
// and reset (stop) events. When the system has finished the object resets
// and stops it and, unless told otherwise, removes itself.
//
// Level record (after the object head): ".part" path (zero-terminated),
// the emitter matrix (16 x f32, orthonormalised), then from version 57 on
// u8 initially active and u8 delete when finished. Saved state (after the
// object state): u8 finished, u8 the system's active flag.
//
// ".part" paths of level records must lie under "base/"; others are
// refused with an error line. Main thread only.

#include <string>

#include "core/Ref.h"
#include "world/Object.h"

namespace zv {

class PSystem;

// True for a relative path under "base/" that never climbs out with "..";
// otherwise false, with an error line naming the path and the place it came
// from.
bool checkContentPath(const std::string& path, const std::string& where);

class ParticleObject : public Object {
public:
    static constexpr ObjectKind kind = 10;

    ParticleObject();
    ~ParticleObject() override;

    // Read from a level record; empty when the record or its system cannot
    // be read.
    static Ref<ParticleObject> createFromLevel(FileReadStream& in);
    // An object around the system itself (not a copy); empty for an empty
    // handle. Neither placed, activated nor added to the level.
    static Ref<ParticleObject> createForSystem(const Ref<PSystem>& system);

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override;
    Vector4 getPosition() const override;
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int axis, float angle, bool worldAxes) override;
    void scaleAlongAxis(int, float) override {}
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override;
    void setVelocity(const Vector4&) override {}
    void updateLod() override;
    bool hasLevelOfDetail() const override { return true; }
    void update(float dt) override;
    void updateVisible(float) override {}
    void addToLevel() override;
    void addToVisibleSet(VisibleSet& set) override;
    void applyDamage(DamageInfo&, void*) override {}
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "Particle"; }
    bool isSavable() const override { return true; }
    bool init(FileReadStream& in) override;

    // Whether the system is drawn this frame (not culled and seen in this
    // frame), also stored in the system's visible flag.
    bool updateVisibility();
    // Loads the system of the file (cached); false, with an error line, for
    // a blank path or a file that does not load.
    bool loadFile(const std::string& path);

    // The system is activated when the object joins the level.
    void setStartOnAdd(bool on) { initiallyActive = on; }
    void setDeleteWhenFinished(bool on) { deleteWhenFinished = on; }

    const Ref<PSystem>& getSystem() const { return system; }
    const std::string& getFileName() const { return fileName; }
    float getCullFactor() const { return cullFactor; }
    bool isCulled() const { return culled; }
    bool isInitiallyActive() const { return initiallyActive; }
    bool isDeleteWhenFinished() const { return deleteWhenFinished; }
    bool isFinished() const { return finished; }

private:
    float cullFactor = 1.0f;
    Ref<PSystem> system;
    std::string fileName;
    bool culled = false;
    bool initiallyActive = true;
    bool deleteWhenFinished = true;
    bool finished = false;
};

} // namespace zv
