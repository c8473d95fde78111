/*
 * Hands job texts, written as string literals, to the job reader and compares what comes back with
 * the expected job. The accepting tests check single fields or whole device records; the refusing
 * ones walk a table of bad texts and look for a piece of the message in the JobError that is
 * thrown. The second argument of ParseJob is the directory that relative paths in the text are
 * joined to. ParseDevice reads a device object alone, and its results and messages are held to
 * match those of the same object inside a job.
 */
#include <gtest/gtest.h>

#include "tools/nandjob/JobFile.h"

namespace {

using nandjob::JobError;
using nandjob::ParseJob;

// One job that uses each form a value can take: plain numbers, hex strings, free text, nested
// lists, and a socket left out on purpose.
TEST(JobFile, ReadsEveryField) {
  const auto job = ParseJob(R"({
    "image": "image.bin",
    "parameters": {"Bad block handling type": 1, "Spare area": "0x1", "MTK: Rmark pattern": "text"},
    "fpga": {"version": "0xF116", "revision": 3},
    "sockets": {
      "1": {"bad_blocks": [17, 300]},
      "2": {"program_fail": [[5, 3]], "erase_fail": [9], "bit_flips": [[40, 2, 100, 3]],
            "never_ready": false, "id": [194, 241]},
      "4": {"contents": "earlier-dump.bin"}
    },
    "steps": ["erase", "program"]
  })", "/jobs");
  // Relative names are joined to the directory given to ParseJob, so a job finds its files
  // whatever the working directory is.
  EXPECT_EQ(job.image, "/jobs/image.bin");
  EXPECT_EQ(std::get<u32>(job.parameters.at("Bad block handling type")), 1u);
  // A string that reads as a hex number is stored as a u32, just like a JSON number, while other
  // text stays a string. std::get throws when the parameter holds the other type, so these lines
  // check the stored type as well as the value.
  EXPECT_EQ(std::get<u32>(job.parameters.at("Spare area")), 1u);
  EXPECT_EQ(std::get<std::string>(job.parameters.at("MTK: Rmark pattern")), "text");
  // An fpga given as an object has no variant name of its own; the reader names it "custom".
  EXPECT_EQ(job.fpga.name, "custom");
  EXPECT_EQ(job.fpga.version, 0xF116);
  EXPECT_EQ(job.fpga.revision, 3);
  // Sockets are numbered from 1 in the text and from 0 in the array: key "1" fills sockets[0] and
  // key "4" fills sockets[3].
  EXPECT_TRUE(job.sockets[0].present);
  EXPECT_EQ(job.sockets[0].bad_blocks, (std::vector<u32>{17, 300}));
  // Entries keep the order of the text: [5, 3] gives 3 at index 1, and [40, 2, 100, 3] below gives
  // 100 at index 2.
  EXPECT_EQ(job.sockets[1].program_fail.at(0)[1], 3u);
  EXPECT_EQ(job.sockets[1].bit_flips.at(0)[2], 100u);
  EXPECT_EQ(job.sockets[1].id, (std::vector<u8>{194, 241}));
  // Socket "3" is not in the text. Its slot still exists in the array, so code that walks the
  // sockets has to look at present first.
  EXPECT_FALSE(job.sockets[2].present);
  EXPECT_EQ(job.sockets[3].contents, "/jobs/earlier-dump.bin");
  EXPECT_EQ(job.steps, (std::vector<std::string>{"erase", "program"}));
}

// Only the image is required; this pins what a job gets for each section it leaves out.
TEST(JobFile, Defaults) {
  const auto job = ParseJob(R"({"image": "a.bin"})", ".");
  EXPECT_EQ(job.fpga.name, "accelerated");
  EXPECT_EQ(job.steps, (std::vector<std::string>{"erase", "blank_check", "program", "verify"}));
  for (const auto& s : job.sockets) EXPECT_FALSE(s.present);
  EXPECT_EQ(job.device, DeviceRecord{});
  // An absent range stays an empty optional and is not filled in with the device's first and last
  // block.
  EXPECT_FALSE(job.block_range.has_value());
}

// The range is checked against the job's own device: block 2047 is accepted here because the
// section gives 2048 blocks, while block 1024 is refused in the table below, where no device is
// given.
TEST(JobFile, DeviceSectionAndBlockRange) {
  const auto job = ParseJob(R"({"image": "a.bin",
    "device": {"main_bytes": 512, "spare_bytes": 16, "pages_per_block": 32, "blocks": 2048,
               "bus_width": 16, "id": [236, 85], "mark_byte": 4, "mark_pages": [0, 31]},
    "block_range": [10, 2047]})", ".");
  EXPECT_EQ(job.device.main_bytes, 512u);
  EXPECT_EQ(job.device.spare_bytes, 16u);
  EXPECT_EQ(job.device.pages_per_block, 32u);
  EXPECT_EQ(job.device.blocks, 2048u);
  EXPECT_EQ(job.device.bus_width, 16u);
  EXPECT_EQ(job.device.id, (std::vector<u8>{236, 85}));
  EXPECT_EQ(job.device.mark_byte, 4u);
  EXPECT_EQ(job.device.mark_pages, (std::vector<u32>{0, 31}));
  ASSERT_TRUE(job.block_range.has_value());
  EXPECT_EQ(job.block_range->first, 10u);
  // The end of the range is inclusive, so the highest value allowed is blocks - 1.
  EXPECT_EQ(job.block_range->last, 2047u);

  // every key may be left out: this build's values stay
  const auto some = ParseJob(R"({"image": "a.bin", "device": {"main_bytes": 4096, "spare_bytes": 224}})", ".");
  DeviceRecord want;
  want.main_bytes = 4096;
  want.spare_bytes = 224;
  // Comparing whole records also shows that the keys not given kept their initial values, which
  // checks of the two sizes alone would miss.
  EXPECT_EQ(some.device, want);
  EXPECT_EQ(nandjob::ParseDevice(R"({"blocks": 4096})").blocks, 4096u);
  // Hex strings and numbers must give equal records, through either entry point: 0x1000 is 4096,
  // 0xEC is 236 and 0xDC is 220.
  EXPECT_EQ(nandjob::ParseDevice(R"({"blocks": "0x1000", "id": ["0xEC", "0xDC"]})"),
            ParseJob(R"({"image": "a", "device": {"blocks": 4096, "id": [236, 220]}})", ".").device);
}

// make-image's device object goes through the job file's reader: the same refusals, named
// from "device".
TEST(JobFile, DeviceObjectAloneIsReadStrictly) {
  // The column in the out-of-range message is the one just after the number: 1e400 fills columns
  // 16 to 20 here, hence 21. In a whole job the device object starts 25 characters later, and the
  // same error is expected at column 46.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"blocks": 2048, "blocks": 4096})", "\"device.blocks\": the key is given twice"},
      {R"({"main_bytes": 1e400})", "\"device.main_bytes\": the number 1e400 at line 1, column 21 is out of range"},
      {R"({"mark_pages": [0, 1e400]})", "\"device.mark_pages[1]\": the number"},
      {R"({"blocks": "0x+10"})", "\"device.blocks\": \"0x+10\" is not a hex number"},
      {R"({"blocks": 4096)", "device: not valid JSON"},
      {R"({"page_bytes": 5})", "\"device.page_bytes\": unknown key"},
      {R"([1])", "\"device\": must be an object"},
  };
  for (const auto& [text, expect] : cases) {
    try {
      nandjob::ParseDevice(text);
      // Reached only when no exception was thrown. The failure is recorded without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const JobError& e) {
      EXPECT_NE(std::string(e.what()).find(expect), std::string::npos)
          << text << " -> " << e.what();
    }
  }
}

// Each refusal has to lead the user to the key at fault, with the path written out through
// sections, sockets and list indexes.
TEST(JobFile, BadInputNamesTheKey) {
  // Several cases sit just past a limit: 4294967296 is 2^32, one more than a u32 holds, and
  // 0x10000000000000000 is 2^64. Others break a rule between two keys. With main_bytes 512 alone,
  // the message names spare_bytes, which the text does not give, because the value left in place
  // does not go with the smaller page.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([1])", "one JSON object"},
      {R"({"image": "a", "extra": 1})", "\"extra\": unknown key"},
      {R"({})", "\"image\": missing"},
      {R"({"image": 5})", "\"image\""},
      {R"({"image": "a", "fpga": "turbo"})", "\"fpga\": unknown variant"},
      {R"({"image": "a", "fpga": {"version": "0x1F116"}})", "\"fpga.version\""},
      {R"({"image": "a", "sockets": {"5": {}}})", "\"sockets.5\""},
      {R"({"image": "a", "sockets": {"1": {"bad": []}}})", "\"sockets.1.bad\": unknown key"},
      {R"({"image": "a", "sockets": {"1": {"bad_blocks": [-1]}}})", "\"sockets.1.bad_blocks[0]\""},
      {R"({"image": "a", "sockets": {"2": {"bit_flips": [[1, 2, 3]]}}})", "\"sockets.2.bit_flips[0]\""},
      {R"({"image": "a", "sockets": {"2": {"id": [256]}}})", "\"sockets.2.id\""},
      {R"({"image": "a", "sockets": {"2": {"never_ready": 1}}})", "\"sockets.2.never_ready\""},
      {R"({"image": "a", "steps": ["erase", "flash"]})", "\"steps[1]\": unknown step"},
      {R"({"image": "a", "parameters": {"x": [1]}})", "\"parameters.x\""},
      {R"({"image": "a", "parameters": {"x": 4294967296}})", "\"parameters.x\""},
      {R"({"image": )", "not valid JSON"},
      {R"({"image": "a", "device": 5})", "\"device\": must be an object"},
      {R"({"image": "a", "device": {"page_bytes": 5}})", "\"device.page_bytes\": unknown key"},
      {R"({"image": "a", "device": {"main_bytes": 1000}})", "\"device.main_bytes\""},
      {R"({"image": "a", "device": {"main_bytes": "big"}})", "\"device.main_bytes\""},
      {R"({"image": "a", "device": {"spare_bytes": 0}})", "\"device.spare_bytes\""},
      {R"({"image": "a", "device": {"main_bytes": 512}})", "\"device.spare_bytes\""},
      {R"({"image": "a", "device": {"pages_per_block": 48}})", "\"device.pages_per_block\""},
      {R"({"image": "a", "device": {"blocks": 1}})", "\"device.blocks\""},
      {R"({"image": "a", "device": {"blocks": 65536, "pages_per_block": 256}})", "\"device.blocks\""},
      {R"({"image": "a", "device": {"bus_width": 32}})", "\"device.bus_width\""},
      {R"({"image": "a", "device": {"id": [194]}})", "\"device.id\""},
      {R"({"image": "a", "device": {"id": [194, 300]}})", "\"device.id\""},
      {R"({"image": "a", "device": {"mark_byte": 64}})", "\"device.mark_byte\""},
      {R"({"image": "a", "device": {"bus_width": 16, "mark_byte": 5}})", "\"device.mark_byte\": must be even"},
      {R"({"image": "a", "device": {"mark_pages": [2]}})", "\"device.mark_pages\""},
      {R"({"image": "a", "device": {"mark_pages": []}})", "\"device.mark_pages\""},
      {R"({"image": "a", "device": {"mark_pages": [0, 0]}})", "\"device.mark_pages\""},
      {R"({"image": "a", "block_range": [5]})", "\"block_range\""},
      {R"({"image": "a", "block_range": [5, 4]})", "\"block_range\""},
      {R"({"image": "a", "block_range": [0, 1024]})", "\"block_range\": block 1024 is beyond"},
      {R"({"image": "a", "device": {"blocks": 2048}, "block_range": [0, 2047], "x": 1})", "\"x\""},
      // the device section and the block range are read as strictly as the rest
      {R"({"image": "a", "device": {"blocks": 2048, "blocks": 4096}})",
       "\"device.blocks\": the key is given twice"},
      {R"({"image": "a", "device": {}, "device": {}})", "\"device\": the key is given twice"},
      {R"({"image": "a", "block_range": [0, 1], "block_range": [0, 2]})",
       "\"block_range\": the key is given twice"},
      {R"({"image": "a", "device": {"main_bytes": 1e400}})",
       "\"device.main_bytes\": the number 1e400 at line 1, column 46 is out of range"},
      {R"({"image": "a", "device": {"mark_pages": [0, 1e400]}})", "\"device.mark_pages[1]\": the number"},
      {R"({"image": "a", "block_range": [0, 1e400]})", "\"block_range[1]\": the number"},
      {R"({"image": "a", "device": {"blocks": "0x-800"}})", "\"device.blocks\": \"0x-800\" is not a hex number"},
      {R"({"image": "a", "device": {"id": ["0xEC", "0x"]}})", "\"device.id[1]\": \"0x\" is not a hex number"},
      {R"({"image": "a", "block_range": ["0x 1", 5]})", "\"block_range[0]\": \"0x 1\" is not a hex number"},
      {R"({"image": "a", "device": {"blocks": "0x10000000000000000"}})", "\"device.blocks\": \"0x10000000000000000\" is not"},
  };
  for (const auto& [text, expect] : cases) {
    try {
      ParseJob(text, ".");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const JobError& e) {
      // A substring search lets an entry hold just the part that matters. Where it is only the
      // quoted key, the wording of the reason can change freely; where it goes on, that wording is
      // fixed too.
      EXPECT_NE(std::string(e.what()).find(expect), std::string::npos)
          << text << " -> " << e.what();
    }
  }
}

}  // namespace
