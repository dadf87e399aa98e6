/*
 * Builds a character's gesture clips from code and the animation logic text that names them. Each
 * pose function takes a time and returns a Body, a local position and rotation for every bone,
 * made by turning the spine and legs first and then solving the arms to reach points in model
 * space. writeClip samples such a function at even steps into a key-frame file and reads it back
 * as a check. buildGestures runs a table of these clips, then turns two tables of states into text
 * and returns it. Poses keep nothing between calls, so a frame depends only on its time.
 */
#include "tools/content/Gestures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "anim/KeyFrameResource.h"
#include "character/AnimStateNames.h"
#include "core/Stream.h"
#include "tools/CharacterSkeleton.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Units.h"

namespace content {

namespace {

using cindervale::character::boneCount;
using cindervale::character::bones;

// The logic text in buildGestures spells out the same folder in its Using line, so a change here
// has to be made there too.
const std::string gesturesFolder = "base/character/anim/";

// ---- Small vector and rotation maths in the skeleton's model space (metres,
// y up, the character facing +z, his left at +x).

struct V {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
V operator+(V a, V b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V operator-(V a, V b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V operator*(V a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(V a, V b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed: x cross y gives z. The signs in fromTo and gripGun rest on this order of
// arguments.
V cross(V a, V b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(V a) {
    return std::sqrt(dot(a, a));
}
// A vector too short to have a direction gives +z instead of dividing by nearly zero, so callers
// get a unit vector even when two points meet.
V unit(V a) {
    const float l = length(a);
    return l > 1e-6f ? a * (1.0f / l) : V{0.0f, 0.0f, 1.0f};
}
V lerp(V a, V b, float t) {
    return a + (b - a) * t;
}

// A rotation as a quaternion; the defaults are the identity. The rest of the maths expects it at
// unit length.
struct Q {
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;
};
// The product a * b turns by b first and then by a. A parent's rotation therefore stands on the
// left of its child's, and a turn in the bone's own frame on the right.
Q operator*(Q a, Q b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
// The conjugate undoes a rotation only while the quaternion has unit length.
Q conj(Q q) {
    return {q.w, -q.x, -q.y, -q.z};
}
V rotate(Q q, V v) {
    const Q r = q * Q{0.0f, v.x, v.y, v.z} * conj(q);
    return {r.x, r.y, r.z};
}
Q axisAngle(V axis, float degrees) {
    // A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives pi / 4, so w and
    // the axis part are both about 0.707.
    const float half = degrees * pi / 360.0f;
    const V a = unit(axis) * std::sin(half);
    return {std::cos(half), a.x, a.y, a.z};
}
// The shortest rotation taking direction a to direction b.
Q fromTo(V a, V b) {
    a = unit(a), b = unit(b);
    // For unit vectors c is the cosine of the angle between them, 1 when they agree and -1 when
    // they are opposed.
    const float c = dot(a, b);
    // For opposed directions the cross product vanishes and gives no axis, so a half turn is made
    // about some axis square to a. The helper is x unless a already lies near x, where that cross
    // product would vanish too.
    if (c < -0.9999f) {
        const V side = std::fabs(a.x) < 0.9f ? cross(a, V{1, 0, 0}) : cross(a, V{0, 1, 0});
        return axisAngle(side, 180.0f);
    }
    const V axis = cross(a, b);
    // Adding 1 to the cosine gives the half angle once normalised, without trigonometry. From x to
    // y: c is 0 and the axis is z, so (1, 0, 0, 1) scales to (0.707, 0, 0, 0.707), a quarter turn
    // about z.
    Q q{1.0f + c, axis.x, axis.y, axis.z};
    const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}
// q and -q are the same rotation, so b is negated when it lies on the far side; otherwise the
// blend would go the long way round. The result is scaled back to unit length. The ends are exact,
// but the turning speed between them is not quite even.
Q nlerp(Q a, Q b, float t) {
    if (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z < 0.0f)
        b = {-b.w, -b.x, -b.y, -b.z};
    Q q{a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// 0 before a, 1 after b, eased between.
float ease(float a, float b, float t) {
    // The clamp lets callers pass times outside the span. a must be less than b, since the span is
    // the divisor. From 0 to 0.3, a time of 0.075 gives s = 0.25 and a result of about 0.156.
    const float s = std::clamp((t - a) / (b - a), 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}
// 0 outside [a, d], 1 within [b, c], eased between.
float hold(float a, float b, float c, float d, float t) {
    // The times must run a < b <= c < d. With hold(0, 0.3, 2, 2.4, t) the value is 0.5 at 0.15, 1
    // from 0.3 to 2, and 0 again from 2.4 on.
    return ease(a, b, t) * (1.0f - ease(c, d, t));
}

// ---- The body: one local key per bone, in the skeleton's bone order.

struct Key {
    V position;
    Q rotation;
};

struct Body {
    Key keys[boneCount];

    // Starts from the skeleton's rest pose: the table's offsets with no rotation. With no bone
    // turned, each bone's own axes agree with the model's, which is why the turns below can be
    // given about plain x, y and z.
    Body() {
        for (int i = 0; i < boneCount; ++i)
            keys[i] = {{bones[i].x, bones[i].y, bones[i].z}, {}};
    }
};

// The name must match exactly. One that matches no bone gives index 0, the bone the stances place
// as the pelvis, with no error raised.
int boneAt(const char* name) {
    for (int i = 0; i < boneCount; ++i)
        if (std::strcmp(bones[i].name, name) == 0)
            return i;
    return 0;
}

// A local turn about an axis of the bone's own frame, after what it holds.
void turn(Body& body, const char* bone, V axis, float degrees) {
    Key& key = body.keys[boneAt(bone)];
    // The new turn is multiplied on the right, so its axis has been carried along by the turns
    // made before it. Turns of one bone about different axes therefore change the pose if their
    // order is swapped.
    key.rotation = key.rotation * axisAngle(axis, degrees);
}
constexpr V xAxis{1, 0, 0}, yAxis{0, 1, 0}, zAxis{0, 0, 1};

// Climbs from the bone to the root, putting each parent's rotation on the left. The climb ends at
// a negative parent index, so passing -1 gives the identity.
Q modelRotation(const Body& body, int bone) {
    Q q;
    for (int b = bone; b >= 0; b = bones[b].parent)
        q = body.keys[b].rotation * q;
    return q;
}
// A bone's offset is turned by its parent's rotation, not by its own. Turning a bone therefore
// moves what hangs below it and leaves its own joint where it was.
V modelPosition(const Body& body, int bone) {
    const int parent = bones[bone].parent;
    if (parent < 0)
        return body.keys[bone].position;
    return modelPosition(body, parent) + rotate(modelRotation(body, parent), body.keys[bone].position);
}
V modelPosition(const Body& body, const char* bone) {
    return modelPosition(body, boneAt(bone));
}

// Turns the bone so that its child (the next bone of its chain) lies along
// the direction, given in model space.
void pointBone(Body& body, int bone, V direction) {
    // Relies on the table's order: the child to aim at must directly follow the bone. That holds
    // for the uses in reach, from upper arm to forearm to hand.
    const int child = bone + 1;
    const V offset{bones[child].x, bones[child].y, bones[child].z};
    const int parent = bones[bone].parent;
    const Q parentRotation = parent >= 0 ? modelRotation(body, parent) : Q{};
    const Q own = parentRotation * body.keys[bone].rotation;
    // Finds where the child lies now and adds the smallest turn that brings it onto the direction,
    // keeping the roll the bone already had. The direction's length does not matter, as fromTo
    // normalises it.
    const Q turned = fromTo(rotate(own, offset), direction) * own;
    // The result was worked out in model space; taking off the parent's rotation makes it local
    // again.
    body.keys[bone].rotation = conj(parentRotation) * turned;
}

// Puts a hand at the point (model space), the elbow bending toward the pole.
void reach(Body& body, bool left, V target, V pole) {
    const int upper = boneAt(left ? "l_upperarm" : "r_upperarm");
    // The bone lengths are taken from the x offsets alone, so the skeleton's arms must lie along x
    // in the rest pose.
    const float a = std::fabs(bones[upper + 1].x), b = std::fabs(bones[upper + 2].x);
    const V shoulder = modelPosition(body, upper);
    V d = target - shoulder;
    // A target beyond the arm's length leaves the hand short of it on the same line, with the
    // elbow 2 mm from straight. The lower bound keeps the division below away from zero.
    const float distance = std::clamp(length(d), 0.05f, a + b - 0.002f);
    d = unit(d);
    // The law of cosines gives the angle at the shoulder between the upper arm and the line to the
    // hand. With both bones 0.3 m and the hand 0.3 m away, cosA is 0.09 / 0.18 = 0.5, so the elbow
    // sits 0.15 m along the line and 0.26 m aside.
    const float cosA = std::clamp((a * a + distance * distance - b * b) / (2.0f * a * distance), -1.0f, 1.0f);
    const float sinA = std::sqrt(1.0f - cosA * cosA);
    // Only the part of the pole square to the reaching line counts. If the pole lies along that
    // line nothing is left, and unit falls back to +z.
    const V side = unit(pole - d * dot(pole, d));
    const V elbow = shoulder + d * (a * cosA) + side * (a * sinA);
    pointBone(body, upper, elbow - shoulder);
    // Must follow the upper arm's turn, since it reads the elbow's new position. It aims at the
    // shortened target, so the elbow angle agrees with the triangle solved above.
    pointBone(body, upper + 1, shoulder + d * distance - modelPosition(body, upper + 1));
}

// A blend of two bodies: positions in a line, rotations the short way.
Body blend(const Body& a, const Body& b, float t) {
    Body out;
    for (int i = 0; i < boneCount; ++i)
        out.keys[i] = {lerp(a.keys[i].position, b.keys[i].position, t),
                       nlerp(a.keys[i].rotation, b.keys[i].rotation, t)};
    return out;
}

// ---- Stances: the pelvis and the legs.

enum class Stance { stand, crouch, prone };

// About x, a positive angle tips what points up toward +z and what points down toward -z: it bows
// the back, bends a knee, and swings a thigh behind. Here the left thigh goes forward and its calf
// comes back by the same 85 degrees to hang upright, while the right leg's -5 and 95 lay that calf
// along the ground.
void kneel(Body& body) {
    body.keys[0].position.y = 0.58f;
    turn(body, "l_thigh", xAxis, -85.0f);
    turn(body, "l_calf", xAxis, 85.0f);
    turn(body, "r_thigh", xAxis, -5.0f);
    turn(body, "r_calf", xAxis, 95.0f);
    turn(body, "r_foot", xAxis, -30.0f);
}

// Face down along +z, the chest raised on the elbows, the head up.
void lieDown(Body& body) {
    body.keys[0].position = {0.0f, 0.16f, -0.25f};
    // The quarter turn lays the whole body along +z with the face down. The turns of spine, chest,
    // neck and head take back 75 of the 90 degrees, so the head ends only 15 degrees from level.
    turn(body, "pelvis", xAxis, 90.0f);
    turn(body, "spine1", xAxis, -12.0f);
    turn(body, "chest", xAxis, -18.0f);
    turn(body, "neck", xAxis, -30.0f);
    turn(body, "head", xAxis, -15.0f);
    // About z, a positive angle swings a leg that points down toward +x, his left, so the opposite
    // signs spread the legs.
    turn(body, "l_thigh", zAxis, 8.0f);
    turn(body, "r_thigh", zAxis, -8.0f);
    turn(body, "l_foot", xAxis, 60.0f);
    turn(body, "r_foot", xAxis, 60.0f);
}

// Standing is the rest pose unchanged, arms included. The poses that start here place both arms
// afterwards.
Body stanceBody(Stance stance) {
    Body body;
    if (stance == Stance::crouch)
        kneel(body);
    else if (stance == Stance::prone)
        lieDown(body);
    return body;
}

// Breathing: the chest rises and falls over a two-second loop.
void breathe(Body& body, float t) {
    // The sine is back at zero after two seconds, so a looping clip that breathes must last a
    // multiple of that to close without a jump.
    turn(body, "chest", xAxis, -1.5f * std::sin(2.0f * pi * t / 2.0f));
}

// Strides of a gait: phase 0 ... 1 per stride pair; swing in degrees, knees
// bending up to lift degrees, the pelvis bobbing by bob.
void stride(Body& body, float phase, float swing, float lift, float bob) {
    const float s = std::sin(2.0f * pi * phase);
    // The cosine runs at twice the stride's rate: the pelvis is at full height at phases 0 and 0.5
    // and lowest, by bob, at 0.25 and 0.75, when the thighs are furthest apart.
    body.keys[0].position.y -= bob * (1.0f - std::cos(4.0f * pi * phase)) * 0.5f;
    turn(body, "pelvis", yAxis, 5.0f * s);
    // The chest turns against the pelvis: 5 degrees one way and 8 back leave the chest 3 degrees
    // the other way.
    turn(body, "chest", yAxis, -8.0f * s);
    turn(body, "l_thigh", xAxis, -swing * s);
    turn(body, "r_thigh", xAxis, swing * s);
    // Each knee bends only while its thigh swings forward. The left one is bent most at phase 0,
    // as the left thigh passes under the body; the right one half a stride later. The max keeps
    // the knee from bending the wrong way for the other half.
    turn(body, "l_calf", xAxis, lift * std::max(0.0f, std::sin(2.0f * pi * phase + pi / 2)));
    turn(body, "r_calf", xAxis, lift * std::max(0.0f, std::sin(2.0f * pi * phase - pi / 2)));
}

// ---- The arms and the rifle.

// Hands down at the sides, as the idle holds them.
void armsDown(Body& body, float swing) {
    turn(body, "l_upperarm", zAxis, -75.0f);
    turn(body, "r_upperarm", zAxis, 75.0f);
    // Both arms take the same sign yet swing opposite ways, because they point along opposite
    // directions of x before being lowered.
    turn(body, "l_upperarm", yAxis, -swing);
    turn(body, "r_upperarm", yAxis, -swing);
    turn(body, "l_forearm", yAxis, 10.0f);
    turn(body, "r_forearm", yAxis, -10.0f);
}

// Where the rifle is: its grip (the right hand) and its barrel's direction.
struct Gun {
    V grip;
    V direction;
};

// Butt at the right shoulder, looking down the sights along the heading
// turned by yaw degrees (left positive).
Gun shouldered(const Body& body, float yaw) {
    const V shoulder = modelPosition(body, "r_upperarm");
    const V ahead = rotate(axisAngle(yAxis, yaw), V{0, 0, 1});
    const V across = rotate(axisAngle(yAxis, yaw), V{1, 0, 0});
    // +x is his left, so 0.07 moves the butt inward from the right shoulder joint.
    return {shoulder + across * 0.07f + V{0, -0.06f, 0} + ahead * 0.2f, ahead};
}

// Held across the body, muzzle low and to the left.
Gun lowReady(const Body& body) {
    const V shoulder = modelPosition(body, "r_upperarm");
    return {shoulder + V{0.12f, -0.34f, 0.22f}, unit(V{0.35f, -0.3f, 1.0f})};
}

Gun mixGun(const Gun& a, const Gun& b, float t) {
    // The blended direction is shorter than one between its ends, so it is normalised again before
    // distances are measured along it.
    return {lerp(a.grip, b.grip, t), unit(lerp(a.direction, b.direction, t))};
}

// The fore-end, where the left hand holds the rifle.
V foreEnd(const Gun& gun) {
    return gun.grip + gun.direction * 0.32f + V{0, -0.03f, 0};
}

// Poles for reach: the right elbow goes out and down, the left mostly down and a little out.
const V rightElbowOut{-1.0f, -0.7f, 0.0f};
const V leftElbowDown{0.3f, -1.0f, 0.0f};

// The rotation whose columns are the three axes.
Q fromAxes(V x, V y, V z) {
    const float trace = x.x + y.y + z.z;
    Q q;
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(1.0f + trace);
        q = {0.25f * s, (y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s};
    } else if (x.x > y.y && x.x > z.z) {
        const float s = 2.0f * std::sqrt(1.0f + x.x - y.y - z.z);
        q = {(y.z - z.y) / s, 0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s};
    } else if (y.y > z.z) {
        // Taken by a half turn about y, for example: the trace is -1 and y.y is largest, so s = 2
        // * sqrt(4) = 4 and the result is (0, 0, 1, 0), where dividing by w would have meant
        // dividing by zero.
        const float s = 2.0f * std::sqrt(1.0f + y.y - x.x - z.z);
        q = {(z.x - x.z) / s, (y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s};
    } else {
        const float s = 2.0f * std::sqrt(1.0f + z.z - x.x - y.y);
        q = {(x.y - y.x) / s, (z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s};
    }
    return q;
}

// The right hand turned to the rifle: its +z along the barrel and its +y
// up, so that a gun hung on the hand lies along the rifle's line.
void gripGun(Body& body, const Gun& gun) {
    const int hand = boneAt("r_hand");
    const V forward = unit(gun.direction);
    // World up crossed with the barrel gives a level sideways axis, so the rifle is not rolled. A
    // barrel pointing straight up or down has no such axis and would take unit's fallback.
    const V side = unit(cross(V{0, 1, 0}, forward));
    const V up = cross(forward, side);
    // Cancels the forearm's rotation so that the hand faces the barrel in model space whatever the
    // arm does. This holds only while the arm is not moved afterwards.
    body.keys[hand].rotation = conj(modelRotation(body, bones[hand].parent)) * fromAxes(side, up, forward);
}

// gripGun comes after the right arm is solved, because it reads that forearm's final rotation.
void holdGun(Body& body, const Gun& gun) {
    reach(body, false, gun.grip, rightElbowOut);
    reach(body, true, foreEnd(gun), leftElbowDown);
    gripGun(body, gun);
}

// The rifle kicked back and up by the shot (0 none, 1 full).
Gun recoil(Gun gun, float kick) {
    // The grip moves back along the old barrel line before the barrel is tipped. A full kick is 7
    // cm back and 3 cm up, and a level barrel rises by about 14 degrees.
    gun.grip = gun.grip - gun.direction * (0.07f * kick) + V{0, 0.03f * kick, 0};
    gun.direction = unit(gun.direction + V{0, 0.25f * kick, 0});
    return gun;
}

// The cheek down on the stock.
void sight(Body& body, float amount) {
    turn(body, "head", yAxis, -8.0f * amount);
    turn(body, "head", xAxis, 10.0f * amount);
}

// The upper body turned by yaw degrees (left positive) over the spine.
void twist(Body& body, float yaw) {
    turn(body, "spine", yAxis, yaw * 0.3f);
    turn(body, "spine1", yAxis, yaw * 0.3f);
    turn(body, "chest", yAxis, yaw * 0.4f);
}

// Positive bends forward, negative back, half on each of two bones.
void lean(Body& body, float pitch) {
    turn(body, "spine1", xAxis, pitch * 0.5f);
    turn(body, "chest", xAxis, pitch * 0.5f);
}

// ---- Clips: a pose for every time, sampled into key frames.

using Pose = std::function<Body(float t)>;

// Samples the pose from 0 to the full length, both ends included, so a loop's last frame repeats
// its first. The outcome is passed to report and returned.
bool writeClip(const std::string& name, float seconds, const Pose& pose) {
    const std::string path = gesturesFolder + name;
    // About fifteen steps a second, plus one frame for the end: 2 seconds give 31 frames, and 0.5
    // seconds give 8 steps and 9 frames. At least two frames keep the division by count - 1 valid.
    const int count = std::max(2, static_cast<int>(std::ceil(seconds * 15.0f)) + 1);
    makeParent(path);
    bool ok = false;
    {
        zv::FileWriteStream out(path);
        // The order and width of these fields are the file format that KeyFrameResource::read
        // takes in; the bone and frame counts must fit in sixteen bits.
        ok = out.isOpen() && zv::writeValue(out, std::uint32_t(0)) &&
             zv::writeValue(out, static_cast<std::uint16_t>(boneCount)) &&
             zv::writeValue(out, static_cast<std::uint16_t>(count)) && zv::writeValue(out, seconds);
        for (int f = 0; ok && f < count; ++f) {
            const float t = seconds * static_cast<float>(f) / static_cast<float>(count - 1);
            const Body body = pose(t);
            ok = zv::writeValue(out, t);
            for (const Key& key : body.keys) {
                // Poses are worked out in metres; units() is applied only here, on the way to the
                // file. Rotations need no such step and are written with w first.
                const float position[3] = {units(key.position.x), units(key.position.y), units(key.position.z)};
                const float rotation[4] = {key.rotation.w, key.rotation.x, key.rotation.y, key.rotation.z};
                ok = ok && zv::writeValue(out, position) && zv::writeValue(out, rotation) &&
                     zv::writeValue(out, std::uint32_t(0));
            }
        }
        // close is called first so that it runs even after a failed write, and its own result
        // counts too. It must be done before the file is opened again for the check below.
        ok = out.close() == 0 && ok;
    }
    if (ok) {
        zv::FileReadStream in(path);
        const zv::Ref<zv::KeyFrameResource> back = zv::KeyFrameResource::read(in);
        // A file that loads but holds other counts than were written is a failure as well.
        ok = back.isValid() && back->boneCount() == static_cast<std::uint32_t>(boneCount) &&
             back->frameCount() == static_cast<std::uint32_t>(count);
    }
    report(ok, path);
    return ok;
}

// ---- The poses of the gestures.

Body aiming(Stance stance, float yaw, float kick, float t) {
    Body body = stanceBody(stance);
    breathe(body, t);
    twist(body, yaw);
    lean(body, -6.0f * kick);
    sight(body, 1.0f);
    holdGun(body, recoil(shouldered(body, yaw), kick));
    return body;
}

Body ready(Stance stance, float t) {
    Body body = stanceBody(stance);
    breathe(body, t);
    holdGun(body, lowReady(body));
    return body;
}

// A shot: the kick at once, easing back over the clip.
float kickAt(float t, float seconds) {
    // Full from 0.03 to 0.05 seconds, so the clip must be longer than 0.05. A 0.2 second clip has
    // four frames, and the first after the start, at 0.067, catches about 0.97 of the kick.
    return ease(0.0f, 0.03f, t) * (1.0f - ease(0.05f, seconds, t));
}

// A reload: the rifle brought down before the chest, the left hand to the
// pouch on the belt, up to the magazine with the clip, pressing the rounds
// home, and back to the fore-end.
Body reloading(Stance stance, float t) {
    // The times below are fixed seconds and do not stretch with the clip: it has to last at least
    // 2.4 seconds for the rifle to be back at the shoulder at its end.
    Body body = stanceBody(stance);
    const float down = hold(0.0f, 0.3f, 2.0f, 2.4f, t);
    lean(body, 10.0f * down);
    turn(body, "head", xAxis, 25.0f * down);
    const Gun aim = shouldered(body, 0.0f);
    Gun gun{aim.grip + V{0.05f, -0.2f, 0.05f}, unit(V{0.15f, 0.1f, 1.0f})};
    gun = mixGun(aim, gun, down);
    reach(body, false, gun.grip, rightElbowOut);
    // The offset is turned with the pelvis, so the pouch stays on the belt when he lies prone.
    const V pouch = modelPosition(body, "pelvis") + rotate(modelRotation(body, 0), V{0.18f, 0.12f, 0.16f});
    const V well = gun.grip + gun.direction * 0.1f + V{0, 0.1f, 0};
    // The sine repeats every 0.2 seconds and only its upper half counts, giving pushes of 3 cm at
    // 1.25 and 1.45 seconds; the hold fades the last one out.
    const float press =
        0.03f * std::max(0.0f, std::sin(2.0f * pi * (t - 1.2f) / 0.2f)) * hold(1.2f, 1.25f, 1.6f, 1.65f, t);
    V hand = lerp(foreEnd(gun), pouch, hold(0.2f, 0.6f, 0.8f, 1.1f, t));
    // This blend starts at 0.8, just as the hand leaves the pouch, and is complete by 1.15, so the
    // hand goes to the magazine without first returning to the fore-end. When it ends at 2.0 the
    // fore-end is what remains beneath it.
    hand = lerp(hand, well - V{0, press, 0}, hold(0.8f, 1.15f, 1.7f, 2.0f, t));
    reach(body, true, hand, leftElbowDown);
    return body;
}

// Working the bolt: the right hand up to the handle, back, forward, home.
Body cocking(Stance stance, float t) {
    Body body = stanceBody(stance);
    // The rifle is lowered first and raised last; the hand's moves lie within that time, and the
    // whole motion is over at 0.9 seconds.
    const float lowered = hold(0.0f, 0.15f, 0.75f, 0.9f, t);
    const Gun aim = shouldered(body, 0.0f);
    Gun gun = mixGun(aim, Gun{aim.grip + V{0.03f, -0.08f, 0.0f}, unit(V{0.1f, 0.05f, 1.0f})}, lowered);
    turn(body, "head", xAxis, 12.0f * lowered);
    const V bolt = gun.grip + V{-0.04f, 0.07f, 0.05f};
    const V pulled = bolt - gun.direction * 0.12f;
    V hand = lerp(gun.grip, bolt, hold(0.1f, 0.25f, 0.65f, 0.8f, t));
    // The pull runs from 0.3 to 0.62, inside the time the hand is on the handle (0.25 to 0.65), so
    // the bolt is home before the hand lets go.
    hand = lerp(hand, pulled, hold(0.3f, 0.42f, 0.5f, 0.62f, t));
    reach(body, false, hand, rightElbowOut);
    reach(body, true, foreEnd(gun), leftElbowDown);
    return body;
}

// A grenade thrown overarm with the left hand (the rifle stays in the
// right, held low): to the belt, up, wound back, over at release, through.
Body throwing(Stance stance, float release, float t) {
    // The timing is counted from release, the moment of the throw. release must be greater than
    // 1.2 so that the reach to the belt has a positive length, and the clip must run to release +
    // 0.75 for the arm to end at rest.
    Body body = stanceBody(stance);
    const float windUp = hold(release - 0.7f, release - 0.15f, release, release + 0.05f, t);
    const float through = hold(release - 0.05f, release + 0.2f, release + 0.3f, release + 0.75f, t);
    twist(body, -35.0f * windUp + 30.0f * through);
    lean(body, -12.0f * windUp + 20.0f * through);
    Gun gun = lowReady(body);
    gun.grip = gun.grip + V{-0.1f, -0.1f, -0.1f};
    reach(body, false, gun.grip, rightElbowOut);
    // Read after the twist and lean, so the hand's waypoints travel with the shoulder.
    const V shoulder = modelPosition(body, "l_upperarm");
    const V belt = modelPosition(body, "pelvis") + V{0.2f, 0.05f, 0.12f};
    const V rest = shoulder + V{0.1f, -0.45f, 0.15f};
    const V up = shoulder + V{0.05f, -0.15f, 0.3f};
    const V back = shoulder + V{0.25f, 0.2f, -0.3f};
    const V forward = shoulder + V{-0.1f, 0.0f, 0.5f};
    const V low = shoulder + V{-0.2f, -0.4f, 0.35f};
    // For a release at 2.1 the hand is at the belt from 0.9 to 1.0, up by 1.4, back by 1.95,
    // forward at 2.18, low at 2.45 and at rest at 2.85.
    const float fetch = release - 1.2f;
    // With the release at 1.3 the reach would begin at -0.4; the max starts it at 0, so the clip
    // still opens from the rest position.
    V hand = lerp(rest, belt, hold(std::max(0.0f, fetch - 0.5f), fetch, fetch + 0.1f, fetch + 0.4f, t));
    // Each blend starts from the result of the one above and takes over as its weight rises, so
    // these lines must stay in order of time.
    hand = lerp(hand, up, ease(fetch + 0.1f, fetch + 0.5f, t));
    hand = lerp(hand, back, windUp);
    hand = lerp(hand, forward, ease(release - 0.05f, release + 0.08f, t));
    hand = lerp(hand, low, ease(release + 0.08f, release + 0.35f, t));
    hand = lerp(hand, rest, ease(release + 0.35f, release + 0.75f, t));
    reach(body, true, hand, V{1.0f, -0.5f, -0.3f});
    return body;
}

// A butt stroke: wound back to the right, swung through, recovered.
Body striking(float t) {
    Body body;
    const float back = hold(0.0f, 0.35f, 0.4f, 0.55f, t);
    const float blow = hold(0.45f, 0.6f, 0.7f, 1.0f, t);
    twist(body, -40.0f * back + 35.0f * blow);
    lean(body, 15.0f * blow);
    turn(body, "l_thigh", xAxis, -20.0f * blow);
    const Gun readyGun = lowReady(body);
    const V shoulder = modelPosition(body, "r_upperarm");
    const Gun wound{shoulder + V{-0.1f, -0.15f, -0.1f}, unit(V{0.3f, 0.6f, 0.8f})};
    // The barrel points backward and down here, which brings the butt to the front for the blow.
    const Gun struck{shoulder + V{0.25f, 0.0f, 0.35f}, unit(V{-0.3f, -0.5f, -0.8f})};
    Gun gun = mixGun(readyGun, wound, back);
    // Laid over the wind-up: the two overlap from 0.45 to 0.55, so the swing begins before the
    // rifle has settled back to the ready hold.
    gun = mixGun(gun, struck, blow);
    reach(body, false, gun.grip, rightElbowOut);
    // The left hand is placed 0.25 m along the barrel, closer than the usual fore-end.
    reach(body, true, gun.grip + gun.direction * 0.25f, leftElbowDown);
    return body;
}

// A hit: the upper body thrown by the blow in a direction (its pitch back
// and its bend aside, degrees), then recovering.
Body wincing(float seconds, float pitch, float bend, float twistBy, float t) {
    Body body;
    // Full by 0.08 seconds and fading from 0.12 to the end, so seconds must be greater than 0.12
    // and should equal the clip's length, or the clip ends away from the ready pose.
    const float jolt = ease(0.0f, 0.08f, t) * (1.0f - ease(0.12f, seconds, t));
    // A negative pitch throws him back, as for a hit from the front; a positive one throws him
    // forward. The head adds 0.6 of it on top of the chest's.
    lean(body, pitch * jolt);
    turn(body, "chest", zAxis, bend * jolt);
    twist(body, twistBy * jolt);
    turn(body, "head", xAxis, pitch * 0.6f * jolt);
    holdGun(body, lowReady(body));
    return body;
}

// Ducking away: the head down behind raised forearms.
Body flinching(float t) {
    Body body;
    const float duck = hold(0.0f, 0.1f, 0.35f, 0.6f, t);
    lean(body, 25.0f * duck);
    turn(body, "head", xAxis, 25.0f * duck);
    // Taken in the head's own frame after the head and spine have bent, so the hands meet the face
    // where it has moved to.
    const V face =
        modelPosition(body, "head") + rotate(modelRotation(body, boneAt("head")), V{0, 0.05f, 0.2f});
    const Gun gun = lowReady(body);
    reach(body, false, lerp(gun.grip, face + V{-0.08f, 0, 0}, duck), rightElbowOut);
    reach(body, true, lerp(foreEnd(gun), face + V{0.08f, 0.02f, 0}, duck), leftElbowDown);
    return body;
}

// Gas: the left hand over the mouth, doubled over, coughing.
Body choking(float t) {
    Body body;
    // Swings between 0 and 1 every 0.3 seconds, so the bend pulses between 22 and 30 degrees while
    // he is doubled over.
    const float cough = 0.5f + 0.5f * std::sin(2.0f * pi * t / 0.3f);
    const float bent = hold(0.0f, 0.2f, 0.9f, 1.2f, t);
    lean(body, (22.0f + 8.0f * cough) * bent);
    turn(body, "head", xAxis, 15.0f * bent);
    const Gun gun = lowReady(body);
    reach(body, false, gun.grip, rightElbowOut);
    const V mouth =
        modelPosition(body, "head") + rotate(modelRotation(body, boneAt("head")), V{0, 0.02f, 0.14f});
    reach(body, true, lerp(foreEnd(gun), mouth, bent), leftElbowDown);
    return body;
}

// Waving the men in: the left arm raised, the forearm beckoning.
Body beckoning(float t) {
    Body body;
    const float raised = hold(0.0f, 0.25f, 1.25f, 1.5f, t);
    const V shoulder = modelPosition(body, "l_upperarm");
    const float wave = std::sin(2.0f * pi * t / 0.5f);
    // The hand moves between high and near (0.45 up, 0.05 ahead of the shoulder) and lower and
    // further out (0.25 up, 0.35 ahead), twice a second.
    const V up = shoulder + V{0.2f, 0.35f + 0.1f * wave, 0.2f - 0.15f * wave};
    const Gun gun = lowReady(body);
    reach(body, false, gun.grip, rightElbowOut);
    reach(body, true, lerp(foreEnd(gun), up, raised), V{1.0f, 0.0f, -0.3f});
    turn(body, "head", yAxis, 25.0f * raised);
    return body;
}

// A fidget: the left hand settles the helmet, the head tilts.
Body fidgeting(float t) {
    Body body;
    const float up = hold(0.3f, 0.8f, 1.6f, 2.1f, t);
    turn(body, "head", zAxis, 10.0f * up);
    turn(body, "head", xAxis, -8.0f * up);
    // The head's tilt is applied before this point is found, so the hand follows the helmet as it
    // moves.
    const V top =
        modelPosition(body, "head") + rotate(modelRotation(body, boneAt("head")), V{0.08f, 0.2f, 0.02f});
    const Gun gun = lowReady(body);
    reach(body, false, gun.grip, rightElbowOut);
    reach(body, true, lerp(foreEnd(gun), top, up), V{1.0f, 0.0f, 0.0f});
    return body;
}

// Cowering: crouched, arms over the head.
Body cowering(float t) {
    Body body = stanceBody(Stance::crouch);
    // Four sways fit in the two-second clip, so the loop closes.
    lean(body, 30.0f + 3.0f * std::sin(2.0f * pi * t / 0.5f));
    turn(body, "head", xAxis, 30.0f);
    const V head = modelPosition(body, "head");
    // The hands are placed from the head's position after the lean, and so rise and fall with it.
    // The poles point straight out to spread the elbows.
    reach(body, false, head + V{-0.1f, 0.15f, 0.08f}, V{-1, 0, 0});
    reach(body, true, head + V{0.1f, 0.15f, 0.08f}, V{1, 0, 0});
    return body;
}

// Gaits in place (the agent moves the body): strides, and what the arms
// and the rifle do meanwhile.
enum class Arms { swinging, pumping, rifle, flailing };

// One stride pair fills the given seconds. That value must equal the clip's length in the table,
// or the loop jumps at its end.
Body gait(float seconds, float swing, float lift, float bob, float pitch, Arms arms, float t) {
    Body body;
    const float phase = t / seconds;
    stride(body, phase, swing, lift, bob);
    lean(body, pitch);
    const float s = std::sin(2.0f * pi * phase);
    switch (arms) {
    case Arms::swinging:
        armsDown(body, 20.0f * s);
        break;
    case Arms::pumping:
        armsDown(body, 35.0f * s);
        // Adds to the 10 degrees the other way that armsDown gave, so the elbows end bent by 60.
        turn(body, "l_forearm", yAxis, -70.0f);
        turn(body, "r_forearm", yAxis, 70.0f);
        break;
    case Arms::rifle:
        holdGun(body, lowReady(body));
        break;
    case Arms::flailing:
        // These start from the rest pose, arms straight out, not from armsDown. The left arm goes
        // between 20 and 60 degrees above level and the right between 60 and 20, one rising as the
        // other falls.
        turn(body, "l_upperarm", zAxis, 40.0f + 20.0f * s);
        turn(body, "r_upperarm", zAxis, -40.0f + 20.0f * s);
        turn(body, "l_forearm", yAxis, -40.0f);
        turn(body, "r_forearm", yAxis, 40.0f);
        break;
    }
    return body;
}

// Running bent low behind cover.
Body crouchRun(float t) {
    Body body = gait(0.7f, 35.0f, 60.0f, 0.02f, 30.0f, Arms::rifle, t);
    body.keys[0].position.y -= 0.25f;
    // All about x, so these simply add to the stride: the thighs then swing between 60 degrees
    // forward and 10 back, and the knees bend between 35 and 95.
    turn(body, "l_thigh", xAxis, -25.0f);
    turn(body, "r_thigh", xAxis, -25.0f);
    turn(body, "l_calf", xAxis, 35.0f);
    turn(body, "r_calf", xAxis, 35.0f);
    holdGun(body, lowReady(body));
    return body;
}

// Sidesteps: the legs swing aside, the rifle aimed ahead.
Body sidestep(float side, float t) {
    Body body;
    const float phase = t / 0.7f;
    const float s = std::sin(2.0f * pi * phase);
    body.keys[0].position.y -= 0.03f * (1.0f - std::cos(4.0f * pi * phase)) * 0.5f;
    // The left leg moves in the first half of the cycle and the right in the second, both toward
    // the side given: 1 is his left, -1 his right.
    turn(body, "l_thigh", zAxis, side * 18.0f * std::max(0.0f, s));
    turn(body, "r_thigh", zAxis, side * 18.0f * std::max(0.0f, -s));
    turn(body, "l_calf", xAxis, 30.0f * std::max(0.0f, s));
    turn(body, "r_calf", xAxis, 30.0f * std::max(0.0f, -s));
    twist(body, -side * 20.0f);
    sight(body, 1.0f);
    // The rifle takes the same yaw as the torso, 20 degrees away from the side he steps to.
    holdGun(body, shouldered(body, -side * 20.0f));
    return body;
}

// A stumble: pitched forward, arms thrown out, caught again.
Body stumbling(float t) {
    Body body;
    const float fall = hold(0.0f, 0.25f, 0.4f, 0.8f, t);
    lean(body, 35.0f * fall);
    turn(body, "l_thigh", xAxis, -40.0f * fall);
    turn(body, "l_calf", xAxis, 50.0f * fall);
    const Gun gun = lowReady(body);
    const V chest = modelPosition(body, "chest");
    reach(body, false, lerp(gun.grip, chest + V{-0.4f, -0.1f, 0.35f}, fall), rightElbowOut);
    reach(body, true, lerp(foreEnd(gun), chest + V{0.45f, -0.05f, 0.35f}, fall), leftElbowDown);
    return body;
}

// Turning in place: a step around, the upper body leading.
Body turning(float side, float t) {
    Body body;
    const float phase = t / 0.6f;
    // Rises to 1 at mid-clip and falls back to 0, so the pose ends facing as it began; the turn
    // itself is not in the clip.
    const float lead = std::sin(pi * phase);
    twist(body, side * 20.0f * lead);
    turn(body, "pelvis", yAxis, side * 10.0f * lead);
    // The leg on the side of the turn steps in the first half: doubled and capped at 1, the phase
    // brings the sine back to zero at mid-clip and keeps it there. The other thigh moves in the
    // second half.
    turn(body, side > 0 ? "l_thigh" : "r_thigh", xAxis, -25.0f * std::sin(pi * std::min(1.0f, phase * 2.0f)));
    turn(body, side > 0 ? "l_calf" : "r_calf", xAxis, 40.0f * std::sin(pi * std::min(1.0f, phase * 2.0f)));
    turn(body, side > 0 ? "r_thigh" : "l_thigh", xAxis,
         -25.0f * std::sin(pi * std::clamp(phase * 2.0f - 1.0f, 0.0f, 1.0f)));
    holdGun(body, lowReady(body));
    return body;
}

// A wounded fall: from standing, the hand to the wound, down onto the
// ground: rolled over by roll degrees about the heading (positive: to his
// left) or pitched by pitch (positive: onto the face), and lying still.
Body falling(V wound, float roll, float pitch, float t) {
    const float clutch = ease(0.0f, 0.25f, t);
    const float down = ease(0.2f, 1.1f, t);
    Body standing;
    lean(standing, 20.0f * clutch);
    turn(standing, "head", xAxis, 20.0f * clutch);
    turn(standing, "l_calf", xAxis, 40.0f * clutch);
    turn(standing, "r_calf", xAxis, 40.0f * clutch);
    Body lying;
    lying.keys[0].position = {0.0f, 0.15f, 0.0f};
    // Lying turns the pelvis about z before x, and each further turn is in the bone's own frame;
    // swapping them would change which way a fall with both roll and pitch ends up.
    turn(lying, "pelvis", zAxis, -roll);
    turn(lying, "pelvis", xAxis, pitch);
    turn(lying, "l_thigh", xAxis, -20.0f);
    turn(lying, "l_calf", xAxis, 40.0f);
    turn(lying, "head", yAxis, roll * 0.3f);
    Body body = blend(standing, lying, down);
    // Replaces the blend's straight line in height with one that starts slowly: halfway through,
    // the pelvis is at about 0.79, where a line from 1.0 would give 0.575. It ends at 0.15, the
    // lying height set above.
    body.keys[0].position.y = 1.0f - 0.85f * down * down;
    // Found after the blend and the new height, so that the hands stay on the wound while the body
    // goes down.
    const V target = modelPosition(body, "pelvis") + rotate(modelRotation(body, 0), wound);
    reach(body, false, target + rotate(modelRotation(body, 0), V{-0.05f, 0, 0.05f}), rightElbowOut);
    reach(body, true, target + rotate(modelRotation(body, 0), V{0.05f, 0.05f, 0.05f}), leftElbowDown);
    return body;
}

// A stance change: the body eased from one stance's ready pose to the
// other's.
Body changing(Stance from, Stance to, float seconds, float t) {
    const float s = ease(0.0f, seconds, t);
    // Both ends are taken at time 0, the first frame of the matching idle clips, so a stance
    // change joins them without a jump. Prone uses the aiming pose because prone_idle.anim does.
    Body a = ready(from, 0.0f), b = ready(to, 0.0f);
    if (to == Stance::prone)
        b = aiming(to, 0.0f, 0.0f, 0.0f);
    if (from == Stance::prone)
        a = aiming(from, 0.0f, 0.0f, 0.0f);
    // Through a kneel on the way to or from the ground.
    if ((from == Stance::prone) != (to == Stance::prone) && from != Stance::crouch && to != Stance::crouch) {
        const Body knee = ready(Stance::crouch, 0.0f);
        // The two halves meet in the kneel at s = 0.5. Going to the ground in 1 second, t = 0.25
        // gives s of about 0.156, which is 0.31 of the way to the kneel.
        return s < 0.5f ? blend(a, knee, s * 2.0f) : blend(knee, b, s * 2.0f - 1.0f);
    }
    return blend(a, b, s);
}

// ---- The logic: every state, its layer, its clip and how it plays.

enum class Plays { loop, once, stays };

// One line of the logic text. The layer number here only decides whether SubSkeleton is written;
// the block a state lands in depends on which table holds it.
struct StateLine {
    const char* state;
    int layer;
    const char* clip; // null: no animation (the upper layer's rest)
    Plays plays;
    float fade;
    // Frames a second of the far-distance pictures; 0: the state has none
    // (it is drawn far away with the first layer's default).
    int impostorFps = 0;
};

// Looping is the default and adds no word. The leading spaces matter, since the result is appended
// straight to the line.
const char* playsText(Plays plays) {
    return plays == Plays::once ? " Once" : plays == Plays::stays ? " AnimOnce" : "";
}

} // namespace

// Writes the clips but only returns the logic text; logicPath is used here for nothing but the
// report, so saving the text is left to the caller.
std::string buildGestures(const std::string& logicPath) {
    using namespace zv::animstate;
    const Stance stand = Stance::stand, crouch = Stance::crouch, prone = Stance::prone;
    // The length is given here and often again inside the pose. The two must agree, because
    // writeClip samples up to the one while the pose is timed by the other.
    const struct {
        const char* file;
        float seconds;
        Pose pose;
    } clips[] = {
        // The whole body.
        {"idle_combat.anim", 2.0f, [=](float t) { return ready(stand, t); }},
        {"cower.anim", 2.0f, cowering},
        {"crouch_idle.anim", 2.0f, [=](float t) { return ready(crouch, t); }},
        {"prone_idle.anim", 2.0f, [=](float t) { return aiming(prone, 0.0f, 0.0f, t); }},
        {"aim_stand.anim", 2.0f, [=](float t) { return aiming(stand, 0.0f, 0.0f, t); }},
        {"aim_crouch.anim", 2.0f, [=](float t) { return aiming(crouch, 0.0f, 0.0f, t); }},
        {"walk_combat.anim", 1.0f,
         [](float t) { return gait(1.0f, 25.0f, 30.0f, 0.03f, 5.0f, Arms::rifle, t); }},
        {"jog.anim", 0.8f, [](float t) { return gait(0.8f, 35.0f, 55.0f, 0.04f, 6.0f, Arms::pumping, t); }},
        {"jog_combat.anim", 0.8f,
         [](float t) { return gait(0.8f, 35.0f, 55.0f, 0.04f, 8.0f, Arms::rifle, t); }},
        {"run.anim", 0.6f, [](float t) { return gait(0.6f, 45.0f, 80.0f, 0.05f, 12.0f, Arms::pumping, t); }},
        {"run_combat.anim", 0.6f,
         [](float t) { return gait(0.6f, 45.0f, 80.0f, 0.05f, 15.0f, Arms::rifle, t); }},
        {"run_panic.anim", 0.6f,
         [](float t) { return gait(0.6f, 45.0f, 80.0f, 0.05f, 5.0f, Arms::flailing, t); }},
        {"run_cover.anim", 0.7f, crouchRun},
        {"run_left.anim", 0.7f, [](float t) { return sidestep(1.0f, t); }},
        {"run_right.anim", 0.7f, [](float t) { return sidestep(-1.0f, t); }},
        {"stumble.anim", 0.8f, stumbling},
        {"turn_left.anim", 0.6f, [](float t) { return turning(1.0f, t); }},
        {"turn_right.anim", 0.6f, [](float t) { return turning(-1.0f, t); }},
        {"stand_to_crouch.anim", 0.5f, [=](float t) { return changing(stand, crouch, 0.5f, t); }},
        {"crouch_to_stand.anim", 0.5f, [=](float t) { return changing(crouch, stand, 0.5f, t); }},
        {"stand_to_prone.anim", 1.0f, [=](float t) { return changing(stand, prone, 1.0f, t); }},
        {"prone_to_stand.anim", 1.0f, [=](float t) { return changing(prone, stand, 1.0f, t); }},
        {"crouch_to_prone.anim", 0.8f, [=](float t) { return changing(crouch, prone, 0.8f, t); }},
        {"prone_to_crouch.anim", 0.8f, [=](float t) { return changing(prone, crouch, 0.8f, t); }},
        // Wounded falls by where the body was hit (and so which way it goes).
        {"fall_left_arm.anim", 1.4f,
         [](float t) {
             // +x is his left and y counts up from the pelvis: an arm wound 0.45 above it, with a
             // roll of 80 that lays him on that same side.
             return falling({0.25f, 0.45f, 0.0f}, 80.0f, 0.0f, t);
         }},
        {"fall_right_arm.anim", 1.4f,
         [](float t) {
             return falling({-0.25f, 0.45f, 0.0f}, -80.0f, 0.0f, t);
         }},
        {"fall_left_leg.anim", 1.4f,
         [](float t) {
             // Below the pelvis, so on the leg. Most of the fall is pitch, onto the face, with a
             // slight roll to the wounded side.
             return falling({0.1f, -0.3f, 0.08f}, 30.0f, 80.0f, t);
         }},
        {"fall_right_leg.anim", 1.4f,
         [](float t) {
             return falling({-0.1f, -0.3f, 0.08f}, -30.0f, 80.0f, t);
         }},
        {"fall_stabbed.anim", 1.4f,
         [](float t) {
             // The negative pitch lays him on his back.
             return falling({0.0f, 0.2f, 0.12f}, 0.0f, -85.0f, t);
         }},
        {"fall_forward.anim", 1.4f,
         [](float t) {
             return falling({0.1f, -0.5f, 0.08f}, 10.0f, 85.0f, t);
         }},
        // The upper body.
        {"fire_stand.anim", 0.2f, [=](float t) { return aiming(stand, 0.0f, kickAt(t, 0.2f), t); }},
        {"fire_left.anim", 0.2f, [=](float t) { return aiming(stand, 35.0f, kickAt(t, 0.2f), t); }},
        {"fire_right.anim", 0.2f, [=](float t) { return aiming(stand, -35.0f, kickAt(t, 0.2f), t); }},
        {"fire_prone.anim", 0.2f, [=](float t) { return aiming(prone, 0.0f, kickAt(t, 0.2f), t); }},
        {"aim_left.anim", 2.0f, [=](float t) { return aiming(stand, 35.0f, 0.0f, t); }},
        {"aim_right.anim", 2.0f, [=](float t) { return aiming(stand, -35.0f, 0.0f, t); }},
        {"reload_stand.anim", reloadSeconds, [=](float t) { return reloading(stand, t); }},
        {"reload_prone.anim", reloadSeconds, [=](float t) { return reloading(prone, t); }},
        {"cock_stand.anim", cockSeconds, [=](float t) { return cocking(stand, t); }},
        {"cock_prone.anim", cockSeconds, [=](float t) { return cocking(prone, t); }},
        {"melee.anim", 1.0f, striking},
        {"grenade_stand.anim", standingThrowSeconds, [=](float t) { return throwing(stand, 2.1f, t); }},
        {"grenade_crouch.anim", crouchedThrowSeconds, [=](float t) { return throwing(crouch, 1.3f, t); }},
        {"flinch.anim", 0.6f, flinching},
        {"wince_front.anim", 0.5f, [](float t) { return wincing(0.5f, -20.0f, 0.0f, 0.0f, t); }},
        {"wince_back.anim", 0.5f, [](float t) { return wincing(0.5f, 22.0f, 0.0f, 0.0f, t); }},
        {"wince_side.anim", 0.4f, [](float t) { return wincing(0.4f, 0.0f, 18.0f, 10.0f, t); }},
        {"wince_run.anim", 0.6f, [](float t) { return wincing(0.6f, 12.0f, -10.0f, 30.0f, t); }},
        {"gas.anim", 1.2f, choking},
        {"come_here.anim", 1.5f, beckoning},
        {"fidget.anim", 2.5f, fidgeting},
    };
    // A clip that fails is reported by writeClip and the rest are still written.
    for (const auto& clip : clips)
        writeClip(clip.file, clip.seconds, clip.pose);

    // The first line becomes the layer's default state, so idle must stay on top. Clip names must
    // match the table above by hand, except idle.anim and walk.anim, which it does not write.
    // Several states may share one clip.
    const StateLine body[] = {
        {idle, 0, "idle.anim", Plays::loop, 0.3f, 2},
        {idle0, 0, "idle.anim", Plays::loop, 0.3f},
        {idleFormation, 0, "idle.anim", Plays::loop, 0.3f},
        {idleCombat, 0, "idle_combat.anim", Plays::loop, 0.3f, 2},
        {idlePanic, 0, "cower.anim", Plays::loop, 0.3f},
        {crouchIdle, 0, "crouch_idle.anim", Plays::loop, 0.3f, 2},
        {proneIdle, 0, "prone_idle.anim", Plays::loop, 0.3f, 2},
        {aim, 0, "aim_stand.anim", Plays::loop, 0.25f, 2},
        {turretAim, 0, "aim_stand.anim", Plays::loop, 0.25f},
        {crouchAim, 0, "aim_crouch.anim", Plays::loop, 0.25f},
        {walk, 0, "walk.anim", Plays::loop, 0.25f, 8},
        {walkFormation, 0, "walk.anim", Plays::loop, 0.25f},
        {walkCombat, 0, "walk_combat.anim", Plays::loop, 0.25f, 8},
        {jog, 0, "jog.anim", Plays::loop, 0.25f},
        {jogFormation, 0, "jog.anim", Plays::loop, 0.25f},
        {jogCombat, 0, "jog_combat.anim", Plays::loop, 0.25f},
        {run, 0, "run.anim", Plays::loop, 0.2f, 10},
        {runFormation, 0, "run.anim", Plays::loop, 0.2f},
        {runCombat, 0, "run_combat.anim", Plays::loop, 0.2f, 10},
        {runPanic, 0, "run_panic.anim", Plays::loop, 0.2f},
        {runCover, 0, "run_cover.anim", Plays::loop, 0.2f},
        {runLeft, 0, "run_left.anim", Plays::loop, 0.2f},
        {runRight, 0, "run_right.anim", Plays::loop, 0.2f},
        {stumble, 0, "stumble.anim", Plays::once, 0.1f},
        {duckingToStanding, 0, "crouch_to_stand.anim", Plays::once, 0.1f},
        {standingToDucking, 0, "stand_to_crouch.anim", Plays::once, 0.1f},
        {proneToStanding, 0, "prone_to_stand.anim", Plays::once, 0.1f},
        {standingToProne, 0, "stand_to_prone.anim", Plays::once, 0.1f},
        {proneToDucking, 0, "prone_to_crouch.anim", Plays::once, 0.1f},
        {duckingToProne, 0, "crouch_to_prone.anim", Plays::once, 0.1f},
        {woundedLeftArm, 0, "fall_left_arm.anim", Plays::stays, 0.1f},
        {woundedRightArm, 0, "fall_right_arm.anim", Plays::stays, 0.1f},
        {woundedLeftLeg, 0, "fall_left_leg.anim", Plays::stays, 0.1f},
        {woundedRightLeg, 0, "fall_right_leg.anim", Plays::stays, 0.1f},
        {woundedStabbed, 0, "fall_stabbed.anim", Plays::stays, 0.1f},
        {woundedFallLeftLeg, 0, "fall_forward.anim", Plays::stays, 0.1f},
        {turnLeft, 0, "turn_left.anim", Plays::once, 0.1f},
        {turnRight, 0, "turn_right.anim", Plays::once, 0.1f},
    };
    // UpperBodyRest comes first to be the default and has no clip, so by default this layer names
    // nothing to play over the body. Crouching and kneeling states mostly name the standing clips.
    const StateLine upper[] = {
        {"UpperBodyRest", 1, nullptr, Plays::loop, 0.2f},
        {fire, 1, "fire_stand.anim", Plays::once, 0.03f},
        {fireLeft, 1, "fire_left.anim", Plays::once, 0.03f},
        {fireRight, 1, "fire_right.anim", Plays::once, 0.03f},
        {crouchingFire, 1, "fire_stand.anim", Plays::once, 0.03f},
        {crouchingFireLeft, 1, "fire_left.anim", Plays::once, 0.03f},
        {crouchingFireRight, 1, "fire_right.anim", Plays::once, 0.03f},
        {proneFire, 1, "fire_prone.anim", Plays::once, 0.03f},
        {turretFire, 1, "fire_stand.anim", Plays::once, 0.03f},
        {fireSecondary, 1, "fire_stand.anim", Plays::once, 0.03f},
        {crouchingFireSecondary, 1, "fire_stand.anim", Plays::once, 0.03f},
        {proneFireSecondary, 1, "fire_prone.anim", Plays::once, 0.03f},
        {aimLeft, 1, "aim_left.anim", Plays::loop, 0.25f},
        {aimRight, 1, "aim_right.anim", Plays::loop, 0.25f},
        {crouchAimLeft, 1, "aim_left.anim", Plays::loop, 0.25f},
        {crouchAimRight, 1, "aim_right.anim", Plays::loop, 0.25f},
        {standReload, 1, "reload_stand.anim", Plays::once, 0.15f},
        {kneelReload, 1, "reload_stand.anim", Plays::once, 0.15f},
        {proneReload, 1, "reload_prone.anim", Plays::once, 0.15f},
        {standCock, 1, "cock_stand.anim", Plays::once, 0.1f},
        {kneelCock, 1, "cock_stand.anim", Plays::once, 0.1f},
        {proneCock, 1, "cock_prone.anim", Plays::once, 0.1f},
        {melee, 1, "melee.anim", Plays::once, 0.1f},
        {standingAimGrenadeThrow, 1, "grenade_stand.anim", Plays::once, 0.15f},
        {crouchingIdleGrenadeThrow, 1, "grenade_crouch.anim", Plays::once, 0.15f},
        {flinch, 1, "flinch.anim", Plays::once, 0.05f},
        {standWince, 1, "wince_front.anim", Plays::once, 0.05f},
        {crouchWince, 1, "wince_front.anim", Plays::once, 0.05f},
        {gasWince, 1, "gas.anim", Plays::once, 0.1f},
        {runWince, 1, "wince_run.anim", Plays::once, 0.05f},
        {genericWince, 1, "wince_side.anim", Plays::once, 0.05f},
        {chaserWince, 1, "wince_back.anim", Plays::once, 0.05f},
        {comeHere, 1, "come_here.anim", Plays::once, 0.15f},
        {fidget0, 1, "fidget.anim", Plays::once, 0.3f},
    };

    std::string text = "// The soldiers' and villagers' animation logic: the whole body on the\n"
                       "// first layer, the upper body over it on the second, the head on the\n"
                       "// third. Written with its clips by the content builder.\n"
                       "Using base/character/anim\n"
                       "IdleCount 1\n";
    // Gathers the state names from both tables for the check at the end. The head layer's Look is
    // written by hand and is not entered.
    std::set<std::string> defined;
    auto layer = [&](const StateLine* lines, std::size_t count) {
        text += "Layer {\n";
        for (std::size_t i = 0; i < count; ++i) {
            const StateLine& s = lines[i];
            defined.insert(s.state);
            text += std::string("    S ") + s.state + " {" + (i == 0 ? " Default" : "");
            if (s.clip)
                text += std::string(" Anim ") + s.clip;
            text += playsText(s.plays);
            if (s.impostorFps > 0)
                text += " ImpostorFPS " + std::to_string(s.impostorFps);
            char fade[32];
            // %g keeps the text short, 0.3 rather than 0.300000, and rounds away the error of the
            // float.
            std::snprintf(fade, sizeof fade, " FadeTime %g", static_cast<double>(s.fade));
            text += fade;
            // Limits an upper-body clip to the bones from the spine on. The resting state has no
            // clip and needs no limit.
            if (s.layer == 1 && s.clip)
                text += " SubSkeleton spine";
            text += " }\n";
        }
        text += "}\n";
    };
    // The order of these calls is the order of the layers in the text, with the whole body first.
    layer(body, std::size(body));
    layer(upper, std::size(upper));
    // The head over both: the look corners blended by the brain's look
    // direction (a target to his left takes the second corner's turn).
    text +=
        "Layer {\n    S Look { Default AimPose look_ur.anim look_ul.anim look_dr.anim look_dl.anim }\n}\n";
    // Every name in characterAnimStates must appear in one of the tables. A gap is reported, but
    // the text is returned all the same; a state the list does not hold goes unnoticed, as
    // UpperBodyRest may.
    bool complete = true;
    for (const char* name : zv::characterAnimStates)
        complete = complete && defined.count(name) != 0;
    report(complete, logicPath);
    return text;
}

} // namespace content
