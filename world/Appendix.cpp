/*
 * Writes and loads packages that carry one weapon's files outside a level. Both directions work by
 * running the ordinary loaders while a global archiver is set: on export it records each file read
 * into the package, on import it serves the reads from it. The archiver pointers are global state,
 * so every exit path has to reset them. Successful imports go into a registry, and paths waiting
 * to be imported sit in a separate pending list.
 */
#include "world/Appendix.h"

#include <memory>

#include "core/Archiver.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "weapon/Weapon.h"
#include "world/ItemObject.h"

namespace zv {

namespace {

std::vector<AppendixRegistry::Entry> registry;
std::vector<std::string> pending;

// Clears both archivers whichever step failed, so later file reads go to the disk again. The
// constant false lets a caller log and leave in one statement.
bool exportFailure(const std::string& path, const char* message) {
    errorLog.write("failed to export appendix  '", path, "': ", message, "\n");
    setReadArchiver(nullptr);
    setRecordArchiver(nullptr);
    return false;
}

Ref<CageAppendix> importFailure(const std::string& path, const char* message) {
    errorLog.write("failed to import appendix  '", path, "': ", message, "\n");
    setReadArchiver(nullptr);
    archiveRandomAccess = false;
    return Ref<CageAppendix>();
}

bool isWeaponType(int value) {
    return value >= WeaponAppendix::firstWeaponType && value <= WeaponAppendix::lastWeaponType;
}

} // namespace

bool CageAppendix::readHeader(FileReadStream& in) {
    (void)in;
    return false;
}

bool CageAppendix::writeHeader(FileWriteStream& out) {
    (void)out;
    return false;
}

// Expects the stream just past the two-byte appendix type, where importAppendix leaves it. The
// member is assigned only after the range check, so a bad byte such as 0 or 34 leaves it
// unchanged.
bool WeaponAppendix::readHeader(FileReadStream& in) {
    std::uint8_t value = 0;
    if (!in.isOpen() || !readValue(in, value) || !isWeaponType(value))
        return false;
    weaponType = value;
    return true;
}

bool WeaponAppendix::writeHeader(FileWriteStream& out) {
    if (!out.isOpen() || !isWeaponType(weaponType))
        return false;
    return writeValue(out, static_cast<std::uint8_t>(weaponType));
}

// The objects are made only for the file reads they cause. A missing soldier item is tolerated; a
// missing weapon fails the export or import.
bool WeaponAppendix::loadContent() {
    Ref<Weapon> weapon = createWeapon(weaponType);
    Ref<ItemObject> item = ItemObject::createForNpcWeapon(weaponType);
    if (item.isValid())
        item.deleteObject();
    return weapon.isValid();
}

bool exportAppendix(const std::string& path, const Ref<CageAppendix>& appendix) {
    if (appendix.isNull())
        return exportFailure(path, "null appendix structure provided");
    FileWriteStream package(path);
    if (!package.isOpen())
        return exportFailure(path, "invalid file path");
    Archiver recorder(&package);
    setRecordArchiver(&recorder);

    // The header is built in memory and added before any content loads, because it has to be the
    // package's first entry. For weapon 7 it is three bytes: a two-byte 0, then 7.
    ByteArray header;
    MemWriteStream headerOut(&header);
    writeValue(headerOut, appendix->getType());
    if (!appendix->writeHeader(headerOut))
        return exportFailure(path, "appendix failed to write valid header");
    headerOut.close();
    MemReadStream headerIn(&header);
    headerIn.setName(appendixHeaderEntry);
    recorder.addFile(headerIn);

    if (!appendix->loadContent())
        return exportFailure(path, "failed to load cage file content");
    setRecordArchiver(nullptr);
    if (package.close() != 0)
        return exportFailure(path, "failed to write package file");
    return true;
}

Ref<CageAppendix> importAppendix(const std::string& path) {
    if (path.empty())
        return importFailure(path, "invalid file path");
    FileReadStream package(path);
    if (!package.isOpen())
        return importFailure(path, "invalid file path");
    // The reader thread reads the package stream until it is destroyed, so
    // it ends before the stream does.
    auto reader = std::make_unique<Archiver>(&package);
    archiveRandomAccess = true;
    setReadArchiver(reader.get());

    std::uint16_t type = 0;
    FileReadStream header(appendixHeaderEntry);
    // A header that is missing or too short passes this test and is refused by readHeader below,
    // so it is reported as an invalid header rather than a wrong type.
    if (header.isOpen() && readValue(header, type) && type != WeaponAppendix::type)
        return importFailure(path, "invalid appendix type");
    Ref<WeaponAppendix> appendix(new WeaponAppendix);
    if (!appendix->readHeader(header))
        return importFailure(path, "invalid header");
    header.close();
    if (!appendix->loadContent())
        return importFailure(path, "failed to load cage file content");

    // Registered only once the content has loaded. Importing the same path twice adds two entries.
    registry.push_back({appendix, path});
    setReadArchiver(nullptr);
    archiveRandomAccess = false;
    reader.reset();
    package.close();
    return appendix;
}

std::size_t AppendixRegistry::count() {
    return registry.size();
}

const AppendixRegistry::Entry& AppendixRegistry::entry(std::size_t index) {
    return registry.at(index);
}

void clearAppendices() {
    registry.clear();
}

void addPendingAppendix(const std::string& path) {
    if (!path.empty())
        pending.push_back(path);
}

void clearPendingAppendices() {
    pending.clear();
}

void importPendingAppendices() {
    // A listed package that is gone or broken is reported and passed over;
    // the save still loads.
    const std::vector<std::string> paths = std::move(pending);
    // The loop walks a local copy, so the pending list is already empty when the first import
    // starts.
    pending.clear();
    for (const std::string& path : paths)
        importAppendix(path);
}

const std::vector<std::string>& pendingAppendices() {
    return pending;
}

} // namespace zv
