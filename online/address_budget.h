// What the game may send to an address or a player that has not shown that it receives what
// we send. Nothing a member or the rendezvous server sends back carries anything of ours, so
// every address and every player stays under the limit for as long as it is known: while
// nothing at all came from it, one datagram a second (a probe); once something came, at most
// three times the bytes received from it, and a probe a second when that is spent (so two
// players whose path fell silent for a while, a restarting server's relay, find each other
// again). A peer streams to us at the rate we stream to it, so play is never slowed; a forged
// source gets at most three times what the forger spent, and a probe a second.
#pragma once
#include <cstddef>
#include <cstdint>

#include "online/lru_table.h"
#include "protocol/datagram.h"

// The limit of one address or one player.
class SendAllowance {
public:
    static constexpr std::uint64_t kFactor = 3;
    static constexpr double kProbeInterval = 1.0;

    void credit(std::size_t bytes) { received_ += bytes; }
    // Nothing came yet: only probes may go.
    bool probing() const { return received_ == 0; }
    // What came is spent: only probes may go.
    bool spent(std::size_t bytes) const { return sent_ + bytes > kFactor * received_; }
    bool allows(std::size_t bytes, double now) const;
    // Counts what `allows` let go.
    void charge(std::size_t bytes, double now);

private:
    std::uint64_t received_ = 0;
    std::uint64_t sent_ = 0;  // since something came: probes are not charged
    double lastProbe_ = kNever;
};

// The limits of every endpoint, and of every IP address a few probes a second in all.
class AddressBudget {
public:
    static constexpr std::size_t kMaxAddresses = 1024;
    static constexpr double kProbesPerAddress = 4.0;  // a second, to all ports of one address

    // Which totals a send is counted in.
    enum class Limit {
        Endpoint,  // the endpoint's own (the fixed local-network rounds, which no one can widen)
        Address,   // the endpoint's and its address's probes
    };

    AddressBudget() : endpoints_(kMaxAddresses), addresses_(kMaxAddresses) {}

    void clear() {
        endpoints_.clear();
        addresses_.clear();
    }
    // Counts a datagram of `bytes` that came from `from`.
    void received(const Endpoint& from, std::size_t bytes, double now);
    // True when `bytes` may go to `to` at `now`; they are counted as sent when so.
    bool allowSend(const Endpoint& to, std::size_t bytes, double now, Limit limit = Limit::Address);

    std::size_t size() const { return endpoints_.size(); }

private:
    // Probes spent towards one IP address, draining at kProbesPerAddress a second.
    struct AddressProbes {
        double spent = 0.0;
        double at = 0.0;
    };

    LruTable<Endpoint, SendAllowance, EndpointHash> endpoints_;
    LruTable<std::uint32_t, AddressProbes> addresses_;
};
