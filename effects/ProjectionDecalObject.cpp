/*
 * Keeps the settings, chain links and mesh of a decal projected onto the level. On reading a
 * level, init calls load, which sets defaults and applies the decal file or material; the record's
 * own values then replace them, and stored geometry is taken if present. Later resolveReferences
 * checks the links of a chain and builds the mesh when there is none. Chain neighbours are kept as
 * names and looked up in the current level at each use, so a rename has to reach both of them.
 * Decal file texts are shared by all decals until clearDecalCaches.
 */
#include "effects/ProjectionDecalObject.h"

#include <map>
#include <sstream>

#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"
#include "world/StoredFlags.h"

namespace zv {

namespace {

// Decal file texts by path, exactly as the path was given.
std::map<std::string, std::string>& decalTexts() {
    // Made at the first call. A std::map keeps references to its values valid while others are
    // added, which decalFileText relies on when it hands them out.
    static std::map<std::string, std::string> texts;
    return texts;
}

// A path without a dot comes back whole, so the bare name "dcl" counts as a decal file. The case
// is kept, and "DCL" does not match "dcl".
std::string extensionOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

// Three spellings of the folder and both slashes pass: "Base\x.dcl" does, "bAse/x.dcl" and
// "based/x.dcl" do not.
bool startsWithBase(const std::string& path) {
    if (path.size() < 5)
        return false;
    const std::string head = path.substr(0, 4);
    return (head == "base" || head == "Base" || head == "BASE") && (path[4] == '/' || path[4] == '\\');
}

} // namespace

bool acceptDecalPath(const std::string& path, const std::string& from) {
    if (isInsideGameRoot(path) && startsWithBase(path))
        return true;
    errorLog.write("ProjectionDecal: ", from, ": refused path \"", path, "\" (outside base/)\n");
    return false;
}

// Reads word by word and passes over words it does not know, so line breaks carry no meaning and a
// repeated key replaces the earlier value. The has flags tell the caller which values the file
// really gave: "material base/a.mat texflip" sets the material and the flip and leaves hasScale
// false.
DecalFileSettings parseDecalFile(const std::string& text, const std::string& path) {
    DecalFileSettings settings;
    std::istringstream in(text);
    std::string word;
    while (readToken(in, word)) {
        if (word == "material") {
            std::string material;
            if (!readToken(in, material))
                break;
            // A refused material costs only itself; the keys after it are still read.
            if (!acceptDecalPath(material, path))
                continue;
            settings.material = material;
            settings.hasMaterial = true;
        } else if (word == "defscale") {
            Vector3 s;
            if (!readFloat(in, s.x) || !readFloat(in, s.y) || !readFloat(in, s.z)) {
                // A value that does not read leaves nothing sensible to
                // follow it.
                errorLog.write("ProjectionDecal: ", path, ": \"defscale\" without three numbers\n");
                break;
            }
            settings.scale = s;
            settings.hasScale = true;
        } else if (word == "texflip") {
            settings.texFlip = true;
        }
    }
    return settings;
}

// The reference stays valid until clearDecalCaches. A file that does not open is cached as an
// empty text, so it is tried and reported once, not for every decal that names it.
const std::string& decalFileText(const std::string& path) {
    std::map<std::string, std::string>& texts = decalTexts();
    const auto found = texts.find(path);
    if (found != texts.end())
        return found->second;
    std::string text;
    FileReadStream file(path);
    if (!file.isOpen())
        errorLog.write("ProjectionDecal: decal file \"", path, "\" does not open\n");
    else
        // A text file has no terminator: it ends with the file.
        (void)readStringInto(file, text);
    return texts.emplace(path, std::move(text)).first->second;
}

void clearDecalCaches() {
    decalTexts().clear();
    releaseDecalBuildSources();
}

ProjectionDecalObject::ProjectionDecalObject() {
    makeUniqueName();
}

ProjectionDecalObject::~ProjectionDecalObject() {
    releaseGeometry();
}

void ProjectionDecalObject::releaseGeometry() {
    mMeshInstance.release();
    mMesh.release();
}

Ref<ProjectionDecalObject> ProjectionDecalObject::createFromLevel(FileReadStream& in) {
    Ref<ProjectionDecalObject> decal = makeFromLevel<ProjectionDecalObject>(in);
    if (decal.isNull() || decal->mMesh.isNull() || decal->mMesh->getChunkCount() == 0)
        return decal;
    // Only a decal whose record brought geometry can get here, since init releases the mesh of the
    // others. The first chunk's material alone decides.
    const Ref<Material>& material = decal->mMesh->chunk(0).material;
    if (material.isValid() && material->getName().find("vines2") != std::string::npos)
        decal->setLifetime(0.0f);
    return decal;
}

void ProjectionDecalObject::scaleAlongAxis(int axis, float amount) {
    // Brings any axis number into 0 to 2, negative ones too: 4 becomes 1 (y) and -1 becomes 2 (z).
    const int a = ((axis % 3) + 3) % 3;
    // The amount is a relative change: 0.25 gives a factor of 1.25. The floor of -0.99 keeps the
    // factor at about 0.01 or more, so the scale cannot reach zero or flip its sign. The mesh is
    // not rebuilt here.
    const float factor = 1.0f + std::max(amount, -0.99f);
    (a == 0 ? mScale.x : a == 1 ? mScale.y : mScale.z) *= factor;
}

void ProjectionDecalObject::updateLod() {
    const Vector4 d = centre - *getCameraPosition();
    // In range means nearer than 20 radii, compared as squares (400 is 20 squared): a decal of
    // radius 3 shows up to a distance of 60.
    mInRange = 400.0f * radius * radius > d.lengthSquared();
}

void ProjectionDecalObject::addToVisibleSet(VisibleSet& set) {
    if (mInRange)
        set.projectionDecals.append(mMeshInstance.get());
}

// Everything is set back first, so nothing of an earlier load survives where the new file is
// silent. The links are cleared without telling the neighbours. The result is true even when the
// file is missing or refused.
bool ProjectionDecalObject::load(const std::string& path) {
    mDecalPath = path;
    mMaterialPath = path;
    mScale = Vector3(5.0f, 10.0f, 5.0f);
    mTextureAspect = 1.0f;
    mTexFlip = mAlignToGround = mReserved = mChain = mOnObjects = mAspectCorrect = false;
    mOnRooms = true;
    mNextName.clear();
    mPrevName.clear();
    readDecalFile(path);
    return true;
}

void ProjectionDecalObject::readDecalFile(const std::string& path) {
    const std::string extension = extensionOf(path);
    if (extension != "dcl" && extension != "mat")
        return;
    if (!acceptDecalPath(path, getName())) {
        // Nothing outside the game's data is read, nor loaded at the build.
        mMaterialPath.clear();
        return;
    }
    if (extension == "dcl") {
        const DecalFileSettings settings = parseDecalFile(decalFileText(path), path);
        // Without a material line, mMaterialPath stays the path of the decal file itself, as load
        // set it.
        if (settings.hasMaterial) {
            mMaterialPath = settings.material;
            // Loaded now so that the build finds it in the cache.
            loadMaterial(mMaterialPath, true);
        }
        if (settings.hasScale)
            mScale = settings.scale;
        if (settings.texFlip)
            mTexFlip = true;
        return;
    }
    const Ref<Material> material = loadMaterial(path, true);
    // The aspect is height over width, divided as floats: a texture 256 wide and 512 high gives 2,
    // one 512 wide and 256 high gives 0.5, which whole numbers would cut to 0.
    const Ref<Texture> texture = material.isValid() ? material->getDiffuseMap() : Ref<Texture>();
    // Without a texture (or one of no width) the ribbon keeps a square.
    if (texture.isValid() && texture->getWidth() > 0)
        mTextureAspect = static_cast<float>(texture->getHeight()) / static_cast<float>(texture->getWidth());
    mMaterialPath = path;
}

bool ProjectionDecalObject::init(FileReadStream& in) {
    if (!MatrixObject::init(in))
        return false;
    const int version = in.getVersion();
    std::string path;
    bool ok = readStringInto(in, path);
    // Must come before the remaining reads, because load resets the scale, links and flags that
    // they fill. The record's scale thus wins over the file's, while the texture flip and aspect,
    // which the record does not hold, come from the file.
    if (ok)
        load(path);
    ok = ok && readStringInto(in, mNextName) && readStringInto(in, mPrevName);
    ok = ok && readValue(in, mScale.x) && readValue(in, mScale.y) && readValue(in, mScale.z);
    ok = ok && readStoredFlag(in, mAspectCorrect) && readStoredFlag(in, mOnObjects);
    // Older records lack this flag and keep the default of true from load.
    if (version >= 86)
        ok = ok && readStoredFlag(in, mOnRooms);
    ok = ok && readStoredFlag(in, mChain) && readStoredFlag(in, mReserved) && readStoredFlag(in, mAlignToGround);
    bool hasGeometry = false;
    if (version >= 91)
        ok = ok && readStoredFlag(in, hasGeometry);
    if (!ok) {
        errorLog.write("ProjectionDecal: ", in.name(), ": file ends inside the record of \"", getName(), "\"\n");
        return false;
    }
    // Also the way of records before version 91, which cannot hold geometry; resolveReferences
    // builds it for them.
    if (!hasGeometry) {
        releaseGeometry();
        return true;
    }
    return readStoredGeometry(in);
}

// The order and the version limits must match init field for field, as the record carries no tags
// to find a field by.
bool ProjectionDecalObject::writeLevel(FileWriteStream& out) {
    if (mDecalPath.empty())
        mDecalPath = mMaterialPath;
    const bool head = MatrixObject::writeLevel(out);
    const int version = out.getVersion();
    writeString(out, mDecalPath);
    writeString(out, mNextName);
    writeString(out, mPrevName);
    writeValue(out, mScale.x);
    writeValue(out, mScale.y);
    writeValue(out, mScale.z);
    writeStoredFlag(out, mAspectCorrect);
    writeStoredFlag(out, mOnObjects);
    if (version >= 86)
        writeStoredFlag(out, mOnRooms);
    writeStoredFlag(out, mChain);
    writeStoredFlag(out, mReserved);
    writeStoredFlag(out, mAlignToGround);
    if (version < 91)
        return head;
    // Geometry is stored only while its arrays are still in memory.
    const bool withGeometry = mMesh.isValid() && mMesh->vertexCount() > 0;
    writeStoredFlag(out, withGeometry);
    return head && (!withGeometry || mMesh->write(out));
}

// The kind is compared before the cast because a name may belong to another sort of object. The
// pointer does not keep the decal alive, so use it at once and do not store it.
ProjectionDecalObject* ProjectionDecalObject::findDecal(const std::string& name) {
    Level* level = currentLevelPointer();
    if (!level || name.empty())
        return nullptr;
    Ref<Object> object = level->findObject(name);
    if (object.isNull() || object->getKind() != kind)
        return nullptr;
    return static_cast<ProjectionDecalObject*>(object.get());
}

ProjectionDecalObject* ProjectionDecalObject::findChainDecal(const std::string& name) {
    ProjectionDecalObject* decal = findDecal(name);
    return decal && decal->mChain ? decal : nullptr;
}

// Changes this side and clears the old neighbour's link back; the new neighbour is not told. With
// A and B linked, A.setNext("C") stores C in A, then clears B's previous link. That nested call
// looks at A in turn, finds C instead of B there and stops. The link must therefore be stored
// before the neighbour is called.
void ProjectionDecalObject::setLink(bool next, const std::string& name) {
    std::string& link = next ? mNextName : mPrevName;
    if (name == getName()) {
        link.clear();
        return;
    }
    const std::string old = link;
    link = name;
    if (old.empty() || old == name)
        return;
    // The old neighbour forgets this decal when it pointed back at it.
    ProjectionDecalObject* neighbour = findDecal(old);
    if (neighbour && (next ? neighbour->getPrev() : neighbour->getNext()) == getName())
        neighbour->setLink(!next, std::string());
}

void ProjectionDecalObject::setNext(const std::string& name) {
    setLink(true, name);
}

void ProjectionDecalObject::setPrev(const std::string& name) {
    setLink(false, name);
}

std::string ProjectionDecalObject::getNext() const {
    errorLog.write("Returning _next: \"", mNextName, "\"\n");
    return mNextName;
}

std::string ProjectionDecalObject::getPrev() const {
    errorLog.write("Returning _prev: \"", mPrevName, "\"\n");
    return mPrevName;
}

void ProjectionDecalObject::setName(const std::string& name) {
    // The level finds the decal under its new name before the neighbours
    // learn it: found under the old one, their relinking would clear the
    // links on both sides.
    Level* level = currentLevelPointer();
    if (level && mInLevel) {
        const auto entry = level->nameMap.find(getName());
        // Another object may hold the same name, so the entry goes only when it is this decal's.
        // Likewise try_emplace leaves an existing holder of the new name in place.
        if (entry != level->nameMap.end() && entry->second.get() == this)
            level->nameMap.erase(entry);
        level->nameMap.try_emplace(name, mSelf);
    }
    MatrixObject::setName(name);
    // This decal's own links name the neighbours and stay right after the rename; only the
    // neighbours' links to it need rewriting.
    if (ProjectionDecalObject* previous = findDecal(mPrevName))
        previous->setNext(name);
    if (ProjectionDecalObject* next = findDecal(mNextName))
        next->setPrev(name);
}

void ProjectionDecalObject::resolveReferences() {
    // A chain's links are checked as a build checks them also when the
    // record brought its geometry, so that what a level write stores does
    // not hang on whether the geometry was stored.
    if (mChain)
        dropLinksToNothing();
    if (mMeshInstance.isNull())
        rebuild();
}

void ProjectionDecalObject::drawGizmo() {
    // Saves only the enable switches, here blending and texturing. The depth mask and line width
    // lie outside that group and are set by hand at the end, to fixed values and not to those
    // found here.
    glPushAttrib(GL_ENABLE_BIT);
    glPushMatrix();
    glMultMatrixf(mTransform.M);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDepthMask(GL_FALSE);
    glLineWidth(1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 0.6f);
    // The inner matrix keeps the sphere's lift away from the lines, which start at the decal's
    // origin.
    glPushMatrix();
    glTranslatef(0.0f, 6.25f, 0.0f);
    drawSphere(1.2f, 6, 6, false);
    glPopMatrix();
    glBegin(GL_LINES);
    // The projection axis, then the texture's v axis.
    glColor4f(0.0f, 1.0f, 0.0f, 0.7f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 5.0f, 0.0f);
    glColor4f(0.0f, 0.0f, 1.0f, 0.7f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 5.0f);
    glEnd();
    glPopMatrix();
    glPopAttrib();
    glDepthMask(GL_TRUE);
    glLineWidth(1.0f);
}

} // namespace zv
