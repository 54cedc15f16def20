// Asio and Beast as mox-host's HTTP code uses them: header-only, Boost's compiled parts unused.
// Included by the .cpp files of this folder only, so that the rest of mox-host compiles without
// them.
#pragma once

// Boost 1.74's C++20 coroutine support uses std::exchange without including its header.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace Zarn::MoxHost::Http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

}  // namespace Zarn::MoxHost::Http
