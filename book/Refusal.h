// What the book layer raises when a file is not what the caller asked for (not a book, no
// launcher where one is looked for): the subject (a path or a name, UTF-8) and the cause, as
// parts, so that each program words its own message from them.
#pragma once

#include <stdexcept>
#include <string>

namespace book {

class Refusal : public std::runtime_error {
  public:
    Refusal(std::string subject, const std::string& cause)
        : std::runtime_error(cause), Subject(std::move(subject)) {}
    std::string Subject;
};

}  // namespace book
