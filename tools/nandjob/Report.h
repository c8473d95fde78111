// What a job run shows: result.json and the summary printed after the run.
#pragma once
#include <string>

#include "tools/nandjob/JobFile.h"

namespace nandjob {

struct JobResult;

// The result as JSON text.
std::string ResultJson(const JobSpec& job, const JobResult& result);
// The summary for the operator.
std::string Summary(const JobSpec& job, const JobResult& result, const std::string& out_dir);
// Address in hex as the reports show it ("0x5003").
std::string HexAddress(u32 address);

}  // namespace nandjob
