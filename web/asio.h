#pragma once

// Boost.Asio and Boost.Beast with C++20 coroutines. Boost 1.74 uses std::exchange in
// awaitable.hpp without including <utility>, and does not detect clang's coroutines with
// libstdc++ (the build defines BOOST_ASIO_HAS_CO_AWAIT for it).
// clang-format off
#include <coroutine>
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
template <typename T>
using Tache = boost::asio::awaitable<T>;
inline constexpr auto kAttendre = boost::asio::use_awaitable;
