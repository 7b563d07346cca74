/*
 * Builds the application context from the compiled-in generated source; the thread body simply
 * forwards to it.
 */
#include "context/app_context.h"

#include "generated/app_constants.h"

namespace qv {

AppContext generate_context(CatalogueDescription catalogue)
{
    return generate_context(catalogue, generated::context_source());
}

AppContext context_thread_body(CatalogueDescription catalogue)
{
    return generate_context(catalogue);
}

}
