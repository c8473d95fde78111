// Registration of the operations tests' scheme in the OTP tests.
#include "ops/OpsJob.h"

BB_SCHEME_REGISTER(opstest::kOpsSchemeId, "Operations test scheme", "OpsScheme",
                   &opstest::OpsScheme::Construct);
