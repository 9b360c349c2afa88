/*
 * Builds shared font objects either from a stored spec or from a font dialog's chosen QFont,
 * copying values across so that spec and font agree, and keeps one default object per slot, made
 * on first request.
 */
#include "platform/FontObject.h"

#include <QFontDatabase>

namespace ombrexa {

FontRef makeFontObject(const FontSpec& spec) {
    auto object = std::make_shared<FontObject>();
    object->spec = spec;
    // An empty face takes the system's fixed-width font; a size of zero or less becomes 10 points.
    QFont font = spec.face.empty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                   : QFont(QString::fromUtf8(spec.face.c_str()));
    font.setPointSize(spec.size > 0 ? spec.size : 10);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setStyleHint(QFont::TypeWriter);
    object->font = font;
    return object;
}

FontRef makeFontObject(const QFont& chosen) {
    auto object = std::make_shared<FontObject>();
    // The face name is cut to its first 255 bytes.
    object->spec.face = chosen.family().toUtf8().toStdString().substr(0, 255);
    // Whole points, cut rather than rounded: 10.5 points are kept as 10.
    object->spec.size = chosen.pointSizeF() > 0 ? static_cast<int>(chosen.pointSizeF()) : 10;
    // Only exactly Bold counts; a heavier weight such as Black is stored as not bold.
    object->spec.bold = chosen.weight() == QFont::Bold;
    object->spec.italic = chosen.italic();
    object->font = chosen;
    return object;
}

FontRef defaultFontObject(int which) {
    static FontRef defaults[2];
    // Here which must be 0 or 1.
    if (!defaults[which]) {
        defaults[which] = makeFontObject(FontSpec{});
        defaults[which]->isDefault = true;
    }
    return defaults[which];
}

} // namespace ombrexa
