// Per-address and per-player sending limits.
#include "online/address_budget.h"

#include <algorithm>

namespace {

// A probe may go when the previous one is this close to a second old (frame times wobble).
constexpr double kProbeSlack = 1e-6;

}  // namespace

bool SendAllowance::allows(std::size_t bytes, double now) const {
    if (probing() || spent(bytes)) return now - lastProbe_ >= kProbeInterval - kProbeSlack;
    return true;
}

void SendAllowance::charge(std::size_t bytes, double now) {
    if (probing() || spent(bytes))
        lastProbe_ = now;
    else
        sent_ += bytes;
}

void AddressBudget::received(const Endpoint& from, std::size_t bytes, double now) {
    endpoints_.use(from).credit(bytes);
}

bool AddressBudget::allowSend(const Endpoint& to, std::size_t bytes, double now, Limit limit) {
    SendAllowance& e = endpoints_.use(to);
    if (!e.allows(bytes, now)) return false;
    if (e.probing() && limit == Limit::Address) {
        AddressProbes& a = addresses_.use(to.addr);
        a.spent = std::max(0.0, a.spent - (now - a.at) * kProbesPerAddress);
        a.at = now;
        if (a.spent + 1.0 > kProbesPerAddress + kProbeSlack) return false;
        a.spent += 1.0;
    }
    e.charge(bytes, now);
    return true;
}
