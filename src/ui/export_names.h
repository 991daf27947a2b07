// The file name an export's save dialog proposes: the project's name, then what the file holds
// (view, slot, group, microphone), so that files exported from one project sort together and say
// what they are.
#pragma once

#include <string>
#include <vector>

namespace zv {

// "<project>_<part>_<part>....<suffix>": the project is the base name of `projectPath` (its bytes
// as the file system holds them), "zelvaton" for a project never saved or loaded. Characters
// that file dialogs or shells trip over (blanks, slashes, ':*?"<>|') become '_'; empty parts are
// left out. `suffix` without its dot.
std::string SuggestedExportName(const std::string& projectPath, const std::vector<std::string>& parts,
                                const std::string& suffix);

}  // namespace zv
