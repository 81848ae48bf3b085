// The helper of bench/disk.sh: makes large disks with the test writer and lists them with the
// disk readers, timing the listing and reporting the process's peak memory.
//
//   tessaro-disk-bench volume OUT FILES          an HFS+ volume of FILES pictures in folders
//   tessaro-disk-bench cd OUT PICTURES MIB       a partitioned CD image of about MIB MiB: the
//                                                pictures and large text files filling it
//   tessaro-disk-bench loose DIR PICTURES        the pictures of `cd` as loose .pict files
//   tessaro-disk-bench list IMAGE                lists IMAGE: "items seconds peak-KiB"
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "container_writer.h"
#include "containers/walk.h"
#include "disk_writer.h"
#include "pict_writer.h"
#include "test_support.h"

namespace {

using namespace tessaro;

std::string Picture(int shade) {
    test::PictWriter writer(2, {0, 0, 4, 6});
    writer.ForeColour({static_cast<uint16_t>(shade * 257), 0, 0});
    writer.Op(0x0034).Rect({0, 0, 4, 6});
    return std::string(512, '\0') + writer.Finish(false);
}

// `count` pictures in folders of 100; every tenth file an application with two 'PICT'
// resources instead.
std::vector<test::HfsPlusFile> Pictures(int count) {
    std::vector<test::HfsPlusFile> files(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        test::HfsPlusFile& file = files[static_cast<size_t>(i)];
        file.path = "Folder " + std::to_string(i / 100) + "/Picture " + std::to_string(i);
        if (i % 10 == 9) {
            file.type = "APPL";
            file.data = "code";
            file.resources = test::ResourceFork({{"PICT", 128, "One", Picture(i % 200).substr(512)},
                                                 {"PICT", 129, "", Picture(3).substr(512)}});
        } else {
            file.data = Picture(i % 200);
        }
    }
    return files;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: tessaro-disk-bench volume OUT FILES | cd OUT PICTURES MIB | "
                 "loose DIR PICTURES | list IMAGE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "volume") {
        test::HfsPlusOptions options;
        options.name = "Ten Thousand";
        test::WriteFile(args[1],
                        test::HfsPlusVolume(Pictures(std::atoi(args[2].c_str())), options));
        return 0;
    }
    if (args.size() == 4 && args[0] == "cd") {
        std::vector<test::HfsPlusFile> files = Pictures(std::atoi(args[2].c_str()));
        const uint64_t fill = uint64_t(std::atoll(args[3].c_str())) << 20;
        const size_t fillerBytes = size_t{4} << 20;
        for (uint64_t made = 0; made < fill; made += fillerBytes) {
            test::HfsPlusFile text;
            text.path = "Documents/Text " + std::to_string(made / fillerBytes);
            text.type = "TEXT";
            text.data.assign(fillerBytes, static_cast<char>('a' + made / fillerBytes % 26));
            files.push_back(std::move(text));
        }
        test::HfsPlusOptions options;
        options.name = "Clip Art CD";
        options.blockBytes = 2048;
        test::WriteFile(args[1], test::ApplePartitionMap({{"Clip Art CD", "Apple_HFS",
                                                           test::HfsPlusVolume(files, options)}}));
        return 0;
    }
    if (args.size() == 3 && args[0] == "loose") {
        int n = 0;
        for (const test::HfsPlusFile& file : Pictures(std::atoi(args[2].c_str()))) {
            const std::string stem = args[1] + "/picture-" + std::to_string(n++);
            if (file.resources.empty()) {
                test::WriteFile(stem + ".pict", file.data);
            } else {
                test::WriteFile(stem + "-1.pict", Picture(n % 200));
                test::WriteFile(stem + "-2.pict", Picture(3));
            }
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == "list") {
        const auto start = std::chrono::steady_clock::now();
        const containers::Expansion found = containers::ExpandFile(args[1], containers::Scope::All);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%zu %.3f %ld\n", found.items.size(), seconds, usage.ru_maxrss);
        return found.problems.empty() ? 0 : 1;
    }
    return Usage();
}
