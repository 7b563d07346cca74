// The stand-in's typed field readers over any JSON object: a value they
// hand out is exactly the field's value and within the asked limits, a
// refusal is a 400 with a message, and after a refusal nothing is read.

#include "check.h"

#include "http.h"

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
        QV_FUZZ_CHECK(Json(*value) == *field(object, "i"));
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
            QV_FUZZ_CHECK(value->size() <= 8 && Json(*value) == *field(object, "s"));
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
                QV_FUZZ_CHECK(item.size() <= 4);
        }
        check_missing(object, "l", required, fields, value.has_value());
        check_after(fields, value.has_value());
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto object = Json::parse(qv::fuzz::text_of(data, size), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return 0;
    read_everything(object, Required::No);
    read_everything(object, Required::Yes);
    return 0;
}
