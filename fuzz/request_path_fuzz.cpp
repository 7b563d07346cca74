// The asset server's request target reading: the path it looks up is the
// raw target, a leading part of it, or the path of an absolute URL; and the
// catalogue key made from it is always a clean "/"-separated key.

#include "check.h"

#include "context/asset_catalogue.h"
#include "host/asset_server.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto target = qv::fuzz::text_of(data, size);
    auto path = qv::request_path_for_target(target);
    QV_FUZZ_CHECK(path.size() <= target.size() || path == "/");
    QV_FUZZ_CHECK(path == target || path.starts_with('/'));
    QV_FUZZ_CHECK(target.find(path) != std::string_view::npos || path == "/");

    auto key = qv::catalogue_key_for(qv::percent_decode_path(path));
    QV_FUZZ_CHECK(key.starts_with('/'));
    QV_FUZZ_CHECK(key == "/" || !key.ends_with('/'));
    QV_FUZZ_CHECK(key.find('\\') == std::string::npos);
    QV_FUZZ_CHECK(key.find("//") == std::string::npos);
    QV_FUZZ_CHECK(key.find("/./") == std::string::npos && !key.ends_with("/."));
    QV_FUZZ_CHECK(qv::catalogue_key_for(key) == key);
    return 0;
}
