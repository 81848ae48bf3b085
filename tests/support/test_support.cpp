/*
 * Implements the test helpers: a temporary folder removed on destruction, a child-process runner
 * that feeds standard input and collects both output streams, wrappers over ImageMagick's convert,
 * identify and compare built on that runner, and small file and text utilities. Run, HaveTool and
 * the ImageMagick helpers all go through RunIn, whose result keeps exitCode -1 when the pipes or
 * the spawn fail or the program does not exit normally.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Passed to posix_spawnp so the child inherits the test's environment.
extern char** environ;

namespace tessaro::test {

TempFolder::TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tessaro-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp rewrites the XXXXXX in place, so it needs this writable, NUL-terminated copy; on
    // failure the test is marked failed but construction goes on with the unchanged pattern.
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder";
    }
    // The trailing "/" lets operator/ simply append a name.
    path_ = std::string(buffer.data()) + "/";
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing, for example when the folder is
    // already gone.
    std::filesystem::remove_all(path_, error);
}

CommandResult Run(const std::vector<std::string>& argv, const std::string& input) {
    return RunIn({}, argv, input);
}

bool HaveTool(const std::string& tool) {
    // `command -v` is a shell builtin, hence `sh -c`; it exits 0 only when the tool is found.
    return Run({"sh", "-c", "command -v " + tool}).exitCode == 0;
}

CommandResult RunIn(const std::string& folder, const std::vector<std::string>& argv,
                    const std::string& input) {
    CommandResult result;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's 0, 1 and 2 become the pipe ends, and then all six original descriptors are
    // closed in the child; if the write end of the input pipe stayed open there, the child's
    // standard input would never reach end of file.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        // posix_spawnp takes `char* const[]`; the strings are not modified, and the array must end
        // with the null pointer added below.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends, so that reads see end of file once the child has exited.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return result;
    }
    if (!input.empty()) {
        (void)!write(in[1], input.data(), input.size());
    }
    // Closing the write end gives the child end of file on its standard input.
    close(in[1]);
    // Both pipes are polled together so that a child filling one stream is not blocked while the
    // other is read.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) <= 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as readable, so a closed stream reaches the read below, which then
            // returns 0; poll ignores entries whose fd has been set to -1.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
                } else {
                    // A read of 0 (end of file) or an error retires that stream; the loop ends
                    // when both are retired.
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void MakePict(const std::string& source, const std::string& path,
              const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"/usr/bin/convert", source};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The "PICT:" prefix makes convert write PICT whatever the file's extension.
    argv.push_back("PICT:" + path);
    const CommandResult made = Run(argv);
    // ASSERT_EQ returns only from MakePict, so the calling test goes on after a failure here.
    ASSERT_EQ(made.exitCode, 0) << "convert failed for " << source << ": " << made.err;
}

std::string Identify(const std::string& path, const std::string& format) {
    const CommandResult r = Run({"/usr/bin/identify", "-quiet", "-format", format, path});
    return r.exitCode == 0 ? r.out : std::string();
}

long DifferentPixels(const std::string& a, const std::string& b, double fuzzPercent) {
    std::ostringstream fuzz;
    fuzz << fuzzPercent << "%";
    const CommandResult r =
        Run({"/usr/bin/compare", "-metric", "AE", "-fuzz", fuzz.str(), a, b, "null:"});
    // compare exits 0 when the pictures match and 1 when they differ; any other status means they
    // could not be compared.
    if (r.exitCode != 0 && r.exitCode != 1) {
        return -1;
    }
    // compare prints the AE pixel count on standard error, not standard output.
    return std::strtol(r.err.c_str(), nullptr, 10);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::string CorpusDir() {
    const std::string dir = TESSARO_CORPUS_DIR;
    struct stat info {};
    // The corpus counts as present only when its "valid" subfolder is a directory.
    if (stat((dir + "/valid").c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return dir + "/";
    }
    return {};
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // For "a\nb\n": "a" from 0 to 1, "b" from 2 to 3, then start is 4, equal to the size, and
        // the loop stops without an empty line; "a\n\nb" gives "a", "", "b".
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace tessaro::test
