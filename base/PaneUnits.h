#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ombrexa {

// A text of a pane as its units, held in the narrowest form the control
// allows: one byte per unit for the Scintilla control, whose units are its
// UTF-8 bytes (each the byte's signed value widened to 16 bits, see
// widenBytes), half the room of the 16-bit units the text-edit control has.
class PaneUnits {
  public:
    PaneUnits() = default;
    PaneUnits(std::u16string units) : wideUnits(std::move(units)) {}
    PaneUnits(const char16_t* units) : wideUnits(units) {}
    static PaneUnits fromBytes(std::string bytes) {
        PaneUnits text;
        text.byteUnits = std::move(bytes);
        text.narrow = true;
        return text;
    }

    bool isNarrow() const { return narrow; }
    std::size_t size() const { return narrow ? byteUnits.size() : wideUnits.size(); }
    bool empty() const { return size() == 0; }
    // One of the two, as isNarrow() says.
    const std::string& bytes() const { return byteUnits; }
    const std::u16string& units() const { return wideUnits; }
    std::string takeBytes() { return std::move(byteUnits); }
    std::u16string takeUnits() { return std::move(wideUnits); }

    // Calls `read` with a std::string_view of the bytes or a std::u16string_view
    // of the units, so that the same code reads either form.
    template <typename Read> decltype(auto) read(Read&& read) const {
        return narrow ? read(std::string_view(byteUnits)) : read(std::u16string_view(wideUnits));
    }

    // The 16-bit units, whichever form is held.
    std::u16string widened() const {
        if (!narrow) return wideUnits;
        std::u16string out(byteUnits.size(), u'\0');
        for (std::size_t i = 0; i < byteUnits.size(); ++i)
            out[i] = unitOf(byteUnits[i]);
        return out;
    }

    // The unit a byte stands for.
    static char16_t unitOf(char byte) {
        return static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(byte)));
    }
    static char16_t unitOf(char16_t unit) { return unit; }

  private:
    bool narrow = false;
    std::string byteUnits;
    std::u16string wideUnits;
};

} // namespace ombrexa
