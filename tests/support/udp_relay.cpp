/*
 * Passes datagrams between two loopback sockets on one background thread, which gives each arrival
 * its fate and due time on the spot. Surviving copies wait in a queue ordered by due time and
 * leave by the opposite socket when their time comes. The constructor starts the thread once both
 * sockets are ready, and the destructor joins it before closing them. The counts are shared with
 * callers under a mutex, while the queue, the generators and the client's address belong to the
 * thread alone.
 */
#include "support/udp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <queue>
#include <random>
#include <vector>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

// Larger than the biggest UDP payload over IPv4 (65507 bytes), so a read never cuts a datagram
// short.
constexpr size_t kMaxDatagram = 65536;
// A datagram held back for reordering waits this much longer than its own delay.
constexpr uint32_t kReorderMinMs = 5;
constexpr uint32_t kReorderMaxMs = 40;

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The caller owns the descriptor returned. On failure the result is -1 and nothing stays open.
int BoundSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Room for a burst of a whole game's datagrams.
    const int buffer = 4 << 20;
    // The kernel may grant less than the 4 MiB asked for; the relay then runs with what it gets.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const sockaddr_in address = Loopback(0);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// With std::greater, operator> puts the earliest due time on top of the priority queue, which
// would otherwise yield the latest.
struct Due {
    Clock::time_point when;
    uint64_t order;   // equal times go in the order they were queued
    int direction;    // 0: to the server, 1: to the client
    std::vector<uint8_t> bytes;
    bool operator>(const Due& other) const {
        return when != other.when ? when > other.when : order > other.order;
    }
};

}  // namespace

// Any failure returns early with port_ still 0 and no thread running, a state the destructor
// handles.
UdpRelay::UdpRelay(uint16_t server_port, LinkFaults to_server, LinkFaults to_client,
                   uint32_t seed)
    : server_port_(server_port), faults_{to_server, to_client}, seed_(seed) {
    front_ = BoundSocket();
    back_ = BoundSocket();
    if (front_ < 0 || back_ < 0) return;
    const sockaddr_in server = Loopback(server_port_);
    // Connecting a UDP socket sends nothing: it fixes the peer, so send needs no address and recv
    // takes datagrams from the server's port only.
    if (connect(back_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) return;
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (getsockname(front_, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return;
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay() {
    // Run looks at stop_ once a round and sleeps at most 5 ms, so the join is short. Closing comes
    // after it because the thread uses both sockets to its end. Datagrams still queued are
    // discarded.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (front_ >= 0) close(front_);
    if (back_ >= 0) close(back_);
}

UdpRelay::Counts UdpRelay::ToServer() const {
    std::lock_guard lock(counts_mutex_);
    return counts_[0];
}

UdpRelay::Counts UdpRelay::ToClient() const {
    std::lock_guard lock(counts_mutex_);
    return counts_[1];
}

void UdpRelay::Run() {
    // Seed 3 gives generators 7 and 8, seed 4 gives 9 and 10, so neighbouring seeds share no
    // sequence.
    std::mt19937 random[2] = {std::mt19937(seed_ * 2 + 1), std::mt19937(seed_ * 2 + 2)};
    std::priority_queue<Due, std::vector<Due>, std::greater<>> queue;
    uint64_t order = 0;
    sockaddr_in client{};
    bool have_client = false;
    std::vector<uint8_t> buffer(kMaxDatagram);

    // Decides a datagram's fate and queues its copies.
    const auto take = [&](int direction, const uint8_t* data, size_t size) {
        const LinkFaults& f = faults_[direction];
        std::mt19937& r = random[direction];
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::lock_guard lock(counts_mutex_);
        Counts& counts = counts_[direction];
        ++counts.received;
        if (chance(r) < f.loss) {
            ++counts.dropped;
            return;
        }
        const int copies = chance(r) < f.duplicate ? 2 : 1;
        if (copies == 2) ++counts.duplicated;
        // Each copy draws its own jitter and reordering, so the second may overtake the first, and
        // reordered counts copies rather than datagrams.
        for (int i = 0; i < copies; ++i) {
            int64_t ms = f.delay_ms;
            // Signed, since jitter may exceed the delay: 20 ms with 30 of jitter gives -10 to 50,
            // and anything below 0 is sent at once.
            if (f.jitter_ms > 0)
                ms += std::uniform_int_distribution<int64_t>(-int64_t(f.jitter_ms),
                                                             int64_t(f.jitter_ms))(r);
            if (chance(r) < f.reorder) {
                ms += std::uniform_int_distribution<uint32_t>(kReorderMinMs, kReorderMaxMs)(r);
                ++counts.reordered;
            }
            // The bytes are copied because the next read overwrites the shared buffer.
            queue.push({Clock::now() + std::chrono::milliseconds(std::max<int64_t>(ms, 0)),
                        order++, direction, std::vector<uint8_t>(data, data + size)});
        }
    };

    while (!stop_) {
        int wait_ms = 5;
        if (!queue.empty()) {
            // Rounded up, as rounding down would make poll spin through the last part of a
            // millisecond: 2.3 ms left waits 3, and 8 ms left waits 5.
            const auto until = std::chrono::ceil<std::chrono::milliseconds>(queue.top().when -
                                                                            Clock::now());
            wait_ms = int(std::clamp<int64_t>(until.count(), 0, 5));
        }
        pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
        if (poll(fds, 2, wait_ms) > 0) {
            // Everything waiting is read at once, so that no burst overflows a socket.
            for (;;) {
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t got = recvfrom(front_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &size);
                // A negative result mostly means the socket is drained. An empty datagram gives 0
                // and is relayed like the others.
                if (got < 0) break;
                client = from;
                have_client = true;
                take(0, buffer.data(), size_t(got));
            }
            for (;;) {
                const ssize_t got = recv(back_, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got < 0) break;
                take(1, buffer.data(), size_t(got));
            }
        }
        while (!queue.empty() && queue.top().when <= Clock::now()) {
            // A reference into the queue, so the pop must come after its last use.
            const Due& due = queue.top();
            if (due.direction == 0)
                send(back_, due.bytes.data(), due.bytes.size(), 0);
            else if (have_client)
                sendto(front_, due.bytes.data(), due.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&client), sizeof client);
            {
                std::lock_guard lock(counts_mutex_);
                ++counts_[due.direction].sent;
            }
            queue.pop();
        }
    }
}

}  // namespace support
