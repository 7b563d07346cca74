/*
 * Reads single arguments out of a command's JSON and reports whatever is wrong with them in one
 * form of text. The readers share a pattern: find the key, treat JSON null like a missing key,
 * check the type, then convert. A missing key is an error except in optional_string_argument(),
 * which answers with an empty optional.
 */
#include "plugin.h"

namespace qv {

std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Result<std::string> string_argument(Json const& args, std::string_view command, std::string_view key)
{
    auto found = args.find(key);
    if (found == args.end() || found->is_null())
        return make_error(invalid_argument_text(
            command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
    if (!found->is_string())
        return make_error(
            invalid_argument_text(command, key, "expected a string, got " + std::string(found->type_name())));
    return found->get<std::string>();
}

Result<std::optional<std::string>> optional_string_argument(
    Json const& args, std::string_view command, std::string_view key)
{
    auto found = args.find(key);
    if (found == args.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return make_error(
            invalid_argument_text(command, key, "expected a string, got " + std::string(found->type_name())));
    return std::optional<std::string>(found->get<std::string>());
}

Result<uint32_t> u32_argument(Json const& args, std::string_view command, std::string_view key)
{
    auto found = args.find(key);
    if (found == args.end() || found->is_null())
        return make_error(invalid_argument_text(
            command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
    // The JSON library stores unsigned and signed integers as separate kinds, so each is
    // range-checked in its own type before narrowing. 4294967295 is accepted; 4294967296 and -1
    // fail the range checks and, like 5.0, which is stored as a float, end at the error below.
    if (found->is_number_unsigned()) {
        auto value = found->get<uint64_t>();
        if (value <= UINT32_MAX)
            return static_cast<uint32_t>(value);
    } else if (found->is_number_integer()) {
        auto value = found->get<int64_t>();
        if (value >= 0 && value <= int64_t(UINT32_MAX))
            return static_cast<uint32_t>(value);
    }
    return make_error(invalid_argument_text(command, key, "expected an unsigned 32-bit integer, got " + found->dump()));
}

}
