#pragma once
// Errors as values: an operation gives either its value or an Error that
// carries a message. Result<void> is success or an Error.

#include "platform/base/check.h"

#include <string>
#include <utility>
#include <variant>

namespace merovan {

// The error value of every fallible operation: a human-readable message.
struct Error {
    std::string message;

    friend bool operator==(const Error&, const Error&) = default;
};

// Either a T or an Error. Access to the wrong side is a defect: it aborts.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    // True when the result holds a value.
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        MEROVAN_CHECK(ok(), "value() of a failed Result");
        return std::get<0>(v_);
    }
    const T& value() const& {
        MEROVAN_CHECK(ok(), "value() of a failed Result");
        return std::get<0>(v_);
    }
    T&& value() && {
        MEROVAN_CHECK(ok(), "value() of a failed Result");
        return std::get<0>(std::move(v_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const {
        MEROVAN_CHECK(!ok(), "error() of a successful Result");
        return std::get<1>(v_);
    }

private:
    std::variant<T, Error> v_;
};

// Success, or an Error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        MEROVAN_CHECK(failed_, "error() of a successful Result");
        return error_;
    }

private:
    Error error_;
    bool failed_ = false;
};

// Declares `var` as the Result of `expr` and returns its error from the
// enclosing function when it failed:
//   MEROVAN_TRY(name, in.text());   // then *name is the text
#define MEROVAN_TRY(var, expr)                                                                     \
    auto var = (expr);                                                                             \
    if (!var) {                                                                                    \
        return var.error();                                                                        \
    }

// Shorthand for returning a failure: `return fail("no such context: " + name);`
inline Error fail(std::string message) {
    return Error{std::move(message)};
}

} // namespace merovan
