// The only two file operations of the performance log: a status probe and a one-shot append.
// Paths are UTF-8 (on Windows converted with Utf8ToWide for the wide-path calls).
#pragma once

#include <string>
#include <string_view>

namespace vrk::platform {

// Whether the file system can report a status for the path (file or folder).
bool PathStatusReadable(const std::string& path);

// Opens the file for appending in binary mode (creating it, never its folder), writes the
// bytes and closes it. False when any step fails. On Linux a symbolic link, FIFO or other
// non-regular file is refused, so that the call can neither be redirected nor block.
bool AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace vrk::platform
