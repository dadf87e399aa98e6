#pragma once
// What the destruction layer (platform/Apex.h) asks the program for by name.
//
// The layer names asset files, materials, collision groups and physical
// materials; zv::APEX::UserNamedResourceHandler answers each request with an
// engine material, an asset the layer's module makes from a file under
// base/apex/ (or from the named path itself), or a number. Files are read
// through zv::ApexStream, which reads with the engine's file streams, so that
// asset files come from the active level package and are recorded into one
// that is being built, like every other file.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "core/Stream.h"
#include "platform/Apex.h"

namespace zv {

// The collision group of one of the game's group names (exact); -1 when
// the name is not one of them.
int findCollisionGroup(const char* name);
// The ground material of a name: "Road" 0, "Forest" 1, "Field" 2, else 666.
std::uint32_t findGroundMaterial(const char* name);
constexpr std::uint32_t noGroundMaterial = 666;

// A read-only layer stream over one file.
class ApexStream : public NxStream {
public:
    explicit ApexStream(const char* fileName);
    ~ApexStream() override;
    std::uint8_t readByte() const override;
    std::uint16_t readWord() const override;
    std::uint32_t readDword() const override;
    float readFloat() const override;
    double readDouble() const override;
    void readBuffer(void* buffer, std::uint32_t size) const override;
    NxStream& storeByte(std::uint8_t) override { return *this; }
    NxStream& storeWord(std::uint16_t) override { return *this; }
    NxStream& storeDword(std::uint32_t) override { return *this; }
    NxStream& storeFloat(float) override { return *this; }
    NxStream& storeDouble(double) override { return *this; }
    NxStream& storeBuffer(const void*, std::uint32_t) override { return *this; }
    bool isGood() const override { return mGood; }
    bool isOpen() const;

private:
    mutable FileReadStream mFile;
    mutable bool mGood = true;
};

namespace APEX {

class UserNamedResourceHandler : public NxResourceCallback {
public:
    ~UserNamedResourceHandler() override = default;
    void* requestResource(const char* nameSpace, const char* name) override;
    void releaseResource(const char* nameSpace, const char* name, void* resource) override;
};

} // namespace APEX
} // namespace zv
