// Starting another program without a shell and waiting for it, with a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// How long an external program may run before it is killed.
inline constexpr std::chrono::seconds kExternalProgramTimeLimit{120};

struct ProcessResult {
    bool started = false;    // the program could be started at all
    bool exited = false;     // it ended by itself (not killed, not crashed)
    int exitCode = -1;       // its exit code when `exited`
    bool timedOut = false;   // it ran past the limit and was killed
    bool outputCut = false;  // it wrote more than the capture limit and was killed
};

// Runs `program` (a path) with `arguments` (argv[1..]) and waits for it. Standard input is
// /dev/null; standard output and error are discarded unless `captureOutput` is given, which
// then receives standard output. The process and anything it started in its process group are
// killed when it runs longer than `timeLimit`, and when this process is interrupted while it
// waits (see platform/interrupt_undo.h). A non-zero `addressSpaceLimit` (bytes) caps the
// program's address space, so that a picture it cannot hold fails it rather than the machine.
// A non-zero `captureLimit` (bytes) bounds what is captured: a program that writes more is
// killed and `outputCut` set.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeLimit = kExternalProgramTimeLimit,
                         std::string* captureOutput = nullptr, uint64_t addressSpaceLimit = 0,
                         uint64_t captureLimit = 0);

// Full path of an executable named `name`: `programFolder` first, then each folder of PATH.
std::optional<std::string> FindExecutable(const std::string& name,
                                          const std::string& programFolder);

}  // namespace tessaro
