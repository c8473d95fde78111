// Registration of the operations tests' scheme in the Super-Boost tests.
#include "sb_scheme.h"

BB_SCHEME_REGISTER(opstest::kOpsSchemeId, "Operations test scheme", "OpsScheme",
                   &opstest::OpsScheme::Construct);
