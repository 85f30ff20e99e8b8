// The sending-limit table per datagram from ports of one host: a few ports (the table never
// fills), as many as it holds, and four times as many (every datagram makes room). Goal: the
// same cost at every size.
#include <benchmark/benchmark.h>

#include "online/address_budget.h"

namespace {

void BM_BudgetDatagramFromPorts(benchmark::State& state) {
    const std::uint16_t ports = std::uint16_t(state.range(0));
    AddressBudget budget;
    double t = 1.0;
    std::uint16_t next = 0;
    for (auto _ : state) {
        const Endpoint from = makeEndpoint(10, 0, 0, 7, std::uint16_t(1000 + next));
        next = std::uint16_t((next + 1) % ports);
        t += 1e-5;
        budget.received(from, 96, t);
        benchmark::DoNotOptimize(budget.allowSend(from, 18, t));
    }
    state.counters["table"] = double(budget.size());
}
BENCHMARK(BM_BudgetDatagramFromPorts)->Arg(64)->Arg(1024)->Arg(4096);

}  // namespace
