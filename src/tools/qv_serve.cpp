// Serves the compiled-in web client through the desktop host's own asset
// server, without a window, for browser-driven tests and benchmarks. It
// runs until it is killed. Built as qv-serve-e2e, it serves the client's
// test build instead.

#include "generated/app_constants.h"
#ifdef QV_SERVE_TEST_BUILD
#include "qv_web_e2e_catalogue.h"
#else
#include "qv_web_catalogue.h"
#endif
#include "host/asset_server.h"
#include "host/local_address.h"

#include <cstdio>
#include <cstdlib>

int main()
{
#ifdef QV_SERVE_TEST_BUILD
    qv::AssetCatalogue catalogue(qv::generated::e2e::web_catalogue());
#else
    qv::AssetCatalogue catalogue(qv::generated::web_catalogue());
#endif

    auto fail = [] {
        std::fprintf(
            stderr, "%.*s\n", static_cast<int>(qv::kUnableToSpawnServer.size()), qv::kUnableToSpawnServer.data());
        return EXIT_FAILURE;
    };

    auto addresses = qv::resolve_loopback_addresses("localhost");
    if (!addresses.ok())
        return fail();

    qv::AssetServer server(
        catalogue, { qv::with_machine_loopbacks(std::move(addresses.value())), qv::generated::kAssetServerPort });
    if (!server.bind().ok())
        return fail();

    std::printf("qv-serve listening on %s\n", qv::local_server_address().c_str());
    std::fflush(stdout);

    server.start();
    server.wait();
    return EXIT_SUCCESS;
}
