// Conversions between the program's UTF-8 texts and Qt's strings.
#pragma once

#include <QString>
#include <string>

namespace tessaro {

inline QString ToQt(const std::string& text) { return QString::fromStdString(text); }
inline std::string FromQt(const QString& text) { return text.toStdString(); }

// A language text for a window: its CR LF line breaks become plain line feeds.
inline QString WindowText(const std::string& text) {
    return ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace tessaro
