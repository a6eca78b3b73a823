// The agent's kept directory: read again exactly when the file's stamp
// changed, and never handed out after a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "agent/directory_cache.h"

namespace tolv_agent {
namespace {

const FileStamp kFirst{u"C:\\data\\dir.txt", 40, 1000};

FileStamp With(std::u16string path, std::uint64_t size, std::uint64_t lastWrite) {
  return FileStamp{std::move(path), size, lastWrite};
}

// One query's view of the file: its stamp and what reading it would give.
struct Step {
  const char* name;
  FileStamp stamp;
  std::int32_t readError;  // what the reader returns
  const char* content;     // what it reads
  bool expectRead;         // whether the file must be read
  std::int32_t error;      // the load's outcome
  bool badData;
  const char16_t* department;  // the first department, when a directory comes back
};

TEST(DirectoryCache, ReadsAgainExactlyWhenTheStampChanged) {
  const std::vector<Step> steps = {
      {"first query reads", kFirst, 0, "department|A\n", true, 0, false, u"A"},
      {"same stamp keeps it, whatever the file now holds", kFirst, 0, "department|B\n", false, 0, false, u"A"},
      {"another last-write time", With(u"C:\\data\\dir.txt", 40, 1001), 0, "department|B\n", true, 0, false, u"B"},
      {"another size", With(u"C:\\data\\dir.txt", 41, 1001), 0, "department|C\n", true, 0, false, u"C"},
      {"another path", With(u"C:\\other.txt", 41, 1001), 0, "department|D\n", true, 0, false, u"D"},
      {"back to a path seen before is read again", With(u"C:\\data\\dir.txt", 41, 1001), 0, "department|C\n",
       true, 0, false, u"C"},
      {"a file that does not parse", With(u"C:\\data\\dir.txt", 42, 1002), 0, "printer|P\n", true, 0, true,
       nullptr},
      {"is read again, and fails again", With(u"C:\\data\\dir.txt", 42, 1002), 0, "printer|P\n", true, 0, true,
       nullptr},
      {"fixed", With(u"C:\\data\\dir.txt", 43, 1003), 0, "department|E\n", true, 0, false, u"E"},
      {"a read error is passed on", With(u"C:\\data\\dir.txt", 44, 1004), -2147024891, "", true, -2147024891,
       false, nullptr},
      // The failure dropped what was kept: the old stamp is read again.
      {"after a failure nothing is kept", With(u"C:\\data\\dir.txt", 43, 1003), 0, "department|F\n", true, 0,
       false, u"F"},
      {"and the new one is kept", With(u"C:\\data\\dir.txt", 43, 1003), 0, "department|G\n", false, 0, false,
       u"F"},
  };
  DirectoryCache cache;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    bool read = false;
    const CachedLoad loaded = cache.Load(step.stamp, [&](std::string& bytes) {
      read = true;
      bytes = step.content;
      return step.readError;
    });
    EXPECT_EQ(read, step.expectRead);
    EXPECT_EQ(loaded.m_nError, step.error);
    EXPECT_EQ(loaded.m_bBadData, step.badData);
    if (step.department == nullptr) {
      EXPECT_EQ(loaded.m_pDirectory, nullptr);
      continue;
    }
    ASSERT_NE(loaded.m_pDirectory, nullptr);
    ASSERT_EQ(loaded.m_pDirectory->m_vDepartments.size(), 1u);
    EXPECT_EQ(loaded.m_pDirectory->m_vDepartments[0].m_sName, step.department);
  }
}

TEST(DirectoryCache, AKeptDirectoryOutlivesTheNextVersion) {
  // A query that got the old directory still holds it whole after the file
  // changed and another query loaded the new one.
  DirectoryCache cache;
  const CachedLoad old = cache.Load(kFirst, [](std::string& bytes) {
    bytes = "department|Old\npc|PC-1|Old\n";
    return 0;
  });
  ASSERT_NE(old.m_pDirectory, nullptr);
  const CachedLoad fresh = cache.Load(With(kFirst.m_sPath, 99, 2000), [](std::string& bytes) {
    bytes = "department|New\n";
    return 0;
  });
  ASSERT_NE(fresh.m_pDirectory, nullptr);
  EXPECT_NE(fresh.m_pDirectory, old.m_pDirectory);
  EXPECT_EQ(old.m_pDirectory->m_vDepartments[0].m_sName, u"Old");
  EXPECT_EQ(old.m_pDirectory->m_vPcs.size(), 1u);
  EXPECT_EQ(fresh.m_pDirectory->m_vDepartments[0].m_sName, u"New");
}

}  // namespace
}  // namespace tolv_agent
