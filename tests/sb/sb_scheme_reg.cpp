// Registration of the Super-Boost tests' own scheme.
#include "sb_scheme.h"

BB_SCHEME_REGISTER(sbtest::kSbSchemeId, "Super-Boost test scheme", "SbScheme",
                   &sbtest::SbScheme::Construct);
