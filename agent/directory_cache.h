// The sample agent's parsed directory, kept between queries: the data file is
// read and parsed again only when what identifies its version (its path,
// size and last-write time) is not the one the kept directory came from.
//
// Portable, so the rule is tested on both targets; directory_source_win.cpp
// stamps the real file and reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "agent/directory_data.h"

namespace tolv_agent {

// One version of the data file, as the file system describes it.
struct FileStamp {
  std::u16string m_sPath;
  std::uint64_t m_nSize = 0;
  std::uint64_t m_nLastWrite = 0;  // the file system's own units
  bool operator==(const FileStamp&) const = default;
};

struct CachedLoad {
  std::int32_t m_nError = 0;  // the reader's error, passed on unchanged; 0 when it read
  bool m_bBadData = false;    // read, but did not parse
  // Set exactly when error is 0 and badData is false; shared, never changed.
  std::shared_ptr<const Directory> m_pDirectory;
};

class DirectoryCache {
 public:
  // Fills bytes with the file's content; returns 0 or an error code.
  using Reader = std::function<std::int32_t(std::string& bytes)>;

  // The directory for the file of this stamp: the kept one when the stamp is
  // the kept one's, else what read gives, parsed. Only a directory that
  // parsed is kept; any failure drops what was kept, so it is never handed
  // out for another version of the file. Safe to call from several threads.
  CachedLoad Load(const FileStamp& stamp, const Reader& read);

 private:
  std::mutex m_mutex;
  std::optional<FileStamp> m_oStamp;
  std::shared_ptr<const Directory> m_pDirectory;
};

}  // namespace tolv_agent
