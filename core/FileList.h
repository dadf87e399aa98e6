#pragma once
// File types and folder listings.
//
// The file-type table maps a numbered type to its name patterns and the
// descriptions file dialogs show. listDirectory and listFilesOfType list one
// folder (the menus list saved games this way); collectFiles walks a folder
// tree for names containing a text (the caption rebuild and console commands).
//
// Patterns use '*' and '?' and match names without regard to letter case, as
// the content was authored. Listings come out in name order and never hold
// names beginning with '.'. Every list is appended to, never cleared. Listed
// paths are joined with '/', so they can be opened as they are.

#include <string>
#include <vector>

namespace zv {

// Appends the type's (pattern, description) pairs; false (nothing appended)
// for a number outside the table.
bool fileTypePatterns(unsigned type, std::vector<std::string>& patterns,
                      std::vector<std::string>& descriptions);

// Appends folder + "/" + name for every entry (file or folder) whose name
// matches pattern. False, with a warning, when the folder cannot be read or
// nothing in it matches.
bool listDirectory(const std::string& folder, std::vector<std::string>& list, const std::string& pattern);

// listDirectory with each pattern of the type in order; true for a known
// type. A number outside the table lists everything ("*").
bool listFilesOfType(const std::string& folder, std::vector<std::string>& list, unsigned type);

// Appends folder + "/" + name for every file whose name contains filter (exact
// case; an empty filter takes all). Subfolders are walked only when recurse
// is 1.
void collectFiles(const std::string& folder, std::vector<std::string>& list, int recurse,
                  const std::string& filter);

// True when name matches the pattern ('*' any run, '?' one character),
// without regard to letter case.
bool matchesPattern(const std::string& name, const std::string& pattern);

} // namespace zv
