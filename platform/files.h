// File services of the host: whole-file reads, atomic replacement, the program's own path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zt {

// Reads a whole file; false with a message when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// Writes `bytes` to "<path>.part", flushes it, then renames it over `path` in one step,
// so that `path` holds either the old or the new contents after any failure.
bool replaceFileAtomically(const std::string& path, const void* bytes, std::size_t size, std::string& error);

// The same for a file the user keeps: when `path` is a symbolic link, the file it finally
// names is the one replaced (its "<target>.part" written beside it), and an existing file's
// permission bits carry over to the new one.
bool replaceUserFile(const std::string& path, const void* bytes, std::size_t size, std::string& error);

// Creates `path` with `bytes` only when no file of that name exists, never replacing one,
// also against another process creating it at the same time: the bytes go to a temporary
// file first, which is then linked under the name.
enum class NewFileResult { Created, Exists, Failed };
NewFileResult createNewFile(const std::string& path, const void* bytes, std::size_t size, std::string& error);

// Flushes what was written to a file, or the entries of a folder, to the disk; false when
// the path cannot be opened or the flush fails.
bool syncToDisk(const std::string& path);

// Full path of the running program file, empty when the OS cannot tell. Taken at the first
// call and kept: after an update renamed a new file over the program, the system's own
// answer names the old, deleted file. The main function calls it first thing.
std::string programPath();

}  // namespace zt
