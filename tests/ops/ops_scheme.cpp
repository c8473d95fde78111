// Registration of the operations tests' scheme.
#include "OpsJob.h"

BB_SCHEME_REGISTER(opstest::kOpsSchemeId, "Operations test scheme", "OpsScheme",
                   &opstest::OpsScheme::Construct);
