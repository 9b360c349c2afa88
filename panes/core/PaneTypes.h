#pragma once

#include <cstdint>

// A position or a length in a pane: UTF-16 units with the text-edit control,
// bytes with the Scintilla control.
using Pos = std::uint64_t;

// A colour as stored in memory and on disk: 0x00BBGGRR.
using Colour = std::uint32_t;

constexpr Colour rgb(unsigned r, unsigned g, unsigned b) {
    return static_cast<Colour>(r | (g << 8) | (b << 16));
}
