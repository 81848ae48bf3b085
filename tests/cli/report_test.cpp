// The record a run writes with --report, read back with jq as a script would read it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/console_run.h"
#include "platform/sha256.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::CommandResult;
using test::TempFolder;
using Lines = std::vector<std::string>;

// Runs the built program with args after its own path and returns its exit code and both output
// streams.
CommandResult Tessaro(const Lines& args) {
    Lines argv = {TESSARO_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::Run(argv);
}

// The members of every record of a report, one compact JSON array per line, as jq reads them.
Lines Members(const std::string& report) {
    // Each record becomes one array of fifteen values in this order. The last two are the JSON
    // type of milliseconds, whose value differs per run, and the record's member count, which the
    // tests expect to be 14. A report that jq cannot parse fails the exit-code check here.
    const CommandResult jq = test::Run(
        {"jq", "-c",
         "[.input, .item, .output, .status, .reason, .width, .height, .resolution, .notes, "
         ".input_sha256, .input_bytes, .output_sha256, .output_bytes, (.milliseconds | type), "
         "(keys_unsorted | length)]"},
        report);
    EXPECT_EQ(jq.exitCode, 0) << jq.err << report;
    return test::SplitLines(jq.out);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What a record says of a file: its digest and size as JSON members.
std::string DigestOf(const std::string& path) {
    const std::string bytes = test::ReadFile(path);
    // Example: a 5-byte file gives its quoted hex digest, a comma and 5, matching two adjacent
    // values of a Members array.
    return Quoted(Sha256Hex(bytes)) + "," + std::to_string(bytes.size());
}

TEST(Report, OneRecordPerItemInQueueOrderWithItsOutcome) {
    TempFolder folder;
    const std::string in = folder / "in/";
    const std::string out = folder / "out/";
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out);
    test::MakePict("rose:", in + "a rose.pict");
    test::MakePict("rose:", in + "old.pict");
    test::WriteFile(in + "text.pict", "this is not a picture\n");
    test::WriteFile(out + "old.png", "an older file of the user's");
    // Three items: a convertible picture, one whose output already exists and is skipped under
    // --existing=skip, and a text file that fails. The same records must come out in queue order
    // with one job and with three.
    for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
        SCOPED_TRACE(jobs);
        // Removed so the second pass converts the rose again instead of skipping it.
        std::filesystem::remove(out + "a rose.png");
        const std::string report = folder / "run.jsonl";
        const CommandResult r = Tessaro(
            {"-q", "-i", in, "-o", out, "-c", "png", "--existing=skip", jobs, "--report", report});
        // The exit code expected when one item converts, one is skipped and one fails.
        EXPECT_EQ(r.exitCode, 2);
        const std::string text = test::ReadFile(report);
        ASSERT_FALSE(text.empty());
        // The file ends with a newline, so the last record is complete.
        EXPECT_EQ(text.back(), '\n');
        const Lines records = Members(text);
        ASSERT_EQ(records.size(), 3u) << text;
        // A converted record has no item and no reason, the picture's size and resolution, empty
        // notes, and the digest and size of both files.
        EXPECT_EQ(records[0],
                  "[" + Quoted(in + "a rose.pict") + ",null," + Quoted(out + "a rose.png") +
                      ",\"converted\",null,70,46,[72,72],[]," + DigestOf(in + "a rose.pict") + "," +
                      DigestOf(out + "a rose.png") + ",\"number\",14]");
        // A skipped record keeps the input's digest and size, but has null size, resolution and
        // output digest.
        EXPECT_EQ(records[1], "[" + Quoted(in + "old.pict") + ",null," + Quoted(out + "old.png") +
                                  ",\"skipped\",\"output exists\",null,null,null,[]," +
                                  DigestOf(in + "old.pict") + ",null,null,\"number\",14]");
        // The failure reason is matched by its start only.
        EXPECT_EQ(
            records[2].rfind(
                "[" + Quoted(in + "text.pict") + ",null,null,\"failed\",\"not a PICT picture", 0),
            0u)
            << records[2];
    }
}

TEST(Report, OnStandardOutputItIsAllThereIs) {
    TempFolder folder;
    const std::string in = folder / "in/";
    std::filesystem::create_directories(in);
    // A name that is not UTF-8 and one with a quote and a backslash stay valid JSON.
    for (const std::string name : {"caf\xE9.pict", "say \"hi\\.pict", "plain.pict"}) {
        // Each picture is made under a plain name and then renamed, so the stray byte, the quote
        // and the backslash appear only in the final names.
        test::MakePict("rose:", folder / "rose.pict");
        std::filesystem::rename(folder / "rose.pict", in + name);
    }
    // --report=- sends the records to standard output, and -d adds debug lines.
    const CommandResult r = Tessaro({"-d", "-i", in, "-c", "bmp", "--report=-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Lines records = Members(r.out);
    ASSERT_EQ(records.size(), 3u) << r.out;
    // The non-UTF-8 name's stray byte is replaced in the JSON, and the quote and backslash of the
    // last name are escaped.
    EXPECT_EQ(records[0].rfind("[" + Quoted(in + "caf\xEF\xBF\xBD.pict") + ",", 0), 0u);
    EXPECT_EQ(records[2].rfind("[" + Quoted(in + "say \\\"hi\\\\.pict") + ",", 0), 0u);
    // Status and debug lines went to standard error.
    for (const char* line : {"Conversion complete", "Files converted: 3 of 3"}) {
        EXPECT_NE(r.err.find(line), std::string::npos) << line;
    }
    EXPECT_NE(r.err.find("[OK] Saving As: "), std::string::npos);
}

TEST(Report, AKilledRunLeavesWholeRecordsOfWhatItFinished) {
    TempFolder in;
    TempFolder out;
    // Sixteen copies of an enlarged picture, w00 and w11 to w25, give two jobs enough work that
    // the run can be killed partway through.
    test::MakePict("wizard:", in / "w00.pict", {"-resize", "200%"});
    for (int i = 1; i < 16; ++i) {
        std::filesystem::copy_file(in / "w00.pict", in / ("w" + std::to_string(i + 10) + ".pict"));
    }
    const std::string report = out / "run.jsonl";
    std::vector<std::string> args = {
        TESSARO_EXECUTABLE, "-q", "-i",   in.Path(),  "-o",
        out.Path(),         "-c", "tiff", "--jobs=2", "--report=" + report};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Started with posix_spawn instead of test::Run because the test needs the process id to kill
    // it.
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Once the first record is there, the run is killed without a chance to tidy up.
    int status = 0;
    // Polls every 2 ms until the report has any bytes or the process has already ended.
    while (waitpid(pid, &status, WNOHANG) == 0 && test::ReadFile(report).empty()) {
        usleep(2000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    const std::string text = test::ReadFile(report);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const Lines records = Members(text);
    // Each line of the file parsed as exactly one record, so the kill left no half-written line.
    EXPECT_EQ(records.size(), test::SplitLines(text).size());
    for (const std::string& record : records) {
        // Only finished items were written, so every record present is a converted one.
        EXPECT_NE(record.find("\"converted\""), std::string::npos) << record;
    }
}

TEST(Shard, EachPartSaysWhatItTookAndAnEmptyPartIsNoFault) {
    TempFolder in;
    for (const char* name : {"one.pict", "two.pict", "three.pict"}) {
        test::MakePict("rose:", in / name);
    }
    const Lines banner = {"Tessaro 2.4", "Copyright (c) 2024 Brunhalt", TESSARO_TEST_SITE_URL, " "};
    int taken = 0;
    for (int part = 0; part < 6; ++part) {
        TempFolder out;
        const std::string shard = std::to_string(part) + "/6";
        // Each of the six runs takes part N of 6 of the same three inputs.
        const CommandResult r = Tessaro({"-i", in.Path(), "-o", out.Path(), "--shard", shard});
        SCOPED_TRACE(shard);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Lines lines = test::SplitLines(r.out);
        ASSERT_GE(lines.size(), 8u);
        // The eighth line ends with the number of files this part took, and the expected lines are
        // built around that number.
        const std::string count = lines[7].substr(lines[7].rfind(' ') + 1);
        Lines expected = banner;
        expected.insert(expected.end(), {"Preparing...", "Importing...",
                                         "Shard " + shard + ": " + count + " of 3 files found",
                                         "Import complete, new files added: " + count});
        // An empty part stops after the import lines, yet still exits 0 with nothing on standard
        // error.
        if (count != "0") {
            expected.insert(expected.end(), {"Converting...", "Conversion complete",
                                             "Files converted: " + count + " of " + count});
        }
        EXPECT_EQ(lines, expected);
        taken += std::stoi(count);
    }
    // The counts of all parts add up to the three inputs.
    EXPECT_EQ(taken, 3);
}

TEST(Shard, PartsAreFixedByTheKeyAlone) {
    // These numbers are what other machines compute: a change here splits a collection
    // differently from runs already made.
    const struct {
        const char* key;
        uint32_t count;
        uint32_t part;
    } keys[] = {{"rose", 4, 2}, {"sub/rose", 4, 2}, {"a", 7, 0}, {"", 3, 2}};
    for (const auto& key : keys) {
        // ShardOf maps a key and a part count to a part below that count. These pairs are fixed
        // results that must not drift.
        EXPECT_EQ(ShardOf(key.key, key.count), key.part) << key.key;
    }
    // Names that differ only at their ends spread over every part.
    std::vector<int> sizes(4);
    // A thousand keys over four parts average 250 each, and each part must get more than 200.
    for (int i = 0; i < 1000; ++i) {
        ++sizes[ShardOf("f" + std::to_string(i), 4)];
    }
    for (int size : sizes) {
        EXPECT_GT(size, 200);
    }
    EXPECT_EQ(ShardOf("anything", 1), 0u);
    // With true the key keeps the subfolder and drops only the last extension. With false only the
    // file name is kept. A name that is all extension stays whole.
    EXPECT_EQ(ShardKey("/in/sub/a.b.pict", "sub/", true), "sub/a.b");
    EXPECT_EQ(ShardKey("/in/sub/a.pict", "sub/", false), "a");
    EXPECT_EQ(ShardKey("/in/.pict", "", true), ".pict");
}

}  // namespace
}  // namespace tessaro
