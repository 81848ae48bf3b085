// The items of a Mac file, whatever wrapper carried it: its data fork and its 'PICT'
// resources.
#include "containers/item_ref.h"
#include "containers/readers.h"
#include "platform/mac_text.h"

namespace tessaro::containers {
namespace {

// What a data fork is: a picture by its Finder type or its bytes, else a container in scope.
Kind DataForkKind(const MacFile& file, Scope scope) {
    // The Finder type is checked before the bytes, so a fork typed 'PICT' counts as a picture even
    // when LooksLikePict would reject its contents.
    if (file.type == "PICT" || LooksLikePict(file.data)) {
        return Kind::Pict;
    }
    // The sniffer sees at most the first kSniffBytes bytes, but it also gets the fork's full size
    // and its name as UTF-8, so checks that depend on length or name still work.
    const ByteView head = ByteView(file.data).first(std::min(file.data.size(), kSniffBytes));
    const Kind kind = SniffKind(head, file.data.size(), MacRomanToUtf8(file.name));
    // A container kind outside `scope` is reported as Unknown, so such a fork is neither listed
    // nor readable.
    return KindInScope(kind, scope) ? kind : Kind::Unknown;
}

}  // namespace

Listing ListMacFile(const MacFile& file, Scope scope, Context& context) {
    Listing listing;
    if (!file.data.empty()) {
        const Kind kind = DataForkKind(file, scope);
        if (kind != Kind::Unknown) {
            Item item{std::string(kDataKey), kind, {}, {}};
            // Only a container item carries the fork's bytes in `nested`; a picture is fetched
            // later by key through ReadMacFileItem.
            if (kind != Kind::Pict) {
                item.nested = file.data;
            }
            listing.items.push_back(std::move(item));
        }
    }
    if (!file.resources.empty()) {
        // Resource items and their problems are appended after the data item, so '#data' comes
        // first whenever it is listed.
        Listing resources = ListResourceFork(file.resources, context);
        for (Item& item : resources.items) {
            listing.items.push_back(std::move(item));
        }
        for (std::string& problem : resources.problems) {
            listing.problems.push_back(std::move(problem));
        }
    }
    return listing;
}

std::optional<ItemBytes> ReadMacFileItem(const MacFile& file, const std::string& key, Scope scope,
                                         Context& context, std::string* reason) {
    const KeyParts parts = ParseKey(key);
    if (parts.type == KeyParts::Type::Data) {
        // The kind is worked out again with the same scope, so the data key is readable exactly
        // when ListMacFile would have listed it.
        const Kind kind = DataForkKind(file, scope);
        if (file.data.empty() || kind == Kind::Unknown) {
            if (reason != nullptr) {
                *reason =
                    file.data.empty() ? "the data fork is empty" : "the data fork is not a picture";
            }
            return std::nullopt;
        }
        return ItemBytes{file.data, kind};
    }
    if (parts.type == KeyParts::Type::Resource) {
        if (file.resources.empty()) {
            if (reason != nullptr) {
                *reason = "no resource fork";
            }
            return std::nullopt;
        }
        return ReadResourceItem(file.resources, key, context, reason);
    }
    if (reason != nullptr) {
        *reason = "no item " + key;
    }
    return std::nullopt;
}

}  // namespace tessaro::containers
