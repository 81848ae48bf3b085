// StuffIt (classic and StuffIt 5), Compact Pro and self-extracting archives, read through
// The Unarchiver's command-line tools as helper processes: `lsar -j` lists the members (JSON,
// one entry per fork, with the Finder type and creator), `unar -o - -i` writes the forks asked
// for to its standard output, in archive order. Their compression methods (LZW, Huffman,
// Arsenic and the rest) are many and their archives hostile; a program of its own, killed at
// a time limit and with its output bounded, reads them. An archive held only in memory is
// written to a private scratch file first. Each file that holds pictures becomes an item
// keyed by its path, handed on as a Mac file like those of a volume.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "containers/item_ref.h"
#include "containers/readers.h"
#include "platform/file_io.h"
#include "platform/mac_text.h"
#include "platform/process.h"
#include "platform/scratch.h"

namespace tessaro::containers {
namespace {

// ---- A bounded JSON reader, for lsar's listing ----------------------------------------------

struct Json {
    enum class Type : uint8_t { Null, Bool, Number, String, Array, Object } type = Type::Null;
    double number = 0;  // also true (1) and false (0)
    std::string text;
    std::vector<Json> items;        // of an array; of an object, its values
    std::vector<std::string> keys;  // of an object, one per value

    // The field `name` of an object; nullptr when there is none.
    const Json* Field(std::string_view name) const {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == name) {
                return &items[i];
            }
        }
        return nullptr;
    }
};

constexpr int kMaxJsonDepth = 32;

class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // The document: one value and nothing after it but white space.
    std::optional<Json> Document() {
        Json value;
        if (!Value(value, 0)) {
            return std::nullopt;
        }
        Space();
        return at_ == text_.size() ? std::optional<Json>(std::move(value)) : std::nullopt;
    }

  private:
    void Space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    bool Take(char c) {
        Space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool Value(Json& out, int depth) {
        if (depth > kMaxJsonDepth) {
            return false;
        }
        Space();
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            out.type = Json::Type::Object;
            if (Take('}')) {
                return true;
            }
            do {
                std::string key;
                Space();
                if (!String(key) || !Take(':')) {
                    return false;
                }
                out.keys.push_back(std::move(key));
                out.items.emplace_back();
                if (!Value(out.items.back(), depth + 1)) {
                    return false;
                }
            } while (Take(','));
            return Take('}');
        }
        if (c == '[') {
            ++at_;
            out.type = Json::Type::Array;
            if (Take(']')) {
                return true;
            }
            do {
                out.items.emplace_back();
                if (!Value(out.items.back(), depth + 1)) {
                    return false;
                }
            } while (Take(','));
            return Take(']');
        }
        if (c == '"') {
            out.type = Json::Type::String;
            return String(out.text);
        }
        if (Word("true") || Word("false")) {
            out.type = Json::Type::Bool;
            out.number = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u' ? 1 : 0;
            return true;
        }
        if (Word("null")) {
            return true;
        }
        return Number(out);
    }

    bool Number(Json& out) {
        const size_t start = at_;
        while (at_ < text_.size() &&
               std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
        if (at_ == start || at_ - start > 40) {
            return false;
        }
        const std::string digits(text_.substr(start, at_ - start));
        char* end = nullptr;
        out.type = Json::Type::Number;
        out.number = std::strtod(digits.c_str(), &end);
        return end == digits.c_str() + digits.size() && std::isfinite(out.number);
    }

    bool Hex4(uint32_t* code) {
        if (text_.size() - at_ < 4) {
            return false;
        }
        *code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            *code = *code << 4 | static_cast<uint32_t>(digit);
        }
        return true;
    }

    // A string at `at_` (its opening quote), escapes resolved, as UTF-8.
    bool String(std::string& out) {
        if (at_ >= text_.size() || text_[at_] != '"') {
            return false;
        }
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char e = text_[at_++];
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meant = "\"\\/\b\f\n\r\t";
            if (const size_t k = simple.find(e); k != std::string_view::npos) {
                out += meant[k];
                continue;
            }
            uint32_t code = 0;
            if (e != 'u' || !Hex4(&code)) {
                return false;
            }
            if (code >= 0xD800 && code < 0xDC00) {
                uint32_t low = 0;
                if (!Word("\\u") || !Hex4(&low) || low < 0xDC00 || low >= 0xE000) {
                    return false;
                }
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(out, code);
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
};

// ---- The members --------------------------------------------------------------------------

constexpr uint64_t kNoFork = UINT64_MAX;

// The largest member kept on a thread between two reads of its pictures.
constexpr uint64_t kMaxCachedArchiveMemberBytes = uint64_t{64} << 20;

// What unar's AppleDouble files hold besides the resource fork (header, Finder info, name).
constexpr size_t kMaxAppleDoubleHeaderBytes = 64 << 10;

// One file of the archive: the lsar indexes of its forks.
struct Member {
    std::string path;  // as lsar gives it, folders separated by "/"
    std::string type;
    std::string creator;
    uint64_t dataIndex = kNoFork;
    uint64_t dataSize = 0;
    uint64_t resourceIndex = kNoFork;
    uint64_t resourceSize = 0;
    bool encrypted = false;
};

std::string FourChars(double code) {
    if (code < 0 || code > 4294967295.0 || code == 0) {
        return {};
    }
    const auto value = static_cast<uint32_t>(code);
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        text[i] = static_cast<char>(value >> (24 - 8 * i));
    }
    return text;
}

double NumberOf(const Json& entry, std::string_view name) {
    const Json* field = entry.Field(name);
    return field != nullptr &&
                   (field->type == Json::Type::Number || field->type == Json::Type::Bool)
               ? field->number
               : 0;
}

bool CountOf(double value, uint64_t* out) {
    if (!(value >= 0 && value < 9007199254740992.0) || value != std::floor(value)) {
        return false;
    }
    *out = static_cast<uint64_t>(value);
    return true;
}

// The files of lsar's listing, in the order of their first fork; false with `reason`.
// `damage` names the error lsar met after the members listed (a header that fails its CRC).
bool ParseListing(std::string_view text, std::vector<Member>* members, std::string* reason,
                  std::string* damage) {
    const std::optional<Json> document = JsonReader(text).Document();
    const Json* contents = document ? document->Field("lsarContents") : nullptr;
    if (contents == nullptr || contents->type != Json::Type::Array) {
        *reason = "not an archive the unarchiver reads";
        return false;
    }
    if (const double error = NumberOf(*document, "lsarError"); error != 0) {
        *damage = "damaged after " + std::to_string(contents->items.size()) +
                  " entries (unarchiver error " + std::to_string(static_cast<int>(error)) + ")";
    }
    std::map<std::string, size_t> byPath;
    for (const Json& entry : contents->items) {
        const Json* name = entry.Field("XADFileName");
        uint64_t index = 0;
        uint64_t size = 0;
        if (name == nullptr || name->type != Json::Type::String ||
            !CountOf(NumberOf(entry, "XADIndex"), &index) ||
            !CountOf(NumberOf(entry, "XADFileSize"), &size)) {
            continue;
        }
        if (NumberOf(entry, "XADIsDirectory") != 0 || NumberOf(entry, "XADIsLink") != 0 ||
            MemberKey(name->text).empty()) {
            continue;
        }
        auto [found, added] = byPath.emplace(name->text, members->size());
        if (added) {
            if (members->size() >= kMaxEntriesPerContainer) {
                *reason = "more members than the limit";
                return false;
            }
            members->push_back({name->text, FourChars(NumberOf(entry, "XADFileType")),
                                FourChars(NumberOf(entry, "XADFileCreator"))});
        }
        Member& member = (*members)[found->second];
        member.encrypted = member.encrypted || NumberOf(entry, "XADIsEncrypted") != 0;
        if (NumberOf(entry, "XADIsResourceFork") != 0) {
            member.resourceIndex = index;
            member.resourceSize = size;
        } else {
            member.dataIndex = index;
            member.dataSize = size;
        }
    }
    return true;
}

// ---- The helper processes -----------------------------------------------------------------

// The archive as a file the tools can open: its own, or the bytes written into `scratch`.
std::optional<std::string> ArchivePath(const Origin& origin, const ScratchFolder& scratch,
                                       std::string* reason) {
    if (origin.path != nullptr) {
        // A relative name starting with "-" would be read as an option.
        return origin.path->starts_with("-") ? "./" + *origin.path : *origin.path;
    }
    if (scratch.Path().empty()) {
        *reason = "no private scratch folder for the archive";
        return std::nullopt;
    }
    const std::string path = scratch.Path() + "archive";
    if (!WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(origin.bytes.data()),
                                               origin.bytes.size()))) {
        *reason = "the archive could not be written to a scratch file";
        return std::nullopt;
    }
    return path;
}

// Runs `tool` of the unarchiver with `arguments`; its standard output, or nullopt with
// `reason` when it is missing, fails, runs too long or writes more than `limit` bytes.
std::optional<std::string> RunTool(const char* tool, const std::vector<std::string>& arguments,
                                   uint64_t limit, std::string* reason) {
    const std::optional<std::string> program = FindExecutable(tool, "");
    if (!program) {
        *reason = std::string(tool) + " is not installed (Debian package unar)";
        return std::nullopt;
    }
    std::string output;
    const ProcessResult result =
        RunProcess(*program, arguments, kArchiveHelperTimeLimit, &output, 0, limit);
    if (result.outputCut) {
        *reason = std::string(tool) + " wrote more than the limit";
    } else if (result.timedOut) {
        *reason = std::string(tool) + " ran past its time limit";
    } else if (!result.exited || result.exitCode != 0) {
        *reason = std::string(tool) + " could not read it";
    } else {
        return output;
    }
    return std::nullopt;
}

// Whether a member's path stays inside the folder it is unpacked into: no empty, "." or ".."
// parts, not absolute.
bool SafePath(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        end = end == std::string_view::npos ? path.size() : end;
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// A fork unpacked into `path`, which must hold exactly `size` bytes.
bool ReadFork(const std::string& path, uint64_t size, Bytes* out, std::string* reason) {
    const std::optional<std::string> bytes = ReadWholeFile(path, static_cast<size_t>(size));
    if (!bytes || bytes->size() != size) {
        *reason = "unar did not unpack it whole";
        return false;
    }
    out->assign(bytes->begin(), bytes->end());
    return true;
}

// The forks of `members` unpacked by one run of unar into a private scratch folder (removed
// afterwards): each member's data fork, and its resource fork from the AppleDouble file
// unar writes beside it. False with `reason` when the run fails (a member that fails its
// CRC fails the run) or a fork is not there at the size listed.
bool Unpack(const std::string& archive, const std::vector<MacFile*>& files,
            const std::vector<const Member*>& members, std::string* reason) {
    std::vector<uint64_t> indexes;
    for (const Member* member : members) {
        if (!SafePath(member->path)) {
            *reason = "a member's path leaves its folder";
            return false;
        }
        for (const uint64_t index : {member->dataIndex, member->resourceIndex}) {
            if (index != kNoFork) {
                indexes.push_back(index);
            }
        }
    }
    if (indexes.empty()) {
        return true;
    }
    const ScratchFolder folder;
    if (folder.Path().empty()) {
        *reason = "no private scratch folder to unpack into";
        return false;
    }
    std::sort(indexes.begin(), indexes.end());
    std::vector<std::string> arguments = {"-q", "-D",          "-f", "-forks", "hidden",
                                          "-o", folder.Path(), "-i", archive};
    for (const uint64_t index : indexes) {
        arguments.push_back(std::to_string(index));
    }
    if (!RunTool("unar", arguments, kMaxArchiveListingBytes, reason)) {
        return false;
    }
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& member = *members[i];
        const std::string path = folder.Path() + member.path;
        if (member.dataIndex != kNoFork &&
            !ReadFork(path, member.dataSize, &files[i]->data, reason)) {
            return false;
        }
        if (member.resourceIndex == kNoFork) {
            continue;
        }
        // The AppleDouble file: the fork after a header of a few entries.
        const size_t slash = path.rfind('/');
        const std::optional<std::string> header =
            ReadWholeFile(path.substr(0, slash + 1) + "._" + path.substr(slash + 1),
                          static_cast<size_t>(member.resourceSize) + kMaxAppleDoubleHeaderBytes);
        std::optional<MacFile> forks =
            header ? ReadAppleSingle(
                         ByteView(reinterpret_cast<const uint8_t*>(header->data()), header->size()),
                         reason)
                   : std::nullopt;
        if (!forks || forks->resources.size() != member.resourceSize) {
            *reason = "unar did not unpack its resource fork whole";
            return false;
        }
        files[i]->resources = std::move(forks->resources);
    }
    return true;
}

// What a member gives, from its unpacked forks: nothing, a picture or container (its data
// fork), or a Mac file with 'PICT' resources (as AppleSingle). With `bytes`, the item's bytes.
Kind Examine(const MacFile& file, Scope scope, Context& context, Bytes* bytes) {
    if (!file.resources.empty() && !ListResourceFork(file.resources, context).items.empty()) {
        if (bytes != nullptr) {
            *bytes = WriteAppleSingle(file);
        }
        return Kind::AppleSingle;
    }
    if (file.data.empty()) {
        return Kind::Unknown;
    }
    const ByteView head = ByteView(file.data).first(std::min(file.data.size(), kSniffBytes));
    Kind kind = Kind::Pict;
    if (file.type != "PICT" && !LooksLikePict(head)) {
        kind = SniffKind(head, file.data.size(), file.name);
        kind = KindInScope(kind, scope) ? kind : Kind::Unknown;
    }
    if (bytes != nullptr && kind != Kind::Unknown) {
        *bytes = file.data;
    }
    return kind;
}

MacFile FileOf(const Member& member) {
    MacFile file;
    const size_t slash = member.path.rfind('/');
    file.name = slash == std::string::npos ? member.path : member.path.substr(slash + 1);
    file.type = member.type;
    file.creator = member.creator;
    return file;
}

// The archive's members, listed by lsar; false with `reason`. `damage` as ParseListing.
bool ListMembers(const std::string& archive, std::vector<Member>* members, std::string* reason,
                 std::string* damage) {
    const std::optional<std::string> json =
        RunTool("lsar", {"-j", archive}, kMaxArchiveListingBytes, reason);
    return json && ParseListing(*json, members, reason, damage);
}

// Charges the unpacked size of `member` to the budget; false with `reason` when it is spent
// or a fork is larger than an item may be.
bool Charge(const Member& member, Context& context, std::string* reason) {
    if (member.dataSize > kMaxItemBytes || member.resourceSize > kMaxItemBytes) {
        *reason = "a fork is beyond the size limit";
        return false;
    }
    if (!context.Inflate(member.dataSize + member.resourceSize)) {
        *reason = "unpacked bytes beyond the limit";
        return false;
    }
    return true;
}

}  // namespace

bool SniffStuffIt(ByteView head, uint64_t size, std::string_view fileName) {
    auto text = [&](size_t at, std::string_view mark) {
        return Fits(head, at, mark.size()) &&
               std::equal(mark.begin(), mark.end(), head.begin() + static_cast<ptrdiff_t>(at));
    };
    if (text(0, "StuffIt (c)1997-")) {
        return true;
    }
    if (text(10, "rLau")) {
        for (std::string_view mark :
             {"SIT!", "ST46", "ST50", "ST60", "ST65", "STin", "STi2", "STi3", "STi4"}) {
            if (text(0, mark)) {
                return true;
            }
        }
    }
    const size_t dot = fileName.rfind('.');
    std::string ext(dot == std::string_view::npos ? "" : fileName.substr(dot + 1));
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    // Compact Pro has a weak mark (1, 1, then the offset of its directory, within the file):
    // taken only under its own name. A self-extracting archive is an application around one.
    if (ext == "cpt") {
        return Fits(head, 0, 8) && head[0] == 1 && head[1] == 1 && Be32(head, 4) >= 8 &&
               Be32(head, 4) < size;
    }
    return ext == "sea";
}

std::optional<std::vector<std::string>> LsarFilePaths(std::string_view json, std::string* reason) {
    std::vector<Member> members;
    std::string damage;
    std::string why;
    if (!ParseListing(json, &members, &why, &damage)) {
        if (reason != nullptr) {
            *reason = why;
        }
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const Member& member : members) {
        paths.push_back(member.path);
    }
    return paths;
}

Listing ListStuffIt(const Origin& origin, Scope scope, Context& context) {
    Listing listing;
    std::string reason;
    const ScratchFolder scratch;
    std::vector<Member> members;
    std::string damage;
    const std::optional<std::string> archive = ArchivePath(origin, scratch, &reason);
    if (!archive || !ListMembers(*archive, &members, &reason, &damage)) {
        listing.problems.push_back("StuffIt: " + reason);
        return listing;
    }
    if (!damage.empty()) {
        listing.problems.push_back("StuffIt: " + damage);
    }
    // Unpacked in runs of at most kMaxArchiveBatchBytes, so that a listing holds little.
    size_t next = 0;
    while (next < members.size()) {
        std::vector<const Member*> batch;
        uint64_t batchBytes = 0;
        for (; next < members.size() && (batch.empty() || batchBytes < kMaxArchiveBatchBytes);
             ++next) {
            const Member& member = members[next];
            if (member.encrypted || !SafePath(member.path)) {
                listing.problems.push_back(member.path + (member.encrypted
                                                              ? ": encrypted, not read"
                                                              : ": a path outside the archive"));
                continue;
            }
            if (!Charge(member, context, &reason)) {
                listing.problems.push_back(member.path + ": " + reason);
                continue;
            }
            batch.push_back(&member);
            batchBytes += member.dataSize + member.resourceSize;
        }
        std::vector<MacFile> files;
        std::vector<MacFile*> targets;
        for (const Member* member : batch) {
            files.push_back(FileOf(*member));
        }
        for (MacFile& file : files) {
            targets.push_back(&file);
        }
        if (!Unpack(*archive, targets, batch, &reason)) {
            // One damaged member must not cost the others: each is unpacked on its own.
            for (size_t i = 0; i < batch.size(); ++i) {
                std::string why;
                files[i].data.clear();
                files[i].resources.clear();
                if (!Unpack(*archive, {&files[i]}, {batch[i]}, &why)) {
                    listing.items.push_back({MemberKey(batch[i]->path), Kind::Unknown, why, {}});
                    batch[i] = nullptr;
                }
            }
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            if (batch[i] == nullptr) {
                continue;
            }
            const Kind kind = Examine(files[i], scope, context, nullptr);
            if (kind != Kind::Unknown) {
                listing.items.push_back({MemberKey(batch[i]->path), kind, {}, {}});
            }
        }
    }
    return listing;
}

std::optional<ItemBytes> ReadStuffItItem(const Origin& origin, const std::string& key, Scope scope,
                                         Context& context, std::string* reason) {
    // The last member read on this thread, while its archive file is unchanged: the pictures of
    // one file (its 'PICT' resources) are read one after the other, and each run of the
    // unarchiver costs a process start.
    struct Cached {
        FileIdentity archive;
        std::string key;
        Scope scope = Scope::None;
        ItemBytes item;
    };
    static thread_local Cached cached;
    const std::optional<FileIdentity> identity =
        origin.path != nullptr ? IdentityOf(*origin.path) : std::nullopt;
    if (identity && cached.archive == *identity && cached.key == key && cached.scope == scope) {
        return cached.item;
    }

    std::string why;
    const ScratchFolder scratch;
    std::vector<Member> members;
    std::string damage;
    const std::optional<std::string> archive = ArchivePath(origin, scratch, &why);
    if (archive && ListMembers(*archive, &members, &why, &damage)) {
        why = "no member " + key;
        for (const Member& member : members) {
            if (MemberKey(member.path) != key) {
                continue;
            }
            MacFile file = FileOf(member);
            ItemBytes item;
            if (member.encrypted) {
                why = "encrypted";
            } else if (Charge(member, context, &why) &&
                       Unpack(*archive, {&file}, {&member}, &why)) {
                item.kind = Examine(file, scope, context, &item.bytes);
                if (item.kind != Kind::Unknown) {
                    cached = {};
                    if (identity && item.bytes.size() <= kMaxCachedArchiveMemberBytes) {
                        cached = {*identity, key, scope, item};
                    }
                    return item;
                }
                why = "holds no picture";
            }
            break;
        }
    }
    if (reason != nullptr) {
        *reason = "StuffIt: " + why;
    }
    return std::nullopt;
}

}  // namespace tessaro::containers
