// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator's loopback TCP listener: the hello that names a board and carries the key, the
// board ids that survive changes of positions, the control connection, and the key file.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "boardsim/simulator.h"
#include "wire_client.h"

namespace zep3d::boardsim::test {
namespace {

namespace fs = std::filesystem;
using namespace wire;

// A raw TCP connection to the simulator.
class TcpClient {
public:
    explicit TcpClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(0x7F000001);
        addr.sin_port = htons(port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        timeval timeout{10, 0};  // a server that never answers fails the test, not hangs it
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~TcpClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Lends the descriptor; this object still closes it.
    int Fd() const { return fd_; }

    bool Send(const std::vector<uint8_t>& bytes) { return WriteAll(fd_, bytes, {}); }
    bool Send(const std::string& text) {
        return Send(std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Says hello; the answer header's ok, error and byte count, or nullopt when none came.
    std::optional<WireAnswer> Hello(uint32_t cls, uint32_t position,
                                    const wire::SimulatorKey& key) {
        // The hello holds the magic at byte 0, the class at 4, the position at 8 and the key from
        // 12 on, with the numbers little-endian.
        std::vector<uint8_t> bytes(wire::kHelloSize);
        wire::StoreLe32(bytes.data(), wire::kHelloMagic);
        wire::StoreLe32(bytes.data() + 4, cls);
        wire::StoreLe32(bytes.data() + 8, position);
        std::copy(key.begin(), key.end(), bytes.begin() + 12);
        if (!Send(bytes)) return std::nullopt;
        return AnswerHeader();
    }
    // Reads the header alone. A header with a foreign magic still gives a value, with received
    // false; nullopt means that the full header never came.
    std::optional<WireAnswer> AnswerHeader() {
        uint8_t header[wire::kAnswerHeaderSize];
        if (!ReadFully(fd_, header, sizeof header)) return std::nullopt;
        WireAnswer a;
        a.received = wire::LoadLe32(header) == wire::kAnswerMagic;
        a.ok = wire::LoadLe32(header + 4) == 1;
        a.error = wire::LoadLe32(header + 8);
        a.byteCount = wire::LoadLe32(header + 12);
        return a;
    }
    std::string Line() {
        std::string text;
        // One byte at a time, so that nothing after the newline is taken from the next answer. A
        // closed connection or the receive timeout also ends the line, with whatever text came
        // before it.
        char c;
        while (ReadFully(fd_, &c, 1) && c != '\n') text += c;
        return text;
    }
    // Whether the server ended the connection (a reset when it left bytes unread).
    bool ClosedByPeer() {
        char c;
        // A byte that arrives, or the receive timeout, counts as not closed. Answers still
        // expected must therefore be read before this is called.
        ssize_t n = ::recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

private:
    int fd_ = -1;
};

// Start brings up a simulator that listens on loopback as well as in its directory, then learns
// the port and the key that each hello needs. Tests open a TcpClient, say hello, and from there
// speak either the driver format through WireClient::Over or text lines on the control connection.
class TcpListenerTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> specs) {
        char pattern[] = "/tmp/boardsim-tcp-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        SimulatorOptions options;
        options.deviceDir = root_ / "devices";
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // The real port is read back from TcpAddress below.
        options.tcp = wire::SimulatorAddress{0x7F000001, 0};
        for (size_t i = 0; i < specs.size(); ++i)
            options.boards.push_back(*ParseBoardSpec(specs[i], unsigned(i)).config);
        sim_ = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim_->TcpAddress());
        port_ = sim_->TcpAddress()->port;
        // The key is taken from the file, the way a separate client process would get it.
        std::ifstream file(sim_->KeyFile());
        std::string text((std::istreambuf_iterator<char>(file)), {});
        ASSERT_TRUE(wire::ParseSimulatorKey(text)) << text;
        key_ = *wire::ParseSimulatorKey(text);
    }
    void TearDown() override {
        // The simulator stops before its directory is removed.
        sim_.reset();
        if (!root_.empty()) fs::remove_all(root_);
    }
    // The board number a connection that said hello reaches.
    uint32_t BoardNumber(TcpClient& client) {
        // Over does not own the descriptor, so the temporary client leaves the connection open for
        // its TcpClient.
        WireAnswer answer = WireClient::Over(client.Fd()).Command(wire::kGetStatus, {}, 112);
        // A failed command gives 0, so boards in these tests need numbers from 1 up to be told
        // apart from a failure.
        return answer.ok ? wire::LoadBe32(answer.payload.data() + 64 + 16) : 0;
    }
    fs::path root_;
    std::unique_ptr<Simulator> sim_;
    uint16_t port_ = 0;
    wire::SimulatorKey key_{};
};

TEST_F(TcpListenerTest, AHelloReachesTheBoardAtItsClassPositionAndNothingElse) {
    Start({"number=1", "number=2,class=single-pair", "number=3"});
    const uint32_t primary = 0, singlePair = 1;
    // Positions count within a class: the first and third specs are primary 0 and 1, and the
    // second is single-pair 0. The last three cases go one past the end of each class and name a
    // class that has no boards.
    struct Case {
        uint32_t cls, position, number;  // number 0: no board there
    } cases[] = {{primary, 0, 1}, {primary, 1, 3},    {singlePair, 0, 2},
                 {primary, 2, 0}, {singlePair, 1, 0}, {7, 0, 0}};
    for (const Case& c : cases) {
        // A new connection for each case, since a refused hello ends its connection.
        TcpClient client(port_);
        auto answer = client.Hello(c.cls, c.position, key_);
        ASSERT_TRUE(answer && answer->received) << c.cls << "/" << c.position;
        if (c.number == 0) {
            EXPECT_FALSE(answer->ok);
            // A refused hello carries an errno value in its error field.
            EXPECT_EQ(answer->error, uint32_t(ENODEV));
            EXPECT_TRUE(client.ClosedByPeer());
        } else {
            ASSERT_TRUE(answer->ok);
            EXPECT_EQ(BoardNumber(client), c.number) << c.cls << "/" << c.position;
        }
    }
}

TEST_F(TcpListenerTest, PositionsFollowThePresentBoardsWhileIdsStay) {
    Start({"number=1", "number=2"});
    TcpClient second(port_);
    auto answer = second.Hello(0, 1, key_);
    ASSERT_TRUE(answer && answer->ok);
    // In the answer to a hello, the byte count field carries the board's id.
    const uint32_t id = answer->byteCount;
    // With board 0 away, the board numbered 2 moves up from position 1 to position 0.
    sim_->Unplug(0);
    TcpClient nowFirst(port_);
    ASSERT_TRUE(nowFirst.Hello(0, 0, key_)->ok);
    EXPECT_EQ(BoardNumber(nowFirst), 2u);
    sim_->Plug(0);
    TcpClient byId(port_);
    // With this class the position field holds an id. It still reaches the same board after the
    // positions changed twice.
    ASSERT_TRUE(byId.Hello(wire::kBoardIdClass, id, key_)->ok);
    EXPECT_EQ(BoardNumber(byId), 2u);
    sim_->Unplug(1);
    TcpClient gone(port_);
    // The id of an absent board is refused and does not fall to the board that is still present.
    EXPECT_EQ(gone.Hello(wire::kBoardIdClass, id, key_)->error, uint32_t(ENODEV));
}

TEST_F(TcpListenerTest, AWrongKeyOrAForeignGreetingIsTurnedAway) {
    Start({""});
    wire::SimulatorKey wrong = key_;
    // One flipped bit in byte 15 is enough for a refusal, so a comparison that stopped early would
    // show here.
    wrong[15] ^= 1;
    TcpClient client(port_);
    auto answer = client.Hello(0, 0, wrong);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error, uint32_t(EACCES));
    EXPECT_TRUE(client.ClosedByPeer());

    TcpClient control(port_);
    // The control connection asks for the same key as a board does.
    EXPECT_FALSE(control.Hello(wire::kControlClass, 0, wrong)->ok);

    TcpClient http(port_);
    ASSERT_TRUE(http.Send(std::string("GET / HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\n\r\n")));
    // This also shows that no answer is sent to a foreign greeting, because a received byte would
    // make ClosedByPeer false.
    EXPECT_TRUE(http.ClosedByPeer());
}

TEST_F(TcpListenerTest, TheControlConnectionRunsCommandsAndHangsUpOnOverlongLines) {
    Start({""});
    TcpClient control(port_);
    ASSERT_TRUE(control.Hello(wire::kControlClass, 0, key_)->ok);
    // Four commands in one send: the server has to split them at the newlines and answer in order.
    // The second ends in a carriage return and newline, which is accepted too.
    ASSERT_TRUE(control.Send(std::string("stall 0\nrelease 0\r\nimage 0 2\nexplode 0\n")));
    EXPECT_EQ(control.Line(), "ok");
    EXPECT_EQ(control.Line(), "ok");
    EXPECT_EQ(control.Line(), "ok 0 00000000");  // nothing received yet
    // rfind with position 0 tests for a prefix, leaving the rest of the message free.
    EXPECT_EQ(control.Line().rfind("error: unknown command", 0), 0u);
    // There is no newline in these 300 bytes, so the server has to give up on the length alone and
    // not wait for the line to end.
    ASSERT_TRUE(control.Send(std::string(300, 'x')));
    EXPECT_TRUE(control.ClosedByPeer());
}

TEST_F(TcpListenerTest, TheKeyFileIsTheOwnersAloneAndGoesWithTheSimulator) {
    Start({""});
    struct stat st {};
    ASSERT_EQ(::stat(sim_->KeyFile().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The path is copied now because the simulator that supplies it is gone after the reset.
    fs::path file = sim_->KeyFile();
    sim_.reset();
    EXPECT_FALSE(fs::exists(file));
}

TEST(SimulatorAddress, OnlyLoopbackAddressesWithAPortParse) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t ipv4;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1:5555", true, 0x7F000001, 5555},
        {"localhost:80", true, 0x7F000001, 80},
        {"127.1.2.3:0", true, 0x7F010203, 0},
        {"127.0.0.1:65535", true, 0x7F000001, 65535},
        {"10.0.0.1:5555", false, 0, 0},
        {"0.0.0.0:5555", false, 0, 0},
        {"127.0.0.1", false, 0, 0},
        {"127.0.0.1:65536", false, 0, 0},
        {"127.0.0.256:1", false, 0, 0},
        {"127.0.0:1", false, 0, 0},
        {"127.0.0.1:1x", false, 0, 0},
        {"", false, 0, 0},
        {"[::1]:5555", false, 0, 0},
        {"127.0.0.1:0005555", false, 0, 0},
    };
    for (const Case& c : cases) {
        auto address = wire::ParseSimulatorAddress(c.text);
        ASSERT_EQ(address.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(address->ipv4, c.ipv4) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        // Formatting and parsing again must give back the same port.
        EXPECT_EQ(ParseSimulatorAddress(wire::FormatSimulatorAddress(*address))->port, c.port);
    }
    wire::SimulatorKey key;
    // The bytes run 0, 17, 34 and so on, up to 255 at index 15, so all differ and a swapped or
    // lost byte would show.
    for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 17);
    // Blanks and a newline around the key are ignored, as the text of a key file may end in one.
    EXPECT_EQ(wire::ParseSimulatorKey(" " + wire::FormatSimulatorKey(key) + "\n"), key);
    for (const char* bad :
         {"", "00", "zz000000000000000000000000000000", "000000000000000000000000000000000"})
        EXPECT_FALSE(wire::ParseSimulatorKey(bad)) << bad;
}

}  // namespace
}  // namespace zep3d::boardsim::test
