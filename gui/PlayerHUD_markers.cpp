// Marks tied to places in the world: the objective markers (a circle and the
// distance in metres over each goal) and the glow over one nearby weapon
// pick-up at a time, and the projection of world points into the 2D space.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/ObjectFinder.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "character/Player.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"
#include "gui/PlayerHUD_local.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "scene/VertexArrays.h"
#include "weapon/WeaponType.h"
#include "world/ItemObject.h"
#include "world/MeshObject.h"

namespace zv {

namespace {

// The same kind sets the search filter's bit and is checked again before an item is drawn.
constexpr std::int32_t itemKind = 14;
constexpr float searchSeconds = 2.0f;
constexpr float searchRange = 70.0f;
// Items further off the view than this |cosine| qualify only when near.
const float sideCosine = std::fabs(std::cos(15.0f));
constexpr float nearSide = 35.0f;
// World units to metres.
constexpr float unitMetres = 0.305f;

// The horizontal part of v, normalised; false for none (a point straight
// above or below).
bool flatDirection(Vector4 v, Vector4& out) {
    v.y = 0.0f;
    v.w = 0.0f;
    const float length = std::sqrt(v.x * v.x + v.z * v.z);
    // Written as a negated comparison so that a NaN length is refused along with zero; out is left
    // untouched then.
    if (!(length > 0.0f))
        return false;
    out = Vector4(v.x / length, 0.0f, v.z / length, 0.0f);
    return true;
}

Matrix4 projectionView() {
    Matrix4 m;
    // Projection and view are combined once, so that a world point reaches clip space in a single
    // transform.
    Matrix4::multiply(m, *getProjectionMatrix(), *getViewMatrix());
    return m;
}

Vector4 cameraPosition() {
    const Matrix4* c = getCameraMatrix();
    // The matrices are laid out as OpenGL takes them, with the translation in elements 12 to 14;
    // for the camera matrix that is the eye's place in the world.
    return Vector4(c->M[12], c->M[13], c->M[14], 1.0f);
}

} // namespace

// Gives x and y as fractions of the screen with y growing downwards, so callers scale x by the
// aspect themselves. Normalised coordinates of (0.5, 0.5) come out as (0.75, 0.25). On false, out
// is unchanged.
bool projectToScreen(const Matrix4& m, const Vector4& p, Vector4& out, bool clamp) {
    Vector4 v = p;
    v.transformBy(m);
    // This comes before the divisions, which need a w other than zero. Clamping does not rescue a
    // point refused here.
    if (!(v.z > 0.0f) || v.w == 0.0f)
        return false;
    float x = (v.x / v.w) * 0.5f + 0.5f;
    float y = 1.0f - ((v.y / v.w) * 0.5f + 0.5f);
    // With clamp, a point outside the view sticks to the nearest screen edge instead of leaving
    // the screen.
    if (clamp) {
        x = std::clamp(x, 0.0f, 1.0f);
        y = std::clamp(y, 0.0f, 1.0f);
    }
    out.x = x;
    out.y = y;
    return true;
}

void PlayerHUD::drawObjectiveMarkers() {
    const Matrix4 m = projectionView();
    const Vector4 eye = cameraPosition();
    const HudResources& r = hudResources();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    for (const auto& [id, objective] : mActiveObjectives) {
        if (objective.isNull() || !objective->displayGoal)
            continue;
        for (const Ref<ObjectiveTarget>& target : objective->targets) {
            if (target.isNull() || target->object.isNull())
                continue;
            const Vector4 p = target->object->getPosition();
            Vector4 s;
            if (!projectToScreen(m, Vector4(p.x, p.y, p.z, 1.0f), s, true))
                continue;
            // The distance is taken in world units from the eye, not from the player, and includes
            // the height difference.
            const float d = std::sqrt((p.x - eye.x) * (p.x - eye.x) + (p.y - eye.y) * (p.y - eye.y) +
                                      (p.z - eye.z) * (p.z - eye.z));
            const ObjectiveMarkerLook look = objectiveMarkerLook(objective->missionType, d);
            if (look.alpha <= 0.0f)
                continue;
            setHudDrawColor(look.colour.x, look.colour.y, look.colour.z, look.alpha);
            // The 2D space is one unit high and mAspect wide, so just x is stretched.
            const float x = s.x * mAspect, y = s.y;
            // y0 is the larger value here, so the texture's v = 1 edge lies at the bottom of the
            // marker.
            drawImage(r.objectiveMarker, HudRect{x - 0.025f, y + 0.025f, x + 0.025f, y - 0.025f});
            if (r.smallFont.isValid())
                drawTextAt(*r.smallFont, x + 0.02f, y + 0.02f, look.text);
        }
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glPopAttrib();
}

ObjectiveMarkerLook objectiveMarkerLook(std::int32_t missionType, float distance) {
    ObjectiveMarkerLook look;
    const bool generic = missionType == objectiveGeneric;
    const float nearEnd = generic ? 5000.0f : 150.0f;
    const float farEnd = generic ? 10000.0f : 275.0f;
    // Fully opaque up to nearEnd, gone from farEnd on. A kill goal at 200 units is 50 into a band
    // of 125, so its alpha is 0.6; a generic one at that distance is still at 1.
    look.alpha = 1.0f - std::clamp((distance - nearEnd) / (farEnd - nearEnd), 0.0f, 1.0f);
    if (generic)
        look.colour = Vector4(0.2f, 0.3f, 1.0f, 1.0f);
    else if (missionType == objectiveKillGoal)
        look.colour = Vector4(1.0f, 0.25f, 0.15f, 1.0f);
    else
        look.colour = getHudColor();
    char text[32];
    // The number is padded to five characters, which keeps short distances aligned: 200 units
    // become " 61.0 m".
    std::snprintf(text, sizeof text, "%5.1f m", static_cast<double>(distance * unitMetres));
    for (const char* c = text; *c; ++c)
        look.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return look;
}

void PlayerHUD::updateItemHighlight(float dt) {
    mHighlightSearch -= dt;
    // The list is refreshed about every two seconds. Entries with a negative t are still waiting
    // for a glow; they are dropped and must be found again, which weeds out items no longer in
    // range. A glowing entry is kept.
    if (mHighlightSearch < 0.0f) {
        for (std::size_t i = 0; i < mHighlightItems.size();) {
            if (mHighlightItems[i].t < 0.0f) {
                // The last entry fills the gap, so i stays put to examine it next. The list's
                // order is not preserved.
                mHighlightItems[i] = mHighlightItems.back();
                mHighlightItems.pop_back();
            } else {
                ++i;
            }
        }
        if (mPlayer) {
            ObjectFinder finder;
            ObjectFilter& filter = finder.getFilter();
            filter.center = mPlayer;
            filter.range = searchRange;
            filter.kindMask = 1ull << itemKind;
            finder.update(true, nullptr);
            const Array<Ref<Object>>& found = finder.getResults().list;
            for (std::uint32_t i = 0; i < found.size(); ++i) {
                auto* item = dynamic_cast<ItemObject*>(found[i].get());
                if (!item || item->isMountedGun() || !isHighlightedWeaponType(item->getWeaponType()))
                    continue;
                // An item that is still glowing survived the clean-up above, so it would otherwise
                // be listed twice.
                const bool listed =
                    std::any_of(mHighlightItems.begin(), mHighlightItems.end(),
                                [&](const HighlightItem& e) { return e.object.get() == item; });
                if (!listed)
                    mHighlightItems.push_back(HighlightItem{found[i], -1.0f});
            }
        }
        // Adding to the overrun instead of assigning keeps the average interval at two seconds.
        mHighlightSearch += searchSeconds;
    }
    bool glowing = false;
    for (std::size_t i = 0; i < mHighlightItems.size();) {
        HighlightItem& e = mHighlightItems[i];
        if (e.object.isValid() && e.t > 0.0f) {
            e.t -= dt;
            if (e.t < 0.0f) {
                // After this e refers to another entry or to none, so the loop goes straight on
                // without touching it. The finished item can glow again once a later search lists
                // it.
                mHighlightItems[i] = mHighlightItems.back();
                mHighlightItems.pop_back();
                continue;
            }
            glowing = true;
        }
        ++i;
    }
    // A new item is chosen just when none glows, which keeps the glow to one item at a time.
    if (!glowing && !mHighlightItems.empty())
        pickHighlightItem();
}

// Picks the waiting item most nearly straight ahead in the horizontal plane and starts its glow.
// When none qualifies nothing changes, and the next update tries again.
void PlayerHUD::pickHighlightItem() {
    const Matrix4* camera = getCameraMatrix();
    const Vector4 eye(camera->M[12], camera->M[13], camera->M[14], 1.0f);
    Vector4 forward;
    // The view's forward axis is the camera's -z.
    if (!flatDirection(Vector4(-camera->M[8], -camera->M[9], -camera->M[10], 0.0f), forward))
        return;
    // The pointer stays good because the loop neither adds nor removes entries.
    HighlightItem* best = nullptr;
    float bestDot = 0.0f;
    for (HighlightItem& e : mHighlightItems) {
        if (e.object.isNull())
            continue;
        const Vector4 p = e.object->getPosition();
        const Vector4 offset(p.x - eye.x, 0.0f, p.z - eye.z, 0.0f);
        Vector4 v;
        // An item straight below or above the eye has no direction to weigh.
        if (!flatDirection(offset, v))
            continue;
        const float dot = forward.x * v.x + forward.z * v.z;
        // offset has no height, so this is the horizontal distance. sideCosine is near 0.76: an
        // item with a dot of 0.5 is passed over at 40 units but weighed at 30. Because of the
        // absolute value, items well behind pass the test too, though a larger dot beats them.
        const float distance = std::sqrt(offset.x * offset.x + offset.z * offset.z);
        if (std::fabs(dot) < sideCosine && distance > nearSide)
            continue;
        if (!best || dot > bestDot) {
            best = &e;
            bestDot = dot;
        }
    }
    if (best)
        best->t = 1.0f;
}

void PlayerHUD::drawItemHighlight() {
    if (mPlayer && (mPlayer->highlightSuppressed || mPlayer->cutsceneTime > 0.0f))
        return;
    for (const HighlightItem& e : mHighlightItems) {
        if (e.object.isNull() || e.t < 0.0f || e.object->getKind() != itemKind)
            continue;
        auto* item = dynamic_cast<MeshObject*>(e.object.get());
        const Ref<MeshInstance> instance = item ? item->getMeshInstance() : Ref<MeshInstance>();
        if (instance.isNull() || instance->getMesh().isNull())
            continue;
        // The glow rises and falls in straight lines as t runs from 1 to 0: 0.75 gives 0.5, 0.5
        // gives the peak of 1, and 0.25 gives 0.5 again.
        const float g = e.t <= 0.5f ? 2.0f * e.t : 2.0f - 2.0f * e.t;
        const Vector4& c = getHudColor();
        glPushAttrib(GL_ENABLE_BIT);
        setHudDrawColor(c.x, c.y, c.z, g * 0.5f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // In the world as the camera sees it.
        glMatrixMode(GL_PROJECTION);
        // The display's own 2D matrices are saved on both stacks while the mesh is drawn with the
        // camera's.
        glPushMatrix();
        glLoadMatrixf(getProjectionMatrix()->M);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixf(getViewMatrix()->M);
        glMultMatrixf(instance->world.M);
        const Mesh& mesh = *instance->getMesh();
        for (std::uint32_t i = 0; i < mesh.getChunkCount(); ++i)
            drawVertexArrays(mesh.chunk(i), vertexPositions, GL_TRIANGLES, true);
        glPopMatrix();
        // Each stack is popped in its own matrix mode, and the mode ends on GL_MODELVIEW, which
        // later drawing such as drawTextAt relies on for its translations.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();
    }
}

} // namespace zv
