#include "identity/awaitedanswers.h"

namespace lumo {

// The count moves only when a flag really flips, so repeated or out-of-range targets change
// nothing.
void AwaitedAnswers::await(std::size_t target) {
    if (target < m_awaited.size() && !m_awaited[target]) {
        m_awaited[target] = true;
        ++m_count;
    }
}

void AwaitedAnswers::settle(std::size_t target) {
    if (awaits(target)) {
        m_awaited[target] = false;
        --m_count;
    }
}

}  // namespace lumo
