/*
 * Blanks toplevel directives in one pass over the bytes. The pass tracks three states: inside a
 * string, a comment depth, and whether only blanks have been seen on the current line. A "#" found
 * while the line has held only blanks is overwritten with spaces up to and including its ";;", or
 * up to the line end.
 */
#include "caml/DirectiveBlanking.h"

#include <cstddef>

namespace ombrexa {

std::string blankDirectives(std::string source) {
    int commentDepth = 0;
    bool inString = false;
    bool lineStart = true; // only blanks so far on this line
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (inString) {
            // Skips the byte after a backslash, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            lineStart = false;
            continue;
        }
        if (c == '(' && i + 1 < source.size() && source[i + 1] == '*') {
            ++commentDepth;
            ++i;
            lineStart = false;
            continue;
        }
        if (commentDepth > 0) {
            if (c == '*' && i + 1 < source.size() && source[i + 1] == ')') {
                --commentDepth;
                ++i;
            }
            // A line end inside a comment starts a fresh line, so a "#" after a multi-line comment
            // closes on that same line still counts as first on it.
            if (c == '\n') lineStart = true;
            continue;
        }
        if (c == '\n') {
            lineStart = true;
            continue;
        }
        // Blanks leave lineStart as it was, so indented directives are blanked too.
        if (c == ' ' || c == '\t' || c == '\r') continue;
        if (c == '#' && lineStart) {
            std::size_t end = i;
            while (end < source.size() && source[end] != '\n') {
                if (source.compare(end, 2, ";;") == 0) {
                    end += 2;
                    break;
                }
                ++end;
            }
            for (std::size_t k = i; k < end; ++k)
                if (source[k] != '\n') source[k] = ' ';
            // end is always past i, because the '#' itself is taken; the loop's ++i then resumes
            // at end.
            i = end - 1;
            lineStart = false;
            continue;
        }
        if (c == '"') inString = true;
        lineStart = false;
    }
    return source;
}

} // namespace ombrexa
