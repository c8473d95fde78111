// Registration of the read-back test scheme.
#include "ReadBackScheme.h"

BB_SCHEME_REGISTER(tabletest::kReadBackSchemeId, "Table read-back test scheme", "ReadBackScheme",
                   &tabletest::ReadBackScheme::Construct);
