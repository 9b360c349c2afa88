#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ombrexa {

// A position or a length in a pane: UTF-16 units with the text-edit control,
// bytes with the Scintilla control.
using Pos = std::uint64_t;

// Reads units [from, to) of a pane's text, from <= to <= its length: lets a
// reader walk a long text a stretch at a time instead of copying all of it.
using TextRangeReader = std::function<std::u16string(Pos from, Pos to)>;

// A colour as stored in memory and on disk: 0x00BBGGRR.
using Colour = std::uint32_t;

constexpr Colour rgb(unsigned r, unsigned g, unsigned b) {
    return static_cast<Colour>(r | (g << 8) | (b << 16));
}

} // namespace ombrexa
