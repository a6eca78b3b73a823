#include "agent/directory_cache.h"

#include <utility>

namespace tolv_agent {

CachedLoad DirectoryCache::Load(const FileStamp& stamp, const Reader& read) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_oStamp && *m_oStamp == stamp) return {0, false, m_pDirectory};
  m_oStamp.reset();
  m_pDirectory.reset();

  std::string bytes;
  const std::int32_t error = read(bytes);
  if (error != 0) return {error, false, nullptr};
  ParseResult parsed = ParseDirectory(bytes);
  if (!parsed.m_bOk) return {0, true, nullptr};
  m_pDirectory = std::make_shared<const Directory>(std::move(parsed.m_directory));
  m_oStamp = stamp;
  return {0, false, m_pDirectory};
}

}  // namespace tolv_agent
