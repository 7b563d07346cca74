#pragma once

#include "http.h"
#include "result.h"

#include <memory>
#include <utility>

namespace qv::standin {

// A request's JSON body with the typed reader of its fields. The body is
// kept on the heap, so the reader still refers to it after a move.
class BodyFields : public Fields {
public:
    explicit BodyFields(std::unique_ptr<Json> body)
        : Fields(*body)
        , m_body(std::move(body))
    {
    }

private:
    std::unique_ptr<Json> m_body;
};

// The body of a JSON route (see read_body), ready to be read field by field.
inline Result<BodyFields> read_fields(RequestContext const& ctx)
{
    auto body = read_body(ctx);
    if (!body)
        return body.error();
    return BodyFields(std::make_unique<Json>(std::move(*body)));
}

// The first problem of the fields read so far, as a Status.
inline Status fields_status(Fields const& fields)
{
    if (fields.error())
        return *fields.error();
    return Done {};
}

} // namespace qv::standin

// The early return of a handler: when `expr`, a Result or a Status, holds an
// error, the handler (or the transaction lambda it sits in) answers it.
#define QV_TRY(expr)                                                                                                   \
    do {                                                                                                               \
        if (auto&& qv_try_result = (expr); !qv_try_result)                                                             \
            return ::qv::standin::Reply::error(qv_try_result.error());                                                 \
    } while (false)

// The same for a Result whose value the handler goes on with: `name` is that
// value from here on.
#define QV_TRY_LET(name, expr)                                                                                         \
    auto&& name##_result = (expr);                                                                                     \
    if (!name##_result)                                                                                                \
        return ::qv::standin::Reply::error(name##_result.error());                                                     \
    auto& name = *name##_result
