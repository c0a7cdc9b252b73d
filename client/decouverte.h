#pragma once

#include <chrono>
#include <functional>
#include <string>

// Finding servers on the local network: they announce themselves with the UDP datagram
// "Salut !!" on their port, at their start and when asked by a probe "Qui est là ?".
class Decouverte {
 public:
  virtual ~Decouverte() = default;
  // Sends a probe to UDP `port` of `diffusion` (a broadcast address), then listens for
  // `duree`, on that port and for the answers to the probe, and calls `surServeur` once
  // for each address heard announcing. False, with the reason reported on the console,
  // when the port cannot be listened on.
  virtual bool ecouter(int port, const std::string& diffusion, std::chrono::milliseconds duree,
                       const std::function<void(const std::string&)>& surServeur);
};
