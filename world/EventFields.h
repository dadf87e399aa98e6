#pragma once
// One field list drives both the reader and the writer of an event body.
//
// A class lists its stored fields in stream order in a template member
// fields(V&); the reader skips a field marked with a version the stream
// predates and gives it its old value instead, the writer always writes it:
//
//     template <class V> void fields(V& v) {
//         v.text(destination);
//         v.f32(radius, 23, 0.0f);   // stored from version 23 on
//     }

#include <cstdint>
#include <string>

#include "core/Stream.h"
#include "core/Vector.h"
#include "world/Event.h"

namespace zv {

class EventBodyReader {
public:
    explicit EventBodyReader(FileReadStream& in) : mIn(in) {}
    bool ok() const { return mOk; }

    void text(std::string& value, int from = 0);
    // One byte, set when not 0.
    void flag(std::uint8_t& value, int from = 0, std::uint8_t old = 0);
    // One byte, set only when exactly 1.
    void flagExactlyOne(std::uint8_t& value);
    void byte(std::uint8_t& value);
    void byte(std::int32_t& value);
    void f32(float& value, int from = 0, float old = 0.0f);
    void i32(std::int32_t& value, int from = 0, std::int32_t old = 0);
    // Two bytes, sign-extended.
    void i16(std::int32_t& value);
    // Three floats; w is left as it is.
    void xyz(Vector4& value);

private:
    bool gated(int from) const { return mIn.getVersion() < from; }
    FileReadStream& mIn;
    bool mOk = true;
};

class EventBodyWriter {
public:
    explicit EventBodyWriter(FileWriteStream& out) : mOut(out) {}
    bool ok() const { return mOk; }

    void text(const std::string& value, int = 0);
    void flag(const std::uint8_t& value, int = 0, std::uint8_t = 0);
    void flagExactlyOne(const std::uint8_t& value) { flag(value); }
    void byte(const std::uint8_t& value);
    void byte(const std::int32_t& value);
    void f32(const float& value, int = 0, float = 0.0f);
    void i32(const std::int32_t& value, int = 0, std::int32_t = 0);
    void i16(const std::int32_t& value);
    void xyz(const Vector4& value);

private:
    FileWriteStream& mOut;
    bool mOk = true;
};

// An event class whose body is its fields() list.
template <class Self, std::uint32_t Type, class Base = Event> class FieldEvent : public Base {
public:
    std::uint32_t getType() const override { return Type; }
    bool read(FileReadStream& in) override {
        EventBodyReader reader(in);
        static_cast<Self*>(this)->fields(reader);
        return reader.ok();
    }
    bool write(FileWriteStream& out) const override {
        EventBodyWriter writer(out);
        // fields() only reads the members when given a writer.
        const_cast<Self*>(static_cast<const Self*>(this))->fields(writer);
        return writer.ok();
    }
};

} // namespace zv
