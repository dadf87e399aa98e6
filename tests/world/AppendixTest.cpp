// Package appendices (export, import, registry, pending list and their
// failures) and the upgrade table.

#include "world/Appendix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "anim/Mesh.h"
#include "core/Archiver.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/Material.h"
#include "render/TextureCache.h"
#include "tests/support/Bytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponType.h"
#include "world/Level.h"
#include "world/SavedGame.h"
#include "world/UpgradeTable.h"
#include "world/World.h"

namespace {

namespace fs = std::filesystem;
using zv::ByteArray;
using zv::Ref;
using zv::test::LogCapture;

// The Luger: its gun file, as the build writes it, is the content here.
constexpr int luger = 5;
constexpr char gunFile[] = "base/weapon/luger.gun";
constexpr char gunPackage[] = "base/weapon/luger.cage";
// A weapon type no player weapon is made of.
constexpr int railgun = 21;

// Drops what the game keeps of loaded weapons, so that the next load reads
// their files again.
void forgetLoadedContent() {
    zv::clearWeaponDescCache();
    zv::clearWeaponIcons();
    zv::Mesh::clearCache();
    zv::clearMaterialCache();
    zv::clearTextureCache();
}

// A package holding only a header entry with these bytes.
void writeHeaderOnlyPackage(const std::string& path, const ByteArray& header) {
    zv::FileWriteStream out(path);
    zv::Archiver writer(&out);
    zv::MemReadStream entry(&header);
    entry.setName(zv::appendixHeaderEntry);
    writer.addFile(entry);
    out.close();
}

class AppendixTest : public ::testing::Test {
protected:
    zv::test::TestFolder folder{"appendix", true};

    void SetUp() override {
        fs::create_directories("base/weapon");
        fs::copy_file(fs::path(CINDERVALE_BUILD_DIR) / gunFile, gunFile);
        zv::clearAppendices();
        forgetLoadedContent();
    }
    void TearDown() override {
        zv::clearAppendices();
        zv::clearPendingAppendices();
        zv::unloadLevel(false);
        forgetLoadedContent();
        EXPECT_EQ(zv::streamReadArchive(), nullptr);
        EXPECT_EQ(zv::streamRecordArchive(), nullptr);
        EXPECT_FALSE(zv::archiveRandomAccess);
    }
};

TEST_F(AppendixTest, ExportedWeaponImportsFromItsPackageAlone) {
    const std::string package = gunPackage;
    ASSERT_TRUE(zv::exportAppendix(package, Ref<zv::CageAppendix>(new zv::WeaponAppendix(luger))));
    {
        // The first entry is the header: the type (u16 0) and the weapon
        // type byte, 3 bytes; the files the weapon read follow.
        zv::FileReadStream file(package);
        zv::Archiver reader(&file);
        zv::ArchiveStream* entry = nullptr;
        ASSERT_TRUE(reader.takeNext(zv::appendixHeaderEntry, entry));
        std::unique_ptr<zv::ArchiveStream> header(entry);
        ASSERT_EQ(header->size(), 3);
        std::uint8_t bytes[3] = {};
        ASSERT_EQ(header->read(bytes, 3), 3);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[1], 0);
        EXPECT_EQ(bytes[2], luger);
        ASSERT_TRUE(reader.takeByName(gunFile, entry));
        EXPECT_EQ(entry->size(), static_cast<int>(fs::file_size(gunFile)));
        delete entry;
    }
    // What the gun file gives the weapon, read from the loose file.
    const std::string given = zv::getWeaponDescForType(luger)->toText();
    EXPECT_NE(given.find("loadedAmmo\t8\n"), std::string::npos) << given;

    // The content now comes from the package, not from the loose file.
    forgetLoadedContent();
    fs::remove(gunFile);
    Ref<zv::CageAppendix> imported = zv::importAppendix(package);
    ASSERT_TRUE(imported.isValid());
    EXPECT_EQ(imported->getType(), 0u);
    EXPECT_EQ(dynamic_cast<zv::WeaponAppendix*>(imported.get())->weaponType, luger);
    EXPECT_EQ(zv::getWeaponDescForType(luger)->toText(), given);

    // Importing again registers it again; a save lists both, in order.
    ASSERT_TRUE(zv::importAppendix(package).isValid());
    ASSERT_EQ(zv::AppendixRegistry::count(), 2u);
    EXPECT_EQ(zv::AppendixRegistry::entry(1).path, package);

    Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    level->filePath = "base/level/yard/yard.hab";
    ASSERT_TRUE(zv::saveGame("base/save/quicksave.sav", 1, true));
    zv::SavedGameHeader header;
    ASSERT_TRUE(zv::readSaveHeader(header, "base/save/quicksave.sav"));
    EXPECT_EQ(header.appendices, (std::vector<std::string>{package, package}));

    // Level unload empties the registry.
    zv::unloadLevel(false);
    EXPECT_EQ(zv::AppendixRegistry::count(), 0u);
}

TEST_F(AppendixTest, ExportFailures) {
    // The package bytes left behind: none for an empty handle, nothing in
    // it for a refused header, the header entry for failed content.
    struct Case {
        Ref<zv::CageAppendix> appendix;
        const char* message;
        int packageBytes;   // -1: no file
        std::string before; // what the content's loading logged first
    } cases[] = {
        {Ref<zv::CageAppendix>(), "null appendix structure provided", -1, ""},
        {Ref<zv::CageAppendix>(new zv::WeaponAppendix(0)), "appendix failed to write valid header", 0, ""},
        {Ref<zv::CageAppendix>(new zv::WeaponAppendix(34)), "appendix failed to write valid header", 0, ""},
        {Ref<zv::CageAppendix>(new zv::WeaponAppendix(railgun)), "failed to load cage file content", 1,
         "failed to create weapon of type " + std::to_string(railgun) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove("base/weapon/out.cage");
        LogCapture errors(zv::errorLog);
        EXPECT_FALSE(zv::exportAppendix("base/weapon/out.cage", c.appendix));
        EXPECT_EQ(errors.text(),
                  c.before + "failed to export appendix  'base/weapon/out.cage': " + c.message + "\n");
        EXPECT_EQ(zv::streamRecordArchive(), nullptr);
        if (c.packageBytes < 0)
            EXPECT_FALSE(fs::exists("base/weapon/out.cage"));
        else
            EXPECT_EQ(fs::file_size("base/weapon/out.cage") > 0, c.packageBytes > 0);
    }
}

TEST_F(AppendixTest, ImportFailures) {
    writeHeaderOnlyPackage("base/weapon/type1.cage", {1, 0, luger});
    writeHeaderOnlyPackage("base/weapon/byte0.cage", {0, 0, 0});
    writeHeaderOnlyPackage("base/weapon/byte34.cage", {0, 0, 34});
    writeHeaderOnlyPackage("base/weapon/short.cage", {0, 0});
    writeHeaderOnlyPackage("base/weapon/railgun.cage", {0, 0, railgun});
    folder.write("base/weapon/garbage.cage", "not a package at all");
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {"", "invalid file path"},
        {"base/weapon/none.cage", "invalid file path"},
        {"base/weapon/type1.cage", "invalid appendix type"},
        {"base/weapon/byte0.cage", "invalid header"},
        {"base/weapon/byte34.cage", "invalid header"},
        {"base/weapon/short.cage", "invalid header"},
        {"base/weapon/garbage.cage", "invalid header"},
        {"base/weapon/railgun.cage", "failed to load cage file content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(zv::importAppendix(c.path).isNull());
        EXPECT_NE(errors.text().find("failed to import appendix  '" + c.path + "': " + c.message + "\n"),
                  std::string::npos)
            << errors.text();
        EXPECT_EQ(zv::streamReadArchive(), nullptr);
        EXPECT_FALSE(zv::archiveRandomAccess);
    }
    EXPECT_EQ(zv::AppendixRegistry::count(), 0u);
}

TEST_F(AppendixTest, PendingPathsImportInOrderAndMissingOnesAreOnlyReported) {
    ASSERT_TRUE(zv::exportAppendix(gunPackage, Ref<zv::CageAppendix>(new zv::WeaponAppendix(luger))));
    zv::addPendingAppendix("base/weapon/gone.cage");
    zv::addPendingAppendix("");
    zv::addPendingAppendix(gunPackage);
    EXPECT_EQ(zv::pendingAppendices().size(), 2u);
    LogCapture errors(zv::errorLog);
    zv::importPendingAppendices();
    EXPECT_TRUE(zv::pendingAppendices().empty());
    ASSERT_EQ(zv::AppendixRegistry::count(), 1u);
    EXPECT_EQ(zv::AppendixRegistry::entry(0).path, gunPackage);
    EXPECT_NE(errors.text().find("failed to import appendix  'base/weapon/gone.cage': invalid file path"),
              std::string::npos);
}

TEST(UpgradeTable, StreamsItsPointsAndRowsIn124Bytes) {
    zv::UpgradeTable table;
    table.points = 17;
    for (int r = 0; r < zv::UpgradeTable::rows; ++r)
        for (int c = 0; c < zv::UpgradeTable::columns; ++c)
            table.set(r, c, r * 10 + c);
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(table.write(out));
    ASSERT_EQ(bytes.size(), 124u);
    zv::test::Bytes expected;
    expected.put(std::int32_t(17));
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c)
            expected.put(std::int32_t(r * 10 + c));
    EXPECT_EQ(bytes, expected.data);

    zv::UpgradeTable read;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(read.read(in));
    EXPECT_EQ(read.points, 17);
    EXPECT_EQ(read.get(0, 5), 5);
    EXPECT_EQ(read.get(4, 3), 43);

    // A table cut short is refused and leaves the reader's table as it was.
    ByteArray cut(bytes.begin(), bytes.end() - 1);
    zv::MemReadStream cutIn(&cut);
    zv::UpgradeTable kept;
    kept.set(1, 1, 99);
    EXPECT_FALSE(kept.read(cutIn));
    EXPECT_EQ(kept.get(1, 1), 99);
    EXPECT_EQ(kept.points, 0);

    // Outside the table: reads 0, writes nothing.
    kept.set(5, 0, 1);
    kept.set(0, -1, 1);
    EXPECT_EQ(kept.get(5, 0), 0);
    EXPECT_EQ(kept.get(-1, 2), 0);
    kept.clear();
    EXPECT_EQ(kept.get(1, 1), 0);
}

} // namespace
