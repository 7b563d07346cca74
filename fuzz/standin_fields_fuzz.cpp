// The stand-in's request body reading: the bounded JSON parser agrees with
// an unbounded one up to its depth on every text without a NUL byte and
// refuses every text with one, and the typed field readers over any object
// hand out exactly the field's value within the asked limits (in
// characters), refuse with a 400 and a message, and read nothing after a
// refusal.

#include "check.h"

#include "http.h"
#include "text.h"

#include <algorithm>
#include <limits>

namespace {

using qv::standin::Fields;
using qv::standin::Json;
using qv::standin::Required;

Json const* field(Json const& object, char const* key)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

size_t depth_of(Json const& value)
{
    if (!value.is_structured())
        return 0;
    size_t deepest = 0;
    for (auto const& item : value)
        deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
}

// Exactly the same number: comparing JSON values would cast an unsigned
// value to signed first and call 2^64 - 1 equal to -1.
bool same_integer(Json const& value, int64_t number)
{
    if (value.is_number_unsigned())
        return number >= 0 && value.get<uint64_t>() == static_cast<uint64_t>(number);
    return value.is_number_integer() && value.get<int64_t>() == number;
}

// Whatever a reader answered, a refusal is well formed and later reads
// answer nothing and keep the first refusal.
void check_after(Fields& fields, bool answered)
{
    if (!fields.error())
        return;
    QV_FUZZ_CHECK(!answered);
    QV_FUZZ_CHECK(fields.error()->status == 400 && !fields.error()->message.empty());
    auto first = fields.error()->message;
    QV_FUZZ_CHECK(!fields.string("s", Required::Yes));
    QV_FUZZ_CHECK(!fields.array("a", Required::Yes));
    QV_FUZZ_CHECK(fields.error()->message == first);
}

void check_missing(Json const& object, char const* key, Required required, Fields const& fields, bool answered)
{
    if (!answered && !fields.error())
        QV_FUZZ_CHECK(field(object, key) == nullptr || required == Required::No);
    if (!field(object, key) && required == Required::Yes)
        QV_FUZZ_CHECK(fields.error().has_value());
}

void check_integer(Json const& object, Required required, int64_t min, int64_t max)
{
    Fields fields(object);
    auto value = fields.integer("i", required, min, max);
    if (value) {
        QV_FUZZ_CHECK(*value >= min && *value <= max);
        QV_FUZZ_CHECK(same_integer(*field(object, "i"), *value));
    }
    check_missing(object, "i", required, fields, value.has_value());
    check_after(fields, value.has_value());
}

void read_everything(Json const& object, Required required)
{
    {
        Fields fields(object);
        auto value = fields.string("s", required, 8);
        if (value)
            QV_FUZZ_CHECK(qv::standin::utf8_length(*value) <= 8 && Json(*value) == *field(object, "s"));
        // Limits count characters: a string of eight of them is never refused.
        if (auto const* s = field(object, "s"); s && s->is_string())
            QV_FUZZ_CHECK(value.has_value() == (qv::standin::utf8_length(s->get<std::string>()) <= 8));
        check_missing(object, "s", required, fields, value.has_value());
        check_after(fields, value.has_value());
    }
    {
        Fields fields(object);
        auto value = fields.boolean("b", required);
        if (value)
            QV_FUZZ_CHECK(Json(*value) == *field(object, "b"));
        check_missing(object, "b", required, fields, value.has_value());
        check_after(fields, value.has_value());
    }
    check_integer(object, required, -5, 5);
    check_integer(object, required, 0, std::numeric_limits<int64_t>::max());
    check_integer(object, required, std::numeric_limits<int64_t>::min(), -1);
    {
        Fields fields(object);
        auto value = fields.number("n", required);
        if (value)
            QV_FUZZ_CHECK(field(object, "n")->is_number() && *value == field(object, "n")->get<double>());
        check_missing(object, "n", required, fields, value.has_value());
        check_after(fields, value.has_value());
    }
    {
        Fields fields(object);
        auto const* value = fields.array("a", required, 3);
        if (value)
            QV_FUZZ_CHECK(value == field(object, "a") && value->is_array() && value->size() <= 3);
        check_missing(object, "a", required, fields, value != nullptr);
        check_after(fields, value != nullptr);
    }
    {
        Fields fields(object);
        auto const* value = fields.object("o", required);
        if (value)
            QV_FUZZ_CHECK(value == field(object, "o") && value->is_object());
        check_missing(object, "o", required, fields, value != nullptr);
        check_after(fields, value != nullptr);
    }
    {
        Fields fields(object);
        auto value = fields.strings("l", required, 3, 4);
        if (value) {
            QV_FUZZ_CHECK(value->size() <= 3 && Json(*value) == *field(object, "l"));
            for (auto const& item : *value)
                QV_FUZZ_CHECK(qv::standin::utf8_length(item) <= 4);
        }
        check_missing(object, "l", required, fields, value.has_value());
        check_after(fields, value.has_value());
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto text = qv::fuzz::text_of(data, size);
    auto body = qv::standin::parse_json(text, 8);
    auto unbounded = Json::parse(text, nullptr, false);
    // The library stops reading at a NUL byte and takes what came before it
    // for the whole text; the bounded parser refuses any text holding one.
    bool const holds_nul = text.find('\0') != std::string_view::npos;
    if (body.ok())
        QV_FUZZ_CHECK(!holds_nul && !unbounded.is_discarded() && depth_of(unbounded) <= 8 && *body == unbounded);
    else
        QV_FUZZ_CHECK(body.error().status == 400 && (holds_nul || unbounded.is_discarded() || depth_of(unbounded) > 8));
    if (!body.ok() || !body->is_object())
        return 0;
    read_everything(*body, Required::No);
    read_everything(*body, Required::Yes);
    return 0;
}
