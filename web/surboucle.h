#pragma once

#include "web/asio.h"

// Runs `tache` on the loop `lieu` and gives its result back on the caller's loop (at once
// when it is the same loop, or when `lieu` is null).
// (No co_await inside a condition: GCC 12 miscompiles it there.)
template <typename T>
Tache<T> surBoucle(asio::any_io_executor lieu, Tache<T> tache) {
  const asio::any_io_executor ici = co_await asio::this_coro::executor;
  if (!lieu || lieu == ici) co_return co_await std::move(tache);
  co_return co_await asio::co_spawn(lieu, std::move(tache), kAttendre);
}

inline Tache<void> surBoucle(asio::any_io_executor lieu, Tache<void> tache) {
  const asio::any_io_executor ici = co_await asio::this_coro::executor;
  if (!lieu || lieu == ici) {
    co_await std::move(tache);
  } else {
    co_await asio::co_spawn(lieu, std::move(tache), kAttendre);
  }
}
