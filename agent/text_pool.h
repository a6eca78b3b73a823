// Text buffers handed on from one query object to the next. A client makes
// one object per command and sets the same texts every time; a buffer given
// back by the last object already has the capacity (and the touched pages)
// that the next one's texts need, where a fresh string would take fresh
// memory from the heap for every text of every command.
//
// Bounded: at most kKeptTexts buffers, of kMaxKeptUnits code units in all,
// are kept; one that would pass either goes back to the heap. Safe to call from several
// threads. Portable, so the bounds are tested natively.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

namespace tolv_agent {

class TextPool {
 public:
  static constexpr std::size_t kKeptTexts = 8;
  // Room for one 1 MiB request text, widened, whatever its growth left.
  static constexpr std::size_t kMaxKeptUnits = std::size_t{2} << 20;

  // An empty string, with the capacity of the most recently given back one.
  std::u16string Borrow() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nKept == 0) return {};
    std::u16string text = std::move(m_aKept[--m_nKept]);
    m_nKeptUnits -= text.capacity();
    return text;
  }

  // Keeps text's buffer for a later Borrow when there is room; its contents go.
  void GiveBack(std::u16string&& text) {
    text.clear();
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nKept == kKeptTexts || text.capacity() > kMaxKeptUnits - m_nKeptUnits) return;
    m_nKeptUnits += text.capacity();
    m_aKept[m_nKept++] = std::move(text);
  }

  std::size_t KeptCount() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_nKept;
  }

 private:
  std::mutex m_mutex;
  std::u16string m_aKept[kKeptTexts];
  std::size_t m_nKept = 0;
  std::size_t m_nKeptUnits = 0;  // the kept buffers' capacities added up
};

}  // namespace tolv_agent
