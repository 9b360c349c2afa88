#pragma once

#include <exception>

namespace ombrexa {

// The program's own exception class. Only the OCaml indenter throws it, to give up on a
// text that does not parse; its entry catches it. It carries nothing.
class OmbrexaException : public std::exception {
  public:
    const char* what() const noexcept override { return "OmbrexaException"; }
};

} // namespace ombrexa
