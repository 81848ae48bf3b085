// Helpers shared by the test binaries: temporary folders, running real programs, making
// PICT fixtures with ImageMagick and reading results back with it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaro::test {

// A fresh folder under the build's temporary area, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder with a trailing "/".
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

struct CommandResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs argv[0] (searched on PATH) with the arguments, no shell, and collects its output.
// `input` is fed to its standard input.
CommandResult Run(const std::vector<std::string>& argv, const std::string& input = {});
// The same with `folder` as the program's current folder.
CommandResult RunIn(const std::string& folder, const std::vector<std::string>& argv,
                    const std::string& input = {});
// Whether the program `tool` is found on PATH.
bool HaveTool(const std::string& tool);

// Writes a PICT file made by ImageMagick from `source` (for example "rose:", "logo:",
// "xc:red[5x3]", or a file) with extra arguments placed before the output.
// Fails the current test when ImageMagick cannot make it.
void MakePict(const std::string& source, const std::string& path,
              const std::vector<std::string>& extra = {});

// identify -format `format` of a file ("%w %h %z" and the like); "" when identify fails.
std::string Identify(const std::string& path, const std::string& format);

// Number of pixels differing by more than `fuzzPercent` percent between two pictures, as
// ImageMagick's compare counts them; -1 when they cannot be compared (size differs too).
long DifferentPixels(const std::string& a, const std::string& b, double fuzzPercent = 0.0);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// The shared folder of real PICT files, or "" when it is absent.
std::string CorpusDir();

// The lines of `text`, split at "\n" (a final line break adds no empty line).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace tessaro::test

// Skips the current test with a message when the shared PICT corpus is missing.
#define TESSARO_REQUIRE_CORPUS()                                                        \
    do {                                                                                \
        if (::tessaro::test::CorpusDir().empty())                                       \
            GTEST_SKIP() << "PICT corpus not found at " TESSARO_CORPUS_DIR ", skipped"; \
    } while (0)
