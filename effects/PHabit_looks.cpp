// The habits of appearance and lifetime: fades, spin, growth, splash
// columns and one-update flashes.

#include <algorithm>
#include <array>
#include <cmath>

#include "effects/PHabit.h"
#include "effects/PHabit_local.h"
#include "effects/PSystem.h"

namespace zv {

using namespace habit;

// Raises LifeTime until both fades fit one after the other, then gives the age at which the fade
// out begins. With FadeInTime 1, FadeOutTime 2 and LifeTime 0, LifeTime becomes 3 and the result
// is 1.
float PHabitAlphaFade::fadeOutStart() {
    LifeTime = std::max(LifeTime, FadeInTime + FadeOutTime);
    return LifeTime - FadeOutTime;
}

// Alpha is worked out afresh from the age on each update, so it does not depend on the alpha
// stored before.
bool PHabitAlphaFade::update(PSystem& s, float) {
    if (!present(s.colors, s.ages))
        return true;
    const float outStart = fadeOutStart();
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        const float a = s.ages[i];
        std::uint8_t& alpha = s.colors[i].a;
        if (FadeInTime > a && a >= 0.0f) {
            // t falls from 1 to 0, so alpha rises fast and then eases in: halfway it is 255 x
            // 0.75, stored as 191. With FadeInTime 0 an age from 0 up does not get here, which
            // keeps the division away from zero.
            const float t = 1.0f - a / FadeInTime;
            alpha = static_cast<std::uint8_t>(255.0f * (1.0f - t * t));
        } else if (outStart < a && a < LifeTime) {
            // Halfway t is 0.5 and alpha is 63. With FadeOutTime 0, outStart equals LifeTime and
            // this division is not reached.
            const float t = 1.0f - (a - outStart) / FadeOutTime;
            alpha = static_cast<std::uint8_t>(255.0f * t * t);
        } else if (!(a >= LifeTime)) {
            alpha = 255;
        } else {
            alpha = 0;
            if (KillOnFinished)
                s.killParticle(i);
        }
    }
    return true;
}

// False means an unknown key or a value that could not be read; PHabitColorFade then tries its own
// keys.
bool PHabitAlphaFade::parseKey(const std::string& key, std::istream& in) {
    if (key == "FadeInTime")
        return readValue(in, FadeInTime);
    if (key == "FadeOutTime")
        return readValue(in, FadeOutTime);
    if (key == "KillOnFinished")
        return readValue(in, KillOnFinished);
    if (key == "LifeTime") {
        if (!readValue(in, LifeTime))
            return false;
        // Covers the fades known at this point of the block.
        fadeOutStart();
        return true;
    }
    return false;
}

// Being const, this computes the raised life time for the output instead of calling fadeOutStart,
// which changes the field.
bool PHabitAlphaFade::writeKeys(std::ostream& out) const {
    writeKey(out, "FadeInTime", FadeInTime);
    writeKey(out, "FadeOutTime", FadeOutTime);
    // The life time the fades run with: read after both fades, it stays.
    writeKey(out, "LifeTime", std::max(LifeTime, FadeInTime + FadeOutTime));
    writeKey(out, "KillOnFinished", KillOnFinished);
    return true;
}

// Blends from PrimaryColor to SecondaryColor during the fade in and back during the fade out, on
// the inherited times. Alpha is not written, so this habit can run beside an alpha fade.
bool PHabitColorFade::update(PSystem& s, float) {
    if (!present(s.colors, s.ages))
        return true;
    const float outStart = fadeOutStart();
    // Clamping keeps the blend within a byte, since converting a float outside that range is
    // undefined.
    const float first[3] = {std::clamp(PrimaryColor.x, 0.0f, 1.0f), std::clamp(PrimaryColor.y, 0.0f, 1.0f),
                            std::clamp(PrimaryColor.z, 0.0f, 1.0f)};
    const float second[3] = {std::clamp(SecondaryColor.x, 0.0f, 1.0f), std::clamp(SecondaryColor.y, 0.0f, 1.0f),
                             std::clamp(SecondaryColor.z, 0.0f, 1.0f)};
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        const float a = s.ages[i];
        ParticleColor& c = s.colors[i];
        std::uint8_t* rgb[3] = {&c.r, &c.g, &c.b};
        float w = 0.0f;
        if (FadeInTime > a && a > 0.0f) {
            const float t = 1.0f - a / FadeInTime;
            w = 1.0f - t * t;
        } else if (outStart < a && a < LifeTime) {
            const float t = 1.0f - (a - outStart) / FadeOutTime;
            w = t * t;
        } else {
            const bool over = a > LifeTime;
            if (over && KillOnFinished)
                s.killParticle(i);
            for (int k = 0; k < 3; ++k)
                *rgb[k] = over ? primary[k] : secondary[k];
            continue;
        }
        // w is the share of SecondaryColor. Its two ends take the bytes settled by parseKey;
        // between them the float colours are mixed, so w 0.75 on a channel going from 0 to 1
        // stores 191.
        for (int k = 0; k < 3; ++k) {
            if (w >= 1.0f)
                *rgb[k] = secondary[k];
            else if (w <= 0.0f)
                *rgb[k] = primary[k];
            else
                *rgb[k] = static_cast<std::uint8_t>(255.0f * (w * second[k] + (1.0f - w) * first[k]));
        }
    }
    return true;
}

bool PHabitColorFade::parseKey(const std::string& key, std::istream& in) {
    if (PHabitAlphaFade::parseKey(key, in))
        return true;
    if (key != "PrimaryColor" && key != "SecondaryColor")
        return false;
    const bool first = key == "PrimaryColor";
    Vector4& colour = first ? PrimaryColor : SecondaryColor;
    if (!readValue(in, colour))
        return false;
    // The bytes change only after a good read and are cut down to whole numbers, so 0.5 becomes
    // 127. The vector keeps the value as read, and writeKeys puts that out.
    std::uint8_t* bytes = first ? primary : secondary;
    const float components[3] = {colour.x, colour.y, colour.z};
    for (int k = 0; k < 3; ++k)
        bytes[k] = static_cast<std::uint8_t>(std::clamp(components[k], 0.0f, 1.0f) * 255.0f);
    return true;
}

bool PHabitColorFade::writeKeys(std::ostream& out) const {
    PHabitAlphaFade::writeKeys(out);
    writeKey(out, "PrimaryColor", PrimaryColor);
    writeKey(out, "SecondaryColor", SecondaryColor);
    return true;
}

// Turns each live particle by its own speed in spins, which is drawn here at birth and afterwards
// only read. A newborn also turns for the time since its birth.
bool PHabitSpin::update(PSystem& s, float dt) {
    if (!present(s.rotations, s.spins))
        return true;
    const float lo = (1.0f - SpeedVariation) * Speed;
    const float hi = (1.0f + SpeedVariation) * Speed;
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        const bool newborn = s.isNewborn(i);
        const float step = newborn ? s.ageOf(i) + dt : dt;
        // A spin other than 0 counts as already chosen and is kept. Speed 2 with SpeedVariation
        // 0.25 draws from 1.5 to 2.5.
        if (newborn && s.spins[i] == 0.0f)
            s.spins[i] = lo + draw() * (hi - lo);
        s.rotations[i] += s.spins[i] * step;
    }
    return true;
}

bool PHabitSpin::parseKey(const std::string& key, std::istream& in) {
    if (key == "Speed") {
        float degrees = 0.0f;
        if (!readValue(in, degrees))
            return false;
        // Blocks hold degrees, the field radians: 180 becomes pi. writeKeys goes back through
        // storedDegrees.
        Speed = degrees * pi / 180.0f;
        return true;
    }
    return key == "SpeedVariation" && readValue(in, SpeedVariation);
}

bool PHabitSpin::writeKeys(std::ostream& out) const {
    writeKey(out, "Speed", storedDegrees(Speed));
    writeKey(out, "SpeedVariation", SpeedVariation);
    return true;
}

namespace {

// Thirty random unit axes for the whole program, made on first use, so that
// neighbouring particles tumble about different axes.
const std::array<Vector4, 30>& jitterAxes() {
    // Filled on the first call and unchanged after it, so a slot keeps its jitter axis from update
    // to update.
    static const std::array<Vector4, 30> axes = [] {
        std::array<Vector4, 30> table;
        for (Vector4& axis : table)
            axis = normalised(
                globalRandom.rangeVector(Vector4(-1.0f, -1.0f, -1.0f, 0.0f), Vector4(1.0f, 1.0f, 1.0f, 0.0f)));
        return table;
    }();
    return axes;
}

void normalise(Quaternion& q) {
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length > 0.0f)
        q = {q.w / length, q.x / length, q.y / length, q.z / length};
}

} // namespace

// The flat spin runs first because it draws the speeds that the loop below reads. It returns true
// even when its arrays fail the check, so they are checked again here.
bool PHabitSpin3D::update(PSystem& s, float dt) {
    if (!present(s.orientations) || !PHabitSpin::update(s, dt) || !present(s.rotations, s.spins))
        return true;
    const std::array<Vector4, 30>& table = jitterAxes();
    for (std::uint32_t j = 0; j < s.Count; ++j) {
        if (!s.isLive(j))
            continue;
        // AxisVariance 0 gives all particles the plain Axis; larger values tilt it further. Slots
        // 0 and 30 share a jitter axis.
        const Vector4 axis = normalised(Axis + table[j % 30] * AxisVariance);
        Quaternion step;
        step.setAxisAngle(s.spins[j] * dt, axis);
        Quaternion& q = s.orientations[j];
        Quaternion::multiply(q, step, q);
        // Rounding errors build up over many small turns, so the length is brought back to 1 each
        // time.
        normalise(q);
    }
    return true;
}

bool PHabitSpin3D::parseKey(const std::string& key, std::istream& in) {
    if (PHabitSpin::parseKey(key, in))
        return true;
    if (key == "Axis")
        return readValue(in, Axis);
    return key == "AxisVariance" && readValue(in, AxisVariance);
}

bool PHabitSpin3D::writeKeys(std::ostream& out) const {
    PHabitSpin::writeKeys(out);
    writeKey(out, "Axis", Axis);
    writeKey(out, "AxisVariance", AxisVariance);
    return true;
}

bool PHabitGrow::update(PSystem& s, float) {
    if (!present(s.sizes, s.ages))
        return true;
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        // Grown particles keep the last size written. With GrowLength 0, ages from 0 up do not
        // reach the division.
        if (!s.isLive(i) || !(s.ages[i] < GrowLength))
            continue;
        const float d = 1.0f - s.ages[i] / GrowLength;
        // Quick at first, then slow: halfway d is 0.5 and 0.9375 of the growth is done, so going
        // from 1 to 3 gives 2.875.
        const float e = (FinalSize - InitialSize) * (1.0f - d * d * d * d) + InitialSize;
        s.sizes[i] = {-e, e, e, -e};
    }
    return true;
}

bool PHabitGrow::parseKey(const std::string& key, std::istream& in) {
    if (key == "InitialSize")
        return readValue(in, InitialSize);
    if (key == "FinalSize")
        return readValue(in, FinalSize);
    return key == "GrowLength" && readValue(in, GrowLength);
}

bool PHabitGrow::writeKeys(std::ostream& out) const {
    writeKey(out, "InitialSize", InitialSize);
    writeKey(out, "FinalSize", FinalSize);
    writeKey(out, "GrowLength", GrowLength);
    return true;
}

bool PHabitSplash::update(PSystem& s, float) {
    if (!present(s.ages, s.sizes))
        return true;
    // The flight time of a throw that peaks at MaxHeight under 32.15 units/s^2.
    const float flight = 2.0f * std::sqrt(2.0f * MaxHeight / 32.15f);
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        const float a = s.ages[i];
        // Launch speed times age minus the fall, held at 0 after landing. With MaxHeight 16.075
        // flight is 2, and the height is 16.075 at age 1 and 0 at age 2.
        const float height = std::max(flight * 32.15f * 0.5f * a - 16.075f * a * a, 0.0f);
        // Without a flight (MaxHeight 0) the column is at once full width.
        const float spread = flight > 0.0f ? std::min(a / flight, 1.0f) : 1.0f;
        const float width = StartWidth + (FinalWidth - StartWidth) * spread;
        s.sizes[i] = {-width, width, height, 0.0f};
        // Only on the way down: vBottom goes from 0 at the peak to 0.6 at landing.
        if (a > flight * 0.5f && s.texCoords.exists())
            s.texCoords[i].vBottom = (1.0f - (MaxHeight > 0.0f ? height / MaxHeight : 0.0f)) * 0.6f;
    }
    return true;
}

bool PHabitSplash::parseKey(const std::string& key, std::istream& in) {
    if (key == "MaxHeight")
        return readValue(in, MaxHeight);
    if (key == "FinalWidth")
        return readValue(in, FinalWidth);
    return key == "StartWidth" && readValue(in, StartWidth);
}

bool PHabitSplash::writeKeys(std::ostream& out) const {
    writeKey(out, "MaxHeight", MaxHeight);
    writeKey(out, "FinalWidth", FinalWidth);
    writeKey(out, "StartWidth", StartWidth);
    return true;
}

// A particle is spared in the update that bears it and killed once it no longer counts as newborn.
bool PHabitFlash::update(PSystem& s, float) {
    for (std::uint32_t i = 0; i < s.Count; ++i)
        if (s.isLive(i) && !s.isNewborn(i))
            s.killParticle(i);
    return true;
}

} // namespace zv
