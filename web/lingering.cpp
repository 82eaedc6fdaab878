#include "web/lingering.h"

namespace tallyvane::web::detail {

Lingering::Entry::Entry(Lingering& lingering, boost::asio::ip::tcp::socket& socket)
    : lingering_(lingering), socket_(socket), deadline_(Clock::now() + lingering.limit_) {
  lingering_.Link(*this);
}

void Lingering::Link(Entry& entry) {
  entry.prev_ = tail_;
  entry.next_ = nullptr;
  (tail_ != nullptr ? tail_->next_ : head_) = &entry;
  tail_ = &entry;
  entry.linked_ = true;
  if (!armed_) Arm();
}

void Lingering::Unlink(Entry& entry) {
  if (!entry.linked_) return;
  (entry.prev_ != nullptr ? entry.prev_->next_ : head_) = entry.next_;
  (entry.next_ != nullptr ? entry.next_->prev_ : tail_) = entry.prev_;
  entry.linked_ = false;
}

// Waits for the oldest entry's deadline. Entries that end earlier leave the
// timer be: it then wakes for nothing and waits for the next oldest.
void Lingering::Arm() {
  if (!timer_ || head_ == nullptr) return;
  armed_ = true;
  timer_->expires_at(head_->deadline_);
  timer_->async_wait([this](const boost::system::error_code& ec) {
    armed_ = false;
    if (!ec) CancelExpired();
  });
}

void Lingering::CancelExpired() {
  const Clock::time_point now = Clock::now();
  while (head_ != nullptr && head_->deadline_ <= now) {
    Entry& expired = *head_;
    Unlink(expired);
    boost::system::error_code ignored;
    expired.socket_.cancel(ignored);
  }
  Arm();
}

}  // namespace tallyvane::web::detail
