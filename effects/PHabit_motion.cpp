// The habits that move particles and change their velocities.
//
// A particle born in this update already carries the part of the step that
// passed since its birth (its initial age); the catch-up habits apply their
// effect over that age first and then over the step.

#include <algorithm>
#include <cmath>

#include "effects/PHabit.h"
#include "effects/PHabit_local.h"
#include "effects/PSystem.h"

namespace zv {

using namespace habit;

// A newborn first covers its age, so one born 0.01 s before a step of 0.05 moves for 0.06 in all.
// Velocity changes made by habits that run earlier in the same update take effect here at once.
bool PHabitMove::update(PSystem& s, float dt) {
    if (!present(s.positions, s.velocities))
        return true;
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        if (s.isNewborn(i))
            addScaled(s.positions[i], s.velocities[i], s.ageOf(i));
        // PHabitRaycastMove sets this flag on a particle that rests where it hit.
        if (!(s.flags[i] & ParticleStuck))
            addScaled(s.positions[i], s.velocities[i], dt);
    }
    return true;
}

bool PHabitDrag::update(PSystem& s, float dt) {
    if (!present(s.velocities))
        return true;
    // The factor for the step is the same for all particles and is computed once. A newborn's
    // factor for its age multiplies with it, as decay over two spans compounds.
    const float step = decayOver(HalfLife, dt);
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        Vector3& v = s.velocities[i];
        float f = step;
        if (s.isNewborn(i))
            f *= decayOver(HalfLife, s.ageOf(i));
        v = Vector3(v.x * f, v.y * f, v.z * f);
    }
    return true;
}

bool PHabitDrag::parseKey(const std::string& key, std::istream& in) {
    return key == "HalfLife" && readValue(in, HalfLife);
}

bool PHabitDrag::writeKeys(std::ostream& out) const {
    writeKey(out, "HalfLife", HalfLife);
    return true;
}

// Changes only the vertical velocity; another habit must turn it into movement. A negative
// Acceleration pulls down: -10 with age 0.02 and step 0.05 gives a newborn -0.7.
bool PHabitGravity::update(PSystem& s, float dt) {
    if (!present(s.velocities))
        return true;
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        if (s.isNewborn(i))
            s.velocities[i].y += Acceleration * s.ageOf(i);
        s.velocities[i].y += Acceleration * dt;
    }
    return true;
}

bool PHabitGravity::parseKey(const std::string& key, std::istream& in) {
    return key == "Acceleration" && readValue(in, Acceleration);
}

bool PHabitGravity::writeKeys(std::ostream& out) const {
    writeKey(out, "Acceleration", Acceleration);
    return true;
}

// Speed 10 with SpeedVariation 0.2 gives 8 to 12. PHabitShoot draws its speeds here too.
float PHabitExplode::drawSpeed() const {
    const float lo = (1.0f - SpeedVariation) * Speed;
    const float hi = (1.0f + SpeedVariation) * Speed;
    return lo + draw() * (hi - lo);
}

// A push at birth, added to the velocity rather than replacing it, so several such habits add up.
// hasSpawned spares the loop when nothing was born.
bool PHabitExplode::update(PSystem& s, float) {
    if (!s.hasSpawned() || !present(s.velocities))
        return true;
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isNewborn(i))
            continue;
        const Vector4 r = normalised(signedDrawVector());
        addScaled(s.velocities[i], r, drawSpeed());
    }
    return true;
}

bool PHabitExplode::parseKey(const std::string& key, std::istream& in) {
    if (key == "SpeedVariation") {
        if (!readValue(in, SpeedVariation))
            return false;
        // Above 1 the lower end of drawSpeed would turn negative and throw particles the opposite
        // way.
        SpeedVariation = std::clamp(SpeedVariation, 0.0f, 1.0f);
        return true;
    }
    return key == "Speed" && readValue(in, Speed);
}

bool PHabitExplode::writeKeys(std::ostream& out) const {
    writeKey(out, "SpeedVariation", SpeedVariation);
    writeKey(out, "Speed", Speed);
    return true;
}

namespace {

// The axis a turned away by a random amount up to tan(half angle): a
// deviation of length draw x h along the part of a random vector that
// leaves the axis.
Vector4 deviate(const Vector4& a, float h) {
    const Vector4 r = signedDrawVector();
    const float k = dot(a, r);
    const Vector4 p = r * (1.0f - k);
    const float o = draw() * h;
    const float length = p.length();
    // p is scaled to length o before it is added. The sum is not of unit length, so both callers
    // normalise it. A zero p cannot be scaled and leaves a as it is.
    return length > 0.0f ? a + p * (o / length) : a;
}

} // namespace

bool PHabitShoot::update(PSystem& s, float) {
    if (!s.hasSpawned() || !present(s.velocities))
        return true;
    Vector4 a = normalised(Direction);
    // With w 0 the translation in the emitter's matrix does not touch the direction.
    a.w = 0.0f;
    a.transform(s.emitterMatrix);
    // Half the angle is used: 90 degrees give tan 45, a deviation of up to 1. An angle of 0 sends
    // the particles straight along a.
    const float h = std::tan(Angle * 0.5f * degreesToRadians);
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isNewborn(i))
            continue;
        const Vector4 v = deviate(a, h);
        addScaled(s.velocities[i], normalised(v), drawSpeed());
    }
    return true;
}

// Picks a fresh Direction around OrientationDirection at each reset, so that a whole burst can
// lean one way. This overwrites Direction; with an OrientationAngle of 0 or less the parsed one
// stays.
void PHabitShoot::reset() {
    if (OrientationAngle <= 0.0f)
        return;
    const Vector4 b = normalised(OrientationDirection);
    Direction = normalised(deviate(b, std::tan(OrientationAngle * 0.5f * degreesToRadians)));
}

bool PHabitShoot::parseKey(const std::string& key, std::istream& in) {
    if (PHabitExplode::parseKey(key, in))
        return true;
    if (key == "Direction" || key == "OrientationDirection") {
        Vector4& target = key == "Direction" ? Direction : OrientationDirection;
        if (!readValue(in, target))
            return false;
        target = settledDirection(target);
        return true;
    }
    if (key == "Angle")
        return readValue(in, Angle);
    return key == "OrientationAngle" && readValue(in, OrientationAngle);
}

bool PHabitShoot::writeKeys(std::ostream& out) const {
    PHabitExplode::writeKeys(out);
    writeKey(out, "Direction", Direction);
    writeKey(out, "Angle", Angle);
    writeKey(out, "OrientationDirection", OrientationDirection);
    writeKey(out, "OrientationAngle", OrientationAngle);
    return true;
}

namespace {

// A sine of period 2 pi from a parabola: fast, and smooth enough for wind.
float fastSine(float x) {
    // fmod keeps the sign of its first argument, so a positive remainder needs pi taken away and a
    // negative one pi added to land between -pi and pi. For x = pi/2, a is pi/2 and the parabola
    // gives 2 - 1 = 1.
    float a = std::fmod(x + pi, 6.2831855f);
    a = a > 0.0f ? a - pi : a + pi;
    return 1.2732395f * a - 0.40528473f * a * std::fabs(a);
}

} // namespace

bool PHabitWind::update(PSystem& s, float dt) {
    if (!present(s.velocities))
        return true;
    // All particles share this phase, which runs through a gust cycle in 2 pi x GustTiming
    // seconds.
    gustPhase += dt / GustTiming;
    const float gust = std::clamp((fastSine(gustPhase) + 1.0f) * 0.5f, 0.0f, 1.0f);
    // The tenth power turns the smooth wave into short gusts over the steady Strength: at half
    // height it adds about 0.001 of GustStrength, at the crest all of it.
    const Vector4 wind = Direction * (std::pow(gust, 10.0f) * GustStrength + Strength);
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        const float age = s.ageOf(i);
        // The updraft follows each particle's own age, so particles of different ages are lifted
        // at different moments. Here too a high power keeps the lift brief.
        const float o = fastSine(age / UpdraftTiming) * 0.5f + 0.5f;
        const float u = std::pow(o, 9.0f) * UpdraftStrength;
        const float step = s.isNewborn(i) ? age + dt : dt;
        addScaled(s.velocities[i], wind + UpdraftDirection * u, step);
    }
    return true;
}

bool PHabitWind::parseKey(const std::string& key, std::istream& in) {
    if (key == "Direction" || key == "UpdraftDirection") {
        Vector4& target = key == "Direction" ? Direction : UpdraftDirection;
        if (!readValue(in, target))
            return false;
        target = settledDirection(target);
        return true;
    }
    // Pointers to members let one loop read the plain floats; a new one needs a row here and a
    // line in writeKeys.
    static const struct {
        const char* key;
        float PHabitWind::*value;
    } floats[] = {{"Strength", &PHabitWind::Strength},
                  {"GustStrength", &PHabitWind::GustStrength},
                  {"GustTiming", &PHabitWind::GustTiming},
                  {"UpdraftTiming", &PHabitWind::UpdraftTiming},
                  {"UpdraftStrength", &PHabitWind::UpdraftStrength}};
    for (const auto& f : floats)
        if (key == f.key)
            return readValue(in, this->*f.value);
    return false;
}

bool PHabitWind::writeKeys(std::ostream& out) const {
    writeKey(out, "Direction", Direction);
    writeKey(out, "UpdraftDirection", UpdraftDirection);
    writeKey(out, "Strength", Strength);
    writeKey(out, "GustStrength", GustStrength);
    writeKey(out, "GustTiming", GustTiming);
    writeKey(out, "UpdraftTiming", UpdraftTiming);
    writeKey(out, "UpdraftStrength", UpdraftStrength);
    return true;
}

bool PHabitRandomSpawn::update(PSystem& s, float) {
    if (!s.hasSpawned() || !present(s.positions))
        return true;
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isNewborn(i))
            continue;
        Vector4 d;
        // An axis is open only where its entry is 1, so 1 0 1 scatters over a flat disc in x and
        // z.
        d.z = Dimensions[2] == 1 ? signedDraw() : 0.0f;
        d.y = Dimensions[1] == 1 ? signedDraw() : 0.0f;
        d.x = Dimensions[0] == 1 ? signedDraw() : 0.0f;
        d.w = 0.0f;
        // The square root spreads the points evenly over the disc or ball's
        // radius rather than bunching them at the centre.
        addScaled(s.positions[i], normalised(d), std::sqrt(draw()) * Radius);
        // The extra push may point along closed axes too, as Dimensions is not asked.
        if (Speed > 0.0f && s.velocities.exists()) {
            Vector4 v;
            v.x = signedDraw();
            v.y = signedDraw();
            v.z = signedDraw();
            v.w = 0.0f;
            addScaled(s.velocities[i], normalised(v), draw() * Speed);
        }
    }
    return true;
}

bool PHabitRandomSpawn::parseKey(const std::string& key, std::istream& in) {
    if (key == "Radius")
        return readValue(in, Radius);
    if (key == "Speed")
        return readValue(in, Speed);
    // The reads stop at the first failure, with the earlier entries already changed.
    if (key == "Dimensions")
        return readValue(in, Dimensions[0]) && readValue(in, Dimensions[1]) && readValue(in, Dimensions[2]);
    return false;
}

bool PHabitRandomSpawn::writeKeys(std::ostream& out) const {
    writeKey(out, "Radius", Radius);
    writeKey(out, "Speed", Speed);
    // The three entries share one line, in the order parseKey reads them.
    out << "\tDimensions " << Dimensions[0] << ' ' << Dimensions[1] << ' ' << Dimensions[2] << '\n';
    return true;
}

bool PHabitVacillate::update(PSystem& s, float dt) {
    if (!present(s.velocities))
        return true;
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        // The bend scales with the step and shrinks as the particle ages, so HalfLife sets how
        // soon paths straighten.
        const float bound = decayOver(HalfLife, s.ageOf(i)) * Wiggle * dt;
        Vector3& velocity = s.velocities[i];
        const Vector4 v0 = toVector4(velocity);
        const float speed = v0.length();
        const Vector4 r = globalRandom.rangeVector(Vector4(-bound, -bound, -bound, 0.0f),
                                                   Vector4(bound, bound, bound, 0.0f));
        // Multiplying by speed makes fast and slow particles turn alike, and the rescaling below
        // keeps the speed. From (10, 0, 0) with r (0, 0.1, 0) comes (10, 1, 0), then about (9.95,
        // 0.995, 0).
        const Vector4 v = v0 + r * speed;
        const float length = v.length();
        if (length > 0.0f)
            velocity = Vector3(v.x / length * speed, v.y / length * speed, v.z / length * speed);
    }
    return true;
}

bool PHabitVacillate::parseKey(const std::string& key, std::istream& in) {
    if (key == "HalfLife")
        return readValue(in, HalfLife);
    return key == "Wiggle" && readValue(in, Wiggle);
}

bool PHabitVacillate::writeKeys(std::ostream& out) const {
    writeKey(out, "HalfLife", HalfLife);
    writeKey(out, "Wiggle", Wiggle);
    return true;
}

} // namespace zv
