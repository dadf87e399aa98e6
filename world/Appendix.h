#pragma once
// Package appendices: content that travels outside a level, in a package.
//
// An appendix package is a ".cage" package (core/Archiver.h) whose first
// entry, "cage_appendix_header", names the appendix type and its own header
// fields; the files that loading the appendix's content reads follow in read
// order. Today the only type is a weapon (type 0, zv::WeaponAppendix), kept
// under "base/weapon/" as "<name>.cage".
//
//     zv::Ref<zv::CageAppendix> gun(new zv::WeaponAppendix(7));
//     zv::exportAppendix("base/weapon/gun7.cage", gun);   // records its files
//     zv::importAppendix("base/weapon/gun7.cage");        // loads from the package
//
// Every successful import is registered; a saved game lists the registered
// paths in its header and loading that save imports them again (through the
// pending list) before its level body is read. Level unload empties the
// registry. During an export every file read is recorded into the package,
// during an import every file read comes from it (looked up by name); both
// give the disk back when they end, whether they worked or not.
//
// Failures write "failed to export appendix  '<path>': <reason>" or
// "failed to import appendix  '<path>': <reason>" to the error channel.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

class CageAppendix {
public:
    virtual ~CageAppendix() = default;
    virtual std::uint16_t getType() const = 0;
    // The type's own header fields; the base has none and refuses.
    virtual bool readHeader(FileReadStream& in);
    virtual bool writeHeader(FileWriteStream& out);
    // Loads everything the appendix stands for through the normal loaders.
    virtual bool loadContent() = 0;
};

// A weapon: one byte of header, the weapon type (1 to 33).
class WeaponAppendix : public CageAppendix {
public:
    static constexpr std::uint16_t type = 0;
    static constexpr int firstWeaponType = 1;
    static constexpr int lastWeaponType = 33;

    WeaponAppendix() = default;
    explicit WeaponAppendix(int weaponType) : weaponType(weaponType) {}

    std::uint16_t getType() const override { return type; }
    bool readHeader(FileReadStream& in) override;
    bool writeHeader(FileWriteStream& out) override;
    // Creates the player weapon of the type (createWeapon) and the soldiers'
    // weapon item of the type, and drops both at once: what they read is the
    // content. True when the weapon was created.
    bool loadContent() override;

    int weaponType = 0;
};

// The name of the header entry, the first entry of an appendix package.
constexpr char appendixHeaderEntry[] = "cage_appendix_header";

bool exportAppendix(const std::string& path, const Ref<CageAppendix>& appendix);
// Empty on failure.
Ref<CageAppendix> importAppendix(const std::string& path);

// The appendices imported during the current level, in import order.
class AppendixRegistry {
public:
    struct Entry {
        Ref<CageAppendix> appendix;
        std::string path;
    };
    static std::size_t count();
    static const Entry& entry(std::size_t index);
};
void clearAppendices();

// Paths a saved game's header lists, imported before its body is read.
void addPendingAppendix(const std::string& path);
void clearPendingAppendices();
void importPendingAppendices();
const std::vector<std::string>& pendingAppendices();

} // namespace zv
