/*
 * Checks that the observer server answers only requests whose Host header names it by loopback
 * address or by localhost, together with its own port. A games property holds one game's status
 * and body under "NA1/7". Each case sends a raw HTTP request with a different Host header and
 * reads the whole answer.
 */
#include "tools/mox_host/peers/observer_server.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <string>

namespace Zarn::MoxHost {
namespace {

// The whole answer to `request`, sent as it stands.
std::string Exchange(int port, const std::string& request) {
    // Reads until the connection ends. The request asks for Connection: close, so the end of the
    // stream ends the answer, and the error code set at that end is not checked.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address(ObserverServer::kHost), static_cast<unsigned short>(port)});
    boost::asio::write(socket, boost::asio::buffer(request));
    std::string answer;
    boost::system::error_code error;
    boost::asio::read(socket, boost::asio::dynamic_buffer(answer), error);
    return answer;
}

// A page that reaches 127.0.0.1 through a name of its own (DNS rebinding) names its own as Host.
TEST(ObserverServerTest, AnswersRequestsThatNameItOnly) {
    Binding::BindingProperty games;
    Binding::BindingProperty& game = games.WriteField("NA1/7");
    game.WriteField("status").SetUnsigned(200);
    game.WriteField("body").WriteField("gameId").SetUnsigned(7);
    ObserverServer server(games);
    const std::string port = std::to_string(server.Port());
    // A wrong port, a missing port or a foreign name each get 421, and their answer never contains
    // the game's id.
    const struct {
        std::string host;
        std::string status;
    } cases[] = {
        {"127.0.0.1:" + port, "200"}, {"localhost:" + port, "200"}, {"rebound.example:" + port, "421"},
        {"127.0.0.1:1", "421"},       {"127.0.0.1", "421"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string answer = Exchange(
            server.Port(), "GET /observer-mode/rest/consumer/endOfGameStats/NA1/7/token HTTP/1.1\r\nHost: " +
                               c.host + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + c.status);
        EXPECT_EQ(answer.find("\"gameId\":7") != std::string::npos, c.status == "200");
    }
}

}  // namespace
}  // namespace Zarn::MoxHost
