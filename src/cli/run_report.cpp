#include "cli/run_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/run/input_list.h"
#include "platform/file_io.h"
#include "platform/sha256.h"

namespace tessaro {
namespace {

// The length of the UTF-8 sequence starting at text[at], or 0 when it is not a valid one
// (overlong forms, surrogates and values beyond U+10FFFF included).
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t value = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return 0;
    }
    return length;
}

// A resolution as JSON: dots per metre are whole numbers, so one within 0.013 dpi of a whole
// number of dots per inch is that number; others with two decimals.
std::string DpiText(double dpi) {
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
        const size_t length = Utf8SequenceLength(text, at);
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
    const std::string item =
        container.empty() ? std::string() : outcome.input.substr(container.size() + 2);
    const std::optional<FileDigest> input = DigestFile(inputFile);
    std::optional<FileDigest> output;
    if (converted) {
        output = DigestFile(outcome.output);
    }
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
    report.file = Fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (!report.file) {
        if (why != nullptr) {
            *why = errno == ENOENT ? "no such folder" : std::strerror(errno);
        }
        return std::nullopt;
    }
    return report;
}

bool WriteReportRecord(RunReport& report, const FileOutcome& outcome) {
    if (!report.writeError.empty()) {
        return false;
    }
    const std::string line = ReportRecord(outcome) + "\n";
    if (!report.file) {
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
            lseek(report.file.Get(), report.length, SEEK_SET);
        }
        return false;
    }
    report.length += static_cast<int64_t>(line.size());
    return true;
}

}  // namespace tessaro
