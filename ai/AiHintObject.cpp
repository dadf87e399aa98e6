/*
 * Loads, saves, links and draws the hints. init reads just the names of linked hints, because
 * their objects may not exist yet; resolveReferences later turns the names into references, and
 * from then on pickNext, drawDebug and writeLevel work from the references. init and writeLevel
 * must keep the same field order behind the same version tests, or the fields after a mismatch are
 * misread. init places the hint through setHintType, which ties the kind to its marker look.
 */
#include "ai/AiHintObject.h"

#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "render/GL.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

// Link names and chances and the flag and radius come in this order, each
// from the version after the one named.
constexpr int firstLinkVersion = 24;
constexpr int flagVersion = 26;
constexpr int radiusVersion = 42;
constexpr int branchVersion = 89;

// The result is false in every case, so init can log and fail in one return statement.
bool hintFault(FileReadStream& in, const AiHintObject& hint, const char* what) {
    errorLog.write("AiHintObject: ", in.name(), ": file ends inside ", what, " of ", hint.getName(), "\n");
    return false;
}

} // namespace

AiHintObject* asAiHint(Object* object) {
    // The kind number is compared first because static_cast checks nothing itself; a null object
    // gives null.
    if (!object || object->getKind() != AiHintObject::kind)
        return nullptr;
    return static_cast<AiHintObject*>(object);
}

AiHintObject::AiHintObject() {
    // Links are saved by the target's name, so a new hint needs one that no other object has.
    makeUniqueName();
}

AiHintObject::~AiHintObject() = default;

Ref<AiHintObject> AiHintObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<AiHintObject>(in);
}

const char* AiHintObject::getTypeName() const {
    switch (hintKind) {
    case hintSeek:
        return "AiSeek";
    case hintStrategic:
        return "AiStrategic";
    case hintSeek2:
        return "AiSeek2";
    case hintCover:
        return "AiCover";
    case hintOmniCover:
        return "AiOmniCover";
    default:
        return "AiNone";
    }
}

bool AiHintObject::setHintType(std::int32_t hintType, const Matrix4& m, float lifetime) {
    mLifetime = lifetime;
    radius = 1.0f;
    // Another unknown number, such as 5, is not folded into hintNone: it keeps its value, takes
    // the white default look and is written back as 5.
    if (hintType == 3 || hintType == 4)
        hintType = hintNone;
    hintKind = hintType;
    switch (hintType) {
    case hintSeek:
        colour = Vector4(1.0f, 0.6f, 0.0f, 1.0f);
        showDirection = false;
        break;
    case hintStrategic:
        colour = Vector4(0.5f, 1.0f, 0.0f, 1.0f);
        break;
    case hintSeek2:
        colour = Vector4(1.0f, 1.0f, 0.0f, 1.0f);
        showDirection = false;
        showCircle = true;
        break;
    case hintCover:
        colour = Vector4(1.0f, 0.2f, 0.0f, 1.0f);
        break;
    case hintOmniCover:
        colour = Vector4(1.0f, 0.55f, 0.4f, 1.0f);
        showDirection = false;
        showCircle = true;
        break;
    default:
        colour = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
        break;
    }
    return applyTransform(m);
}

bool AiHintObject::init(FileReadStream& in) {
    const int v = in.getVersion();
    if (!Object::init(in))
        return false;
    std::uint16_t storedKind = 0;
    if (!readValue(in, storedKind))
        return hintFault(in, *this, "the kind");
    Matrix4 placed;
    for (float& element : placed.M)
        if (!readValue(in, element))
            return hintFault(in, *this, "the transform");
    float lifetime = 0.0f;
    if (!readValue(in, lifetime))
        return hintFault(in, *this, "the lifetime");
    // The stored matrix has to be repaired before setHintType applies it.
    repairStoredPose(in, placed);
    setHintType(storedKind, placed, lifetime);
    if (v > firstLinkVersion && !readStringInto(in, linkNames[0]))
        return hintFault(in, *this, "a link name");
    // Records up to version 89 leave the chances at their defaults 1, 0, 0, 0, so a version 50
    // hint leads to link 0 alone.
    if (v > branchVersion) {
        if (!readValue(in, linkChances[0]))
            return hintFault(in, *this, "a link chance");
        for (int i = 1; i < linkCount; ++i)
            if (!readStringInto(in, linkNames[i]) || !readValue(in, linkChances[i]))
                return hintFault(in, *this, "a branch");
    }
    if (v > flagVersion) {
        std::uint8_t flag = 0;
        if (!readValue(in, flag))
            return hintFault(in, *this, "the flag");
        hintFlag = flag != 0;
    }
    if (v > radiusVersion && !readValue(in, circleRadius))
        return hintFault(in, *this, "the circle radius");
    return true;
}

bool AiHintObject::writeLevel(FileWriteStream& out) {
    const int v = out.getVersion();
    const bool written = Object::writeLevel(out);
    writeValue(out, static_cast<std::uint16_t>(hintKind));
    for (float element : settledPose(transform).M)
        writeValue(out, element);
    writeValue(out, mLifetime > 0.0f ? mLifetime : 0.0f);
    // The name is asked for at writing time, so a renamed target is followed; linkNames cannot
    // serve here, being cleared once resolved.
    const auto linkName = [this](int i) { return links[i].isValid() ? links[i]->getName() : std::string(); };
    if (v > firstLinkVersion)
        writeString(out, linkName(0));
    if (v > branchVersion) {
        writeValue(out, linkChances[0]);
        for (int i = 1; i < linkCount; ++i) {
            writeString(out, linkName(i));
            writeValue(out, linkChances[i]);
        }
    }
    if (v > flagVersion)
        writeValue(out, static_cast<std::uint8_t>(hintFlag ? 1 : 0));
    if (v > radiusVersion)
        writeValue(out, circleRadius);
    return written;
}

void AiHintObject::resolveReferences() {
    Level* level = currentLevelPointer();
    for (int i = 0; i < linkCount; ++i) {
        // A link that is already set stays, so a repeated call does not lose it.
        if (links[i].isValid())
            continue;
        const Ref<Object> found = level ? level->findObject(linkNames[i]) : Ref<Object>();
        // Only hints chain: a name that leads to anything else is no link.
        if (found.isNull() || found->getKind() == kind)
            links[i] = found;
        linkNames[i].clear();
    }
}

// The rolls are independent, so a later branch gets only what the earlier ones left. With branches
// 3, 2 and 1 all set at chance 0.5 and rolls spread evenly from 0 to 1, they are taken in 50, 25
// and 12.5 percent of calls, and link 0 in the last 12.5. The chance stored for link 0 plays no
// part.
Ref<Object> AiHintObject::pickNext() const {
    for (int i = linkCount - 1; i >= 1; --i) {
        if (links[i].isNull())
            continue;
        if (globalRandom.nextFloat() < linkChances[i])
            return links[i];
    }
    return links[0];
}

void AiHintObject::drawDebug() {
    drawMarkerAndCircle();
    const Vector4 from = getPosition();
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glEnable(GL_DEPTH_TEST);
    glBegin(GL_LINES);
    for (const Ref<Object>& link : links) {
        if (link.isNull())
            continue;
        const Vector4 to = link->getPosition();
        glColor4f(colour.x, colour.y, colour.z, colour.w);
        glVertex3f(from.x, from.y, from.z);
        // The line fades to a fifth of its colour at the far end, so orange 1.0, 0.6, 0 arrives as
        // 0.2, 0.12, 0 and the link's direction can be read.
        glColor4f(colour.x * 0.2f, colour.y * 0.2f, colour.z * 0.2f, colour.w);
        glVertex3f(to.x, to.y, to.z);
    }
    glEnd();
    glPopAttrib();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace zv
