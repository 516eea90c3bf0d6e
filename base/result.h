#pragma once
// One way to return "a value, or the reason there is none", for every reader
// and loader alike: the loader, the command line, start-up and files.

#include <optional>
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
failure(const char*) -> failure<std::string>;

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

private:
    std::variant<T, E> v_;
};

// Done, or the reason it could not be.
struct done {};
template <class E = std::string>
using outcome = result<done, E>;
using status = outcome<>;

}  // namespace neurotank
