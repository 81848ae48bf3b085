// The maker's web addresses. The site address and the support e-mail address are fixed when
// the program is built (CMake cache variables TESSARO_SITE_URL and TESSARO_SUPPORT_EMAIL); every
// page the program opens or fetches is the site address followed by a fixed path.
#pragma once

#include <string>
#include <string_view>

namespace tessaro {

// The site address as built in, for example "https://tessaro.example.org/" (shown to the user
// as it stands).
std::string SiteAddress();
// The support e-mail address, for example "support@tessaro.example.org".
std::string SupportEmail();

// `path` (beginning with "/") after the site address, with exactly one "/" between them
// whether or not the site address ends with one.
std::string SiteAddressWithPath(std::string_view path);

// The product's home page: site + "/vorlent/".
std::string HomePageUrl();
// The update data file: site + "/files/vorlent.dat".
std::string UpdateDataUrl();
// The converter search page for a pair of cleaned extensions: site + "/find/from-to/".
std::string ConverterSearchUrl(std::string_view from, std::string_view to);
// The uninstall page: site + "/vorlent/uninstall.html".
std::string UninstallPageUrl();
// "mailto:" and the support address.
std::string SupportMailUrl();
// The feedback mail link: "mailto:" + support address + "?subject=" + `productTitle` +
// " Feedback", the subject percent-encoded so that blanks survive the hand-over to the mail
// program.
std::string FeedbackMailUrl(std::string_view productTitle);

}  // namespace tessaro
