// Serves the compiled-in web client through the desktop host's own asset
// server, without a window, for browser-driven tests and benchmarks. It
// runs until it is killed.

#include "generated/app_constants.h"
#include "qv_web_catalogue.h"
#include "host/asset_server.h"
#include "host/local_address.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    qv::AssetCatalogue catalogue(qv::generated::web_catalogue());

    auto fail = [] {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(qv::kUnableToSpawnServer.size()),
                     qv::kUnableToSpawnServer.data());
        return EXIT_FAILURE;
    };

    auto addresses = qv::resolve_loopback_addresses("localhost");
    if (!addresses.ok())
        return fail();

    qv::AssetServer server(catalogue, { std::move(addresses.value()), qv::generated::kAssetServerPort });
    if (!server.bind().ok())
        return fail();

    std::printf("qv-serve listening on %s\n", qv::local_server_address().c_str());
    std::fflush(stdout);

    server.start();
    server.wait();
    return EXIT_SUCCESS;
}
