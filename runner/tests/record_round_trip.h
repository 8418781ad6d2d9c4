// Checks that a stored record comes back byte for byte through its reader
// and writer, and through its project form (entry and files, the entry as
// the project keeps it: text).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runner/Resource_Forms.h"
#include "runner/Support_Stream.h"

namespace zr::testing {

template <class T>
void ExpectRecordRoundTrips(int kind, const std::vector<uint8_t>& record, const std::filesystem::path& project,
                            const std::string& base = "kind/res") {
  T value;
  CStream in = CStream::View(record.data(), record.size());
  ASSERT_TRUE(value.LoadFromStream(in)) << "the record does not read";
  EXPECT_EQ(in.Remaining(), 0u);
  CStream out;
  value.SaveToStream(out);
  EXPECT_EQ(out.Buffer(), record) << "read, then written";

  const forms::ResourceForm* form = forms::FindResourceForm(kind);
  ASSERT_NE(form, nullptr);
  forms::Json entry = forms::Json::object();
  ASSERT_EQ(form->write(record, base, project, entry), "");
  EXPECT_FALSE(entry.contains("record")) << "kept raw: " << entry.dump(2);
  entry = forms::Json::parse(entry.dump(2));
  std::vector<uint8_t> back;
  ASSERT_EQ(form->read(entry, project, back), "");
  EXPECT_EQ(back, record) << "through " << entry.dump(2);
}

}  // namespace zr::testing
