/*
 * Exercises the cache of named resources with a small resource type whose loader reads no files
 * but counts its calls. Managed lookups go through the cache and share one object per name,
 * private ones call the loader each time and leave no entry. Purging, clearing and reloading are
 * then judged by the share counts of handles held outside the manager, since those decide what is
 * dropped and which objects live on.
 */
#include "render/ResourceManager.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct Resource {
    explicit Resource(std::string name) : name(std::move(name)) {}
    std::string name;

    // A fake loader: counts reads per name; names starting with "missing" fail.
    static std::map<std::string, int> reads;
    // The manager calls this static function on its resource type to read a name; an empty handle
    // reports failure.
    static zv::Ref<Resource> loadResource(const std::string& name) {
        ++reads[name];
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (name.rfind("missing", 0) == 0)
            return zv::Ref<Resource>();
        return zv::Ref<Resource>(new Resource(name));
    }
};
// The counts last across tests, so a test that checks them clears them first.
std::map<std::string, int> Resource::reads;

TEST(ResourceManagerTest, ManagedLoadsShareAndPrivateLoadsDoNot) {
    Resource::reads.clear();
    zv::ResourceManager<Resource> manager;
    auto a = manager.get("a.tga", true);
    auto b = manager.get("a.tga", true);
    EXPECT_EQ(Resource::reads["a.tga"], 1);
    EXPECT_TRUE(a == b);
    auto c = manager.get("a.tga", false);
    EXPECT_EQ(Resource::reads["a.tga"], 2);
    EXPECT_FALSE(a == c);
    // The private load above left no entry.
    EXPECT_EQ(manager.size(), 1u);

    // Keys are exact: another spelling is another entry.
    manager.get("A.tga", true);
    EXPECT_EQ(manager.size(), 2u);

    // A failed load enters nothing and is tried again next time.
    EXPECT_TRUE(manager.get("missing.tga", true).isNull());
    EXPECT_TRUE(manager.get("missing.tga", true).isNull());
    EXPECT_EQ(Resource::reads["missing.tga"], 2);
    EXPECT_EQ(manager.size(), 2u);
}

TEST(ResourceManagerTest, PurgeKeepsWhatOthersHold) {
    zv::ResourceManager<Resource> manager;
    manager.insert("a", zv::Ref<Resource>(new Resource("a")));
    zv::Ref<Resource> held(new Resource("b"));
    manager.insert("b", held);
    manager.insert("c", zv::Ref<Resource>(new Resource("c")));
    manager.insert("n", zv::Ref<Resource>());
    // Drops entries with fewer than two shares. "a" and "c" are held by the manager alone, while
    // "b" is also held here and so has two; the null entry goes as well.
    manager.purge(2);
    EXPECT_EQ(manager.size(), 1u);
    EXPECT_TRUE(manager.find("b") == held);
    manager.insert("n", zv::Ref<Resource>());
    manager.purge(0); // null entries go for any threshold
    EXPECT_EQ(manager.size(), 1u);
}

TEST(ResourceManagerTest, ClearLeavesHoldersTheirObjects) {
    Resource::reads.clear();
    zv::ResourceManager<Resource> manager;
    auto held = manager.get("x", true);
    manager.clear();
    EXPECT_TRUE(held.isValid());
    // The manager gave up its share, leaving this handle as the only owner.
    EXPECT_EQ(held.useCount(), 1);
    auto again = manager.get("x", true);
    EXPECT_EQ(Resource::reads["x"], 2);
    EXPECT_FALSE(again == held);
}

TEST(ResourceManagerTest, ReloadAllReplacesOnlySuccesses) {
    zv::ResourceManager<Resource> manager;
    zv::Ref<Resource> old(new Resource("a"));
    manager.insert("a", old);
    // The key and the object's name differ on purpose: reloading goes by the key, so this load
    // fails and the entry has to keep its old object.
    manager.insert("missing-b", zv::Ref<Resource>(new Resource("b")));
    auto oldB = manager.find("missing-b");
    manager.reloadAll();
    EXPECT_FALSE(manager.find("a") == old);
    EXPECT_TRUE(old.isValid()); // holders keep the old object
    EXPECT_TRUE(manager.find("missing-b") == oldB);
}

} // namespace
