/*
 * Moves single event fields between memory and a stream, one call per field, with the reader and
 * writer methods mirroring each other in byte width. The calls carry no tags or lengths to
 * resynchronise on, so both sides must visit fields in the same order. Once a read fails, mOk
 * stays false and later reader calls leave both stream and fields alone, so a caller need check
 * ok() only once, at the end.
 */
#include "world/EventFields.h"

namespace zv {

void EventBodyReader::text(std::string& value, int from) {
    if (!mOk)
        return;
    if (gated(from)) {
        value.clear();
        return;
    }
    mOk = readStringInto(mIn, value);
}

void EventBodyReader::flag(std::uint8_t& value, int from, std::uint8_t old) {
    if (!mOk)
        return;
    // No byte is consumed here: with from 23, a version 22 stream stays positioned at the next
    // field.
    if (gated(from)) {
        value = old;
        return;
    }
    std::uint8_t stored = 0;
    mOk = readValue(mIn, stored);
    if (mOk)
        value = stored != 0 ? 1 : 0;
}

// A stored 2 gives 0 here but 1 through flag().
void EventBodyReader::flagExactlyOne(std::uint8_t& value) {
    std::uint8_t stored = 0;
    if (mOk && (mOk = readValue(mIn, stored)))
        value = stored == 1 ? 1 : 0;
}

void EventBodyReader::byte(std::uint8_t& value) {
    if (mOk)
        mOk = readValue(mIn, value);
}

void EventBodyReader::byte(std::int32_t& value) {
    std::uint8_t stored = 0;
    if (mOk && (mOk = readValue(mIn, stored)))
        value = stored;
}

void EventBodyReader::f32(float& value, int from, float old) {
    if (!mOk)
        return;
    if (gated(from)) {
        value = old;
        return;
    }
    mOk = readValue(mIn, value);
}

void EventBodyReader::i32(std::int32_t& value, int from, std::int32_t old) {
    if (!mOk)
        return;
    if (gated(from)) {
        value = old;
        return;
    }
    mOk = readValue(mIn, value);
}

void EventBodyReader::i16(std::int32_t& value) {
    std::int16_t stored = 0;
    if (mOk && (mOk = readValue(mIn, stored)))
        value = stored;
}

void EventBodyReader::xyz(Vector4& value) {
    if (mOk)
        mOk = readValue(mIn, value.x) && readValue(mIn, value.y) && readValue(mIn, value.z);
}

void EventBodyWriter::text(const std::string& value, int) {
    if (mOk)
        writeString(mOut, value);
}

void EventBodyWriter::flag(const std::uint8_t& value, int, std::uint8_t) {
    if (mOk)
        mOk = writeValue(mOut, std::uint8_t(value != 0 ? 1 : 0));
}

void EventBodyWriter::byte(const std::uint8_t& value) {
    if (mOk)
        mOk = writeValue(mOut, value);
}

// Keeps the low eight bits, which the reader widens without sign: -1 comes back as 255.
void EventBodyWriter::byte(const std::int32_t& value) {
    if (mOk)
        mOk = writeValue(mOut, static_cast<std::uint8_t>(value));
}

void EventBodyWriter::f32(const float& value, int, float) {
    if (mOk)
        mOk = writeValue(mOut, value);
}

void EventBodyWriter::i32(const std::int32_t& value, int, std::int32_t) {
    if (mOk)
        mOk = writeValue(mOut, value);
}

// Only -32768 to 32767 survive the round trip.
void EventBodyWriter::i16(const std::int32_t& value) {
    if (mOk)
        mOk = writeValue(mOut, static_cast<std::int16_t>(value));
}

void EventBodyWriter::xyz(const Vector4& value) {
    if (mOk)
        mOk = writeValue(mOut, value.x) && writeValue(mOut, value.y) && writeValue(mOut, value.z);
}

} // namespace zv
