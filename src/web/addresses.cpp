/*
 * Builds the program's web and mail addresses from a site address and a support mail address, each
 * fixed at build time unless defined beforehand. Every page address joins the site and a path with
 * exactly one slash between them, and the feedback address adds a percent-encoded subject.
 */
#include "web/addresses.h"

#include <QByteArray>

#ifndef TESSARO_SITE_URL
#define TESSARO_SITE_URL "https://tessaro.example.org/"
#endif
#ifndef TESSARO_SUPPORT_EMAIL
#define TESSARO_SUPPORT_EMAIL "support@tessaro.example.org"
#endif

namespace tessaro {

std::string SiteAddress() { return TESSARO_SITE_URL; }

std::string SupportEmail() { return TESSARO_SUPPORT_EMAIL; }

// A site ending in "/" and the path "/files/x" both lose their slashes before the join, giving
// site + "/files/x"; an empty path leaves just a trailing slash.
std::string SiteAddressWithPath(std::string_view path) {
    std::string site = SiteAddress();
    while (!site.empty() && site.back() == '/') {
        site.pop_back();
    }
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    return site + "/" + std::string(path);
}

std::string HomePageUrl() { return SiteAddressWithPath("/vorlent/"); }

std::string UpdateDataUrl() { return SiteAddressWithPath("/files/vorlent.dat"); }

std::string ConverterSearchUrl(std::string_view from, std::string_view to) {
    return SiteAddressWithPath("/find/" + std::string(from) + "-" + std::string(to) + "/");
}

std::string UninstallPageUrl() { return SiteAddressWithPath("/vorlent/uninstall.html"); }

std::string SupportMailUrl() { return "mailto:" + SupportEmail(); }

std::string FeedbackMailUrl(std::string_view productTitle) {
    const std::string subject = std::string(productTitle) + " Feedback";
    // Qt's percent encoding turns the subject's space into %20, so the mailto query stays one
    // well-formed parameter.
    const QByteArray encoded =
        QByteArray(subject.data(), static_cast<qsizetype>(subject.size())).toPercentEncoding();
    return SupportMailUrl() + "?subject=" + encoded.toStdString();
}

}  // namespace tessaro
