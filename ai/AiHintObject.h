#pragma once
// AI hints: points a level designer places for the AI (seek points,
// strategic points, cover points). Each hint links to up to four other hints
// with a chance each, so hints form branching chains that three movers walk
// from hint to hint: an NPC's seek (the two seek kinds only), a formation
// and a moving platform. A hint does no per-frame work.
//
//     zv::Ref<zv::Object> next = hint->pickNext(); // may be empty
//
// Link 0 is the plain successor; links 3, 2 and 1 are branches, each tried
// with its own roll, highest first.
//
// Level record (kind 19): the object head, u16 hint kind, the transform
// (16 f32), f32 lifetime (0 or less: none); from version 25 the name of link
// 0; from version 90 its chance and then name and chance of links 1 to 3;
// from version 27 a flag byte; from version 43 the circle radius, which a
// platform also takes as its arrival radius. Links are stored by the linked
// hint's current name and resolved once the level is loaded.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "world/AiObject.h"

namespace zv {

// Hint kinds; 3 and 4 are read as 6.
enum AiHintKind : std::int32_t {
    hintSeek = 0,
    hintStrategic = 1,
    hintSeek2 = 2,
    hintNone = 6,
    hintCover = 7,
    hintOmniCover = 8,
};

class AiHintObject : public AiObject {
public:
    static constexpr ObjectKind kind = 19;
    static constexpr int linkCount = 4;

    AiHintObject();
    ~AiHintObject() override;

    static Ref<AiHintObject> createFromLevel(FileReadStream& in);

    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 158; }
    void drawDebug() override;
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override;
    void resolveReferences() override;
    // False when the head does not read, or the stream ends inside the
    // record (logged).
    bool init(FileReadStream& in) override;

    // Sets lifetime, kind (3 and 4 become 6), the kind's marker colour and
    // flags, and places the hint; the result of applyTransform.
    bool setHintType(std::int32_t hintType, const Matrix4& m, float lifetime);
    // The next hint of a chain: a set branch 3, 2, 1 whose roll falls under
    // its chance, else link 0 (possibly empty).
    Ref<Object> pickNext() const;
    // True for the kinds a seek chains along ("AiSeek", "AiSeek2").
    bool isSeekKind() const { return hintKind == hintSeek || hintKind == hintSeek2; }

    std::int32_t hintKind = hintNone;
    std::array<Ref<Object>, linkCount> links;
    std::array<std::string, linkCount> linkNames;
    std::array<float, linkCount> linkChances{1.0f, 0.0f, 0.0f, 0.0f};
    bool hintFlag = false;
};

// The hint an object is, or null: kind 19 only.
AiHintObject* asAiHint(Object* object);

} // namespace zv
