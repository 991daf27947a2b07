// Writes the sample projects of sample_projects.h into a folder: the one given as the only
// argument, else the source tree's examples/.
#include <filesystem>
#include <iostream>

#include "sample_projects.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: make_examples [FOLDER]\n";
        return 2;
    }
    const std::filesystem::path folder = argc == 2 ? argv[1] : ZV_EXAMPLES_DIR;
    for (const zv::examples::TSampleProject& sample : zv::examples::SampleProjects()) {
        const std::filesystem::path path = folder / sample.FileName;
        const auto bytes = zv::EncodeProject(sample.File);
        if (zv::WriteProjectFile(path, bytes) != zv::TWriteStatus::Written) {
            std::cerr << "cannot write " << path.string() << "\n";
            return 1;
        }
        std::cout << path.string() << "\n";
    }
    return 0;
}
