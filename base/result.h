#pragma once
// One way to return "a value, or the reason there is none", for every reader
// and loader alike: the loader, the command line, start-up and files.
//
// How a failure travels:
// - the callee says the bare reason ("No such file or directory"), or a
//   reader of lines its line and reason (lineerror); the caller that knows the file or the
//   program puts it in context: `return r.within("cannot read " + path);`
//   gives "cannot read PATH: <reason>";
// - a reason passed on unchanged: `return r.passon();`;
// - no sentinel strings and no out-parameters: a failure that a caller
//   must tell apart is a type of its own (the tank loader's line and
//   reason);
// - a program says a failure once, "<program>: <message>", through its
//   start's complain(), and ends with the status that says what failed.

#include <cstddef>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>

namespace neurotank {

// The reason, as a value of its own, so that `return failure{...}` reads
// as what it is.
template <class E = std::string>
struct failure {
    E error;
};
template <class E>
failure(E) -> failure<E>;
failure(const char*)->failure<std::string>;

// Where a text went wrong: its line (from 1; 0 when the fault is the text
// as a whole) and what was wrong there. Every reader of a file's lines
// (tanks, settings, experiments, data files) fails with one, so that every
// program names the place one way.
struct lineerror {
    std::size_t line = 0;
    std::string what;

    // "FILE:LINE: what", or "FILE: what" for the text as a whole.
    std::string in(const std::string& file) const
    {
        std::string said = file;
        if (line) said.append(":").append(std::to_string(line));
        return said.append(": ").append(what);
    }
};

template <class T, class E = std::string>
class [[nodiscard]] result {
public:
    result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
    result(failure<F> f) : v_(std::in_place_index<1>, E(std::move(f.error)))
    {
    }

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& operator*() { return std::get<0>(v_); }
    const T& operator*() const { return std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    const E& error() const { return std::get<1>(v_); }

    // This failure's reason, as the caller's own.
    failure<E> passon() const { return {error()}; }
    // The reason after what the caller knows: "<context>: <reason>".
    failure<std::string> within(const std::string& context) const requires std::is_same_v<E, std::string>
    {
        return {context + ": " + error()};
    }
    // A fault at a line of the file `file`: "FILE:LINE: <reason>".
    failure<std::string> within(const std::string& file) const requires std::is_same_v<E, lineerror>
    {
        return {error().in(file)};
    }

private:
    std::variant<T, E> v_;
};

// Done, or the reason it could not be.
struct done {};
template <class E = std::string>
using outcome = result<done, E>;
using status = outcome<>;

}  // namespace neurotank
