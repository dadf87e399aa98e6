#pragma once
// What the habit files share: reading and writing key values, random draws
// and small vector steps on the particle arrays.

#include <cmath>
#include <istream>
#include <ostream>

#include "core/Matrix.h"
#include "core/Random.h"
#include "core/TextTokens.h"
#include "core/Vector.h"
#include "effects/PSystem.h"

namespace zv::habit {

constexpr float degreesToRadians = pi / 180.0f;

// One value after the key; a value that does not read leaves the target
// alone and the stream usable, and the key counts as unhandled.
template <class T, class Reader> bool readWith(std::istream& in, T& target, Reader reader) {
    T value{};
    if (reader(in, value)) {
        target = value;
        return true;
    }
    if (!in.eof())
        in.clear();
    return false;
}
inline bool readValue(std::istream& in, float& target) {
    return readWith(in, target, [](std::istream& s, float& v) -> bool { return bool(readFloat(s, v)); });
}
inline bool readValue(std::istream& in, std::int32_t& target) {
    return readWith(in, target, [](std::istream& s, std::int32_t& v) -> bool { return bool(readInt(s, v)); });
}
inline bool readValue(std::istream& in, bool& target) {
    return readWith(in, target, [](std::istream& s, bool& v) -> bool { return bool(readBool(s, v)); });
}
// Three floats x, y, z.
inline bool readValue(std::istream& in, Vector4& target) {
    Vector4 v = target;
    if (!readValue(in, v.x) || !readValue(in, v.y) || !readValue(in, v.z))
        return false;
    target = v;
    return true;
}

inline void writeKey(std::ostream& out, const char* key, float value) {
    out << '\t' << key << ' ' << exactText(value) << '\n';
}
inline void writeKey(std::ostream& out, const char* key, std::int32_t value) {
    out << '\t' << key << ' ' << value << '\n';
}
inline void writeKey(std::ostream& out, const char* key, bool value) {
    out << '\t' << key << ' ' << (value ? 1 : 0) << '\n';
}
inline void writeKey(std::ostream& out, const char* key, const Vector4& value) {
    out << '\t' << key << ' ' << exactText(value.x) << ' ' << exactText(value.y) << ' ' << exactText(value.z)
        << '\n';
}
// A key without a value, written only when on.
inline void writeSwitch(std::ostream& out, const char* key, bool on) {
    if (on)
        out << '\t' << key << '\n';
}

inline float draw() {
    return globalRandom.nextFloat();
}
inline float signedDraw() {
    return 2.0f * globalRandom.nextFloat() - 1.0f;
}
// z, y and x of a vector, each a signed draw.
inline Vector4 signedDrawVector() {
    Vector4 r;
    r.z = signedDraw();
    r.y = signedDraw();
    r.x = signedDraw();
    r.w = 0.0f;
    return r;
}
// Zero stays zero.
inline Vector4 normalised(const Vector4& v) {
    const float length = v.length();
    return length > 0.0f ? Vector4(v.x / length, v.y / length, v.z / length, v.w) : v;
}
// A direction as a file stores it: normalised, unless it already is to
// within rounding, when it is kept bit for bit (normalising again would move
// its last bits on every save).
inline Vector4 settledDirection(const Vector4& v) {
    const Vector4 n = normalised(v);
    const bool unit =
        std::fabs(n.x - v.x) <= 1e-6f && std::fabs(n.y - v.y) <= 1e-6f && std::fabs(n.z - v.z) <= 1e-6f;
    return unit ? v : n;
}
// An angle kept in radians and written in degrees: the degrees that read
// back as the same radians (degrees x pi / 180) when there are such near the
// plain conversion, the nearest found first; every save of a value read from
// a file then writes the same text.
inline float storedDegrees(float radians) {
    const auto toRadians = [](float degrees) { return degrees * pi / 180.0f; };
    const auto nearestReading = [&](float target) {
        const float plain = target * 180.0f / pi;
        float up = plain, down = plain;
        for (int step = 0; step < 8; ++step) {
            if (toRadians(up) == target)
                return up;
            if (toRadians(down) == target)
                return down;
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
        }
        return plain;
    };
    const float degrees = nearestReading(radians);
    // No such degrees: those that read back as the radians this text gives.
    return toRadians(degrees) == radians ? degrees : nearestReading(toRadians(degrees));
}
inline float dot(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline void addScaled(Vector3& v, const Vector3& d, float s) {
    v.x += d.x * s;
    v.y += d.y * s;
    v.z += d.z * s;
}
inline void addScaled(Vector3& v, const Vector4& d, float s) {
    v.x += d.x * s;
    v.y += d.y * s;
    v.z += d.z * s;
}
inline Vector4 toVector4(const Vector3& v) {
    return {v.x, v.y, v.z, 0.0f};
}

// The fraction left after t seconds of a half-life; a half-life of 0 leaves
// everything at t = 0 (and nothing afterwards) rather than 0/0.
inline float decayOver(float halfLife, float t) {
    return t == 0.0f ? 1.0f : halfLifeFactor(halfLife, t);
}

// The system's arrays the habit needs, present; otherwise it leaves.
template <class... Arrays> bool present(const Arrays&... arrays) {
    return (arrays.exists() && ...);
}

} // namespace zv::habit
