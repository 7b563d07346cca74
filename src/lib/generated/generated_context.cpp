/*
 * Supplies the generated context source to the two-argument generate_context.
 */
#include "context/app_context.h"

#include "generated/app_constants.h"

namespace qv {

AppContext generate_context(CatalogueDescription catalogue)
{
    return generate_context(catalogue, generated::context_source());
}

}
