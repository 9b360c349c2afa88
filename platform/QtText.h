#pragma once

#include <QString>

#include <string>

namespace ombrexa {

// Conversions at the seam between the Qt side (QString) and the Qt-free side
// (UTF-16 text and UTF-8 paths).
inline QString qs(const std::u16string& text) {
    return QString::fromStdU16String(text);
}
inline QString qpath(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}
inline std::u16string u16(const QString& text) {
    return text.toStdU16String();
}
inline std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// The part of a path after its last "/" or "\" (the bare file name).
inline QString fileNamePart(const QString& path) {
    return path.mid(qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

} // namespace ombrexa
