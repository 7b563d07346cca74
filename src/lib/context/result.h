#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qv {

// The error half of a result: a text meant for whoever asked, e.g. the page
// that invoked a host command.
struct Error {
    std::string message;
};

// A value or an error text. Host commands and parsers answer with this so
// that bad input never turns into an exception at a boundary.
template <typename T> class Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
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

    std::string const& error() const { return std::get<1>(m_state).message; }

private:
    std::variant<T, Error> m_state;
};

inline Error make_error(std::string message)
{
    return Error { std::move(message) };
}

}
