#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qv::standin {

// The error half of an answer: the HTTP status and the text the caller sees.
struct ApiError {
    int status;
    std::string message;
};

// Nothing to answer but success.
struct Done { };

// A value or an API error. Handlers and services answer with this, so that
// bad input never turns into an exception at the HTTP boundary.
template <typename T> class Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(ApiError error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    T const& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }

    ApiError const& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, ApiError> m_state;
};

using Status = Result<Done>;

} // namespace qv::standin
