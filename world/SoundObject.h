#pragma once
// Sound objects: one sound effect placed in the world. Ambient loops and
// one-shots placed by levels, the sounds of visual effects and sounds
// started from the console. The object keeps the effect at its position,
// starts it when added to the level (when so flagged), answers activate,
// deactivate and sound-fade events, can make the volume follow the wind,
// and can delete itself once a non-looping sound has finished. The effect
// does the audio work.
//
// Level record (kind 9), after the object head: sound file name, position
// (3 x f32), u8 play on add, u8 loop, u8 relative (version 35 on), then
// below version 46 volume, pitch, radius (3 x f32), from 46 pitch and
// loudness (2 x f32); u8 follow wind and u8 music (version 71 on). An
// object without a sound has no record: its writer fails and the level
// leaves it out.
//
// Main thread only.

#include <string>

#include "core/Ref.h"
#include "sound/SoundEffect.h"
#include "world/Object.h"

namespace zv {

class SoundObject : public Object {
public:
    static constexpr ObjectKind kind = 9;

    SoundObject();
    ~SoundObject() override;

    static Ref<SoundObject> createFromLevel(FileReadStream& in);
    // Null when the file cannot be loaded.
    static Ref<SoundObject> createFromFile(const std::string& fileName);
    // Never null.
    static Ref<SoundObject> createFromEffect(const Ref<SoundEffect>& effect);

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    // Updated every frame; not drawn through rooms.
    std::uint16_t getListFlags() const override { return 0x9D; }
    Vector4 getPosition() const override { return mPosition; }
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int, float, bool) override {}
    void scaleAlongAxis(int, float) override {}
    void setVelocity(const Vector4&) override {}
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override;
    void update(float dt) override;
    void addToLevel() override;
    void removeFromLevel() override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    bool init(FileReadStream& in) override;
    const char* getTypeName() const override { return "Sound"; }
    bool isSavable() const override { return true; }

    // Loads the effect (priority 100); false when it cannot be loaded.
    bool setSound(const std::string& fileName);
    void setPlayOnAdd(bool on) { mPlayOnAdd = on; }
    void setDeleteWhenFinished(bool on) { mDeleteWhenFinished = on; }
    void setFollowWind(bool on) { mFollowWind = on; }
    const Ref<SoundEffect>& getSound() const { return mSound; }
    bool isPlayOnAdd() const { return mPlayOnAdd; }
    bool isPlaying() const { return mPlaying; }
    bool isFollowWind() const { return mFollowWind; }

private:
    Ref<SoundEffect> mSound;
    bool mPlayOnAdd = false;
    bool mDeleteWhenFinished = false;
    bool mPlaying = false;
    bool mFollowWind = false;
    Vector4 mPosition{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace zv
