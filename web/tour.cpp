#include "web/tour.h"

Tache<void> Tour::prendre() {
  if (!occupe_) {
    occupe_ = true;
    co_return;
  }
  auto signal =
      std::make_shared<asio::steady_timer>(executeur_, asio::steady_timer::time_point::max());
  attente_.push_back(signal);
  boost::system::error_code erreur;
  co_await signal->async_wait(asio::redirect_error(kAttendre, erreur));
  // Woken by rendre(), which left occupe_ set: the turn passed to this caller.
}

void Tour::rendre() {
  if (attente_.empty()) {
    occupe_ = false;
    return;
  }
  auto suivant = std::move(attente_.front());
  attente_.pop_front();
  suivant->cancel();
}
