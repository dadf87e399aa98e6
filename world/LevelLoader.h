#pragma once
// Level loading: turns a path into the running level.
//
// zv::loadLevel accepts a level file (".hab"), a level package (".cage") or a
// saved game (".sav"):
//
//     path ends in   level file read                 package replayed
//     .cage          the path with ".hab"            the path
//     .hab           the path                        the path with ".cage"
//     .sav           the level named in its header   that level's ".cage", only
//                                                    when the level changes
//
// A package beside the level file is replayed by the package reader thread
// (core/Archiver.h): every file the load opens is then the package's next
// entry. A saved game of the level that is already current keeps every cache
// and reads no package; any other load empties the caches of the previous
// level first (zv::unloadLevel with clearCaches).
//
//     zv::LoadProgressReporter screen{drawLoadingScreen, this};
//     if (!zv::loadLevel("base/level/yard/yard.hab", &screen))
//         ... the error channel says why ...
//
// Main thread only; the reporter is called from inside the load.

#include <string>
#include <vector>

namespace zv {

class FileReadStream;

// Told the fraction of the level body read so far, 0 to 1.
struct LoadProgressReporter {
    void (*function)(void* state, float fraction) = nullptr;
    void* state = nullptr;
};

// Loads the level, package or saved game at path; the progress reporter may
// be null. With a stream the level body is read from it instead of from the
// path's level file, and the caches are kept. False after a line on the error
// channel; the previous level is gone by then unless the save file did not
// open.
bool loadLevel(const std::string& path, const LoadProgressReporter* progress, FileReadStream* stream = nullptr);

// The level file and the package a path names, as the table above gives
// them; both empty for a path of any other kind or shorter than five
// characters. A saved game's level file comes from its header, so for ".sav"
// both are empty here.
void levelPathsFor(const std::string& path, std::string& habitat, std::string& package);

// Keeps the two aura effects cached for the spawn objects that use them.
void preloadAuraEffects();

// The weapon types that the level's objects and events use; the loader
// preloads each once the level has loaded (preloadLevelWeapons), then
// empties the list.
void addLevelWeaponType(int type);
// Makes and drops each listed type's weapon and soldier's weapon item, then
// empties the list.
void preloadLevelWeapons();
const std::vector<int>& levelWeaponTypes();
void clearLevelWeaponTypes();

} // namespace zv
