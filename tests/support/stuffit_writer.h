// A writer of classic StuffIt archives ('SIT!', version 1) with stored forks (method 0), so
// that tests can hand the unarchiver Mac files with both forks, types and folders.
#pragma once

#include <string>
#include <vector>

#include "container_writer.h"

namespace tessaro::test {

struct StuffItFile {
    std::string folder;  // "" for the top level, else the name of one folder holding it
    MacFileParts file;
};

// The archive: files of one folder follow one another, each folder between a start and an
// end entry; every header's and fork's CRC-16 filled in.
std::string StuffIt(const std::vector<StuffItFile>& files);

}  // namespace tessaro::test
