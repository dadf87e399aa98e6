#pragma once
// Resource managers: name-keyed caches of counted handles.
//
// The second request for the same file returns the object already in
// memory. Keys are the names exactly as the loader was given them (byte-wise,
// case-sensitive, no path normalisation). Every instance is emptied when a
// level is unloaded; objects still held elsewhere survive and are simply no
// longer found by name.
//
// Loading through a manager (get): with useCache set the manager is asked
// first and a successful load is entered; with it clear the manager is
// neither asked nor changed and the caller gets a private object. A failed
// load enters nothing, so the next managed load tries the file again.
//
// T provides `static zv::Ref<T> loadResource(const std::string& name)`, or
// the caller passes its own loader.

#include <map>
#include <string>

#include "core/Ref.h"

namespace zv {

class ResourceManagerBase {
public:
    virtual ~ResourceManagerBase() = default;
    // Removes each entry whose object has at most threshold - 1 shares in
    // all, the manager's own included; entries with a null handle always go.
    virtual void purge(int threshold) = 0;
    virtual void clear() = 0;
};

template <class T> class ResourceManager : public ResourceManagerBase {
public:
    ~ResourceManager() override { clear(); }

    Ref<T> find(const std::string& name) const {
        auto it = mEntries.find(name);
        return it == mEntries.end() ? Ref<T>() : it->second;
    }

    void insert(const std::string& name, const Ref<T>& handle) { mEntries[name] = handle; }

    void purge(int threshold) override {
        for (auto it = mEntries.begin(); it != mEntries.end();) {
            if (it->second.isNull() || it->second.useCount() <= threshold - 1)
                it = mEntries.erase(it);
            else
                ++it;
        }
    }

    void clear() override { mEntries.clear(); }

    template <class Loader> Ref<T> get(const std::string& name, bool useCache, Loader&& load) {
        if (useCache) {
            Ref<T> found = find(name);
            if (found.isValid())
                return found;
        }
        Ref<T> loaded = load(name);
        if (loaded.isValid() && useCache)
            insert(name, loaded);
        return loaded;
    }
    Ref<T> get(const std::string& name, bool useCache) { return get(name, useCache, &T::loadResource); }

    // Loads every name again, in key order, without the manager; each
    // success replaces the entry, a failure leaves it as it was.
    template <class Loader> void reloadAll(Loader&& load) {
        for (auto& [name, handle] : mEntries) {
            Ref<T> fresh = load(name);
            if (fresh.isValid())
                handle = fresh;
        }
    }
    void reloadAll() { reloadAll(&T::loadResource); }

    std::size_t size() const { return mEntries.size(); }
    const std::map<std::string, Ref<T>>& entries() const { return mEntries; }

private:
    std::map<std::string, Ref<T>> mEntries;
};

} // namespace zv
