#pragma once

#include <chrono>
#include <cstdint>

// Loopback port helpers for the programs the benchmark starts.
namespace free_port {

// A port on 127.0.0.1 that nothing listens on right now (the kernel's pick); 0 on failure.
std::uint16_t pick();

// Whether something accepts connections on 127.0.0.1:port, trying until `limit` passes.
bool wait_until_listening(std::uint16_t port, std::chrono::milliseconds limit);

} // namespace free_port
