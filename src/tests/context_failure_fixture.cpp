// A program whose context construction fails part-way: the capability table
// holds one grant whose page pattern does not compile, so the configuration
// texts, the manifests and most of the table already exist when it throws.
// It goes through the real start-up path and must end with status 101.
// Under the sanitizer build it also checks, right after the failure has
// unwound, that nothing built before it was left behind.

#include "context/app_context.h"
#include "generated/app_constants.h"
#include "host/startup.h"
#include "qv_fixture_catalogue.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <vector>

int main()
{
    static std::string_view const windows[] = { "main" };
    static qv::SourceGrant const broken_grant[] = {
        { qv::GrantContext::Remote, "http://[::1", windows, {}, {} },
    };

    auto const& real = *qv::generated::context_source().capabilities;
    std::vector<qv::SourceCommandEntry> allowed(real.allowed.begin(), real.allowed.end());
    allowed.push_back({ "zz_broken_command", broken_grant });
    qv::CapabilitySource broken = real;
    broken.allowed = allowed;

    auto source = qv::generated::context_source();
    source.capabilities = &broken;

    qv::build_context_on_thread(qv::fixture::catalogue_description(), [&](qv::CatalogueDescription catalogue) {
        try {
            return qv::generate_context(catalogue, source);
        } catch (...) {
#if defined(__SANITIZE_ADDRESS__)
            if (__lsan_do_recoverable_leak_check() != 0)
                std::_Exit(3);
#endif
            throw;
        }
    });
    return 0;
}
