// The bridge's posted-call reader: a call it accepts keeps the page's id and
// command, and its arguments are JSON text equal to what the page sent.

#include "check.h"

#include "platform/bridge_script.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto text = qv::fuzz::text_of(data, size);
    auto call = qv::platform::parse_posted_call(text);
    if (!call.ok()) {
        QV_FUZZ_CHECK(!call.error().empty());
        return 0;
    }
    auto message = nlohmann::json::parse(text);
    QV_FUZZ_CHECK(message.at("id").get<uint64_t>() == call->call_id);
    QV_FUZZ_CHECK(message.at("cmd").get<std::string>() == call->command);
    auto args = nlohmann::json::parse(call->args_json, nullptr, false);
    QV_FUZZ_CHECK(!args.is_discarded());
    QV_FUZZ_CHECK(args == message.value("args", nlohmann::json::object()));
    return 0;
}
