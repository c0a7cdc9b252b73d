#pragma once

#include <deque>
#include <memory>

#include "web/asio.h"

// Turns on a wiki connection: one exchange at a time, the others wait in arrival order.
// Used from the event loop's thread only.
class Tour {
 public:
  explicit Tour(asio::any_io_executor executeur) : executeur_(std::move(executeur)) {}
  Tour(const Tour&) = delete;
  Tour& operator=(const Tour&) = delete;

  // Waits until the caller holds the turn; it must call rendre() once done.
  Tache<void> prendre();
  // Gives the turn to the next waiting caller, if any.
  void rendre();

 private:
  asio::any_io_executor executeur_;
  bool occupe_ = false;
  std::deque<std::shared_ptr<asio::steady_timer>> attente_;
};

// Holds the turn for a scope.
class TourPris {
 public:
  explicit TourPris(Tour& tour) : tour_(tour) {}
  ~TourPris() {
    // Only a timer's cancel can throw, on a failure left to nobody.
    try {
      tour_.rendre();
    } catch (...) {
    }
  }
  TourPris(const TourPris&) = delete;
  TourPris& operator=(const TourPris&) = delete;

 private:
  Tour& tour_;
};
