/*
 * Turns each FileOutcome of a run into one line of JSON and appends it to the report that
 * OpenRunReport opened: a file, or standard output when the path is "-". ReportRecord builds the
 * line, hashing the input and output through DigestFile, and WriteReportRecord writes it as a
 * whole line. The RunReport carries the state between calls: length counts the bytes of whole
 * records, and once writeError is set no later record goes out.
 */
#include "cli/run_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/text.h"
#include "engine/run/input_list.h"
#include "platform/file_io.h"
#include "platform/sha256.h"

namespace tessaro {
namespace {

// A resolution as JSON: dots per metre are whole numbers, so one within 0.013 dpi of a whole
// number of dots per inch is that number; others with two decimals.
std::string DpiText(double dpi) {
    // For example 72.009 is within 0.013 of 72 and prints as "72", while 72.5 prints as "72.50".
    const double whole = std::round(dpi);
    char text[32];
    if (std::fabs(dpi - whole) < 0.013) {
        std::snprintf(text, sizeof text, "%.0f", whole);
    } else {
        std::snprintf(text, sizeof text, "%.2f", dpi);
    }
    return text;
}

const char* StatusText(FileOutcome::Result result) {
    switch (result) {
        case FileOutcome::Result::Converted:
            return "converted";
        case FileOutcome::Result::Skipped:
            return "skipped";
        case FileOutcome::Result::Failed:
            break;
    }
    return "failed";
}

std::string OrNull(bool present, const std::string& json) { return present ? json : "null"; }

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        char32_t codePoint = 0;
        // A zero length marks a byte that does not start valid UTF-8: that one byte alone becomes
        // U+FFFD and the scan moves on by one, so the bytes after it are still read.
        const size_t length = DecodeUtf8(text, at, codePoint);
        if (length == 0) {
            json += "\\ufffd";
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            json += escaped;
        } else {
            json.append(text.substr(at, length));
        }
        at += length;
    }
    return json + "\"";
}

std::string ReportRecord(const FileOutcome& outcome) {
    const bool converted = outcome.result == FileOutcome::Result::Converted;
    // A picture inside a container: the container file is the input, the rest names the item.
    const std::string container = ContainerOfItem(outcome.input);
    const std::string inputFile = container.empty() ? outcome.input : container;
    // The item's name is what follows the container's path and the two characters after it; an
    // empty container means a plain file.
    const std::string item =
        container.empty() ? std::string() : outcome.input.substr(container.size() + 2);
    const std::optional<FileDigest> input = DigestFile(inputFile);
    std::optional<FileDigest> output;
    if (converted) {
        output = DigestFile(outcome.output);
    }
    // A resolution needs both axes positive, so a converted item without one still gets null.
    const bool hasResolution = converted && outcome.xDpi > 0 && outcome.yDpi > 0;
    std::string notes = "[";
    if (!outcome.notes.empty()) {
        notes += JsonString(outcome.notes);
    }
    notes += "]";
    return "{\"input\": " + JsonString(inputFile) +
           ", \"item\": " + OrNull(!container.empty(), JsonString(item)) +
           ", \"output\": " + OrNull(!outcome.output.empty(), JsonString(outcome.output)) +
           ", \"status\": \"" + StatusText(outcome.result) + "\"" +
           ", \"reason\": " + OrNull(!converted, JsonString(outcome.reason)) +
           ", \"width\": " + OrNull(converted, std::to_string(outcome.width)) +
           ", \"height\": " + OrNull(converted, std::to_string(outcome.height)) +
           ", \"resolution\": " +
           OrNull(hasResolution, "[" + DpiText(outcome.xDpi) + ", " + DpiText(outcome.yDpi) + "]") +
           ", \"notes\": " + notes + ", \"input_sha256\": " +
           OrNull(input.has_value(), JsonString(input ? input->sha256 : "")) +
           ", \"input_bytes\": " +
           OrNull(input.has_value(), std::to_string(input ? input->bytes : 0)) +
           ", \"output_sha256\": " +
           OrNull(output.has_value(), JsonString(output ? output->sha256 : "")) +
           ", \"output_bytes\": " +
           OrNull(output.has_value(), std::to_string(output ? output->bytes : 0)) +
           ", \"milliseconds\": " + std::to_string(outcome.milliseconds) + "}";
}

std::optional<RunReport> OpenRunReport(const std::string& path, std::string* why) {
    RunReport report;
    report.path = path;
    if (path == "-") {
        return report;
    }
    // O_TRUNC empties an earlier file of that name; the mode 0666 is narrowed by the process
    // umask.
    report.file = Fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    // open fails with ENOENT when a folder on the path does not exist, hence that wording.
    if (!report.file) {
        if (why != nullptr) {
            *why = errno == ENOENT ? "no such folder" : std::strerror(errno);
        }
        return std::nullopt;
    }
    return report;
}

bool WriteReportRecord(RunReport& report, const FileOutcome& outcome) {
    // After one failure nothing more is written, so the report never holds a later record after a
    // missing one.
    if (!report.writeError.empty()) {
        return false;
    }
    const std::string line = ReportRecord(outcome) + "\n";
    if (!report.file) {
        // The record goes straight to the descriptor, so stdio's buffered text is flushed first to
        // stay ahead of it.
        std::fflush(stdout);
        if (!WriteAll(STDOUT_FILENO, line)) {
            report.writeError = std::strerror(errno);
        }
        return report.writeError.empty();
    }
    if (!WriteAll(report.file.Get(), line)) {
        report.writeError = std::strerror(errno);
        // Whatever part of the line went out is taken back: the file stays whole records.
        if (ftruncate(report.file.Get(), report.length) == 0) {
            // The offset goes back to the end of the last whole record as well, so the descriptor
            // agrees with length again.
            lseek(report.file.Get(), report.length, SEEK_SET);
        }
        return false;
    }
    // length grows only after a whole line went out, so it always marks the end of the last
    // complete record.
    report.length += static_cast<int64_t>(line.size());
    return true;
}

}  // namespace tessaro
