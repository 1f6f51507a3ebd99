// Moving a file the game cannot read out of the way, so that nothing in it is lost and the next
// write starts afresh: "<file>.corrupt-<YYYYMMDD-HHMMSS>[-N]", never over another file.
#pragma once

#include <string>

namespace lapdash {

// Renames the file at path to the first free kept-aside name. On success keptAs is the new name
// (or says that the file had already gone); on failure it is the reason.
bool KeepFileAside(const std::string& path, std::string& keptAs);

}  // namespace lapdash
