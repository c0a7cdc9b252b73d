#pragma once

#include <chrono>
#include <functional>
#include <string>

// Finding servers on the local network: they announce themselves with the UDP datagram
// "Salut !!" on their port.
class Decouverte {
 public:
  virtual ~Decouverte() = default;
  // Listens on UDP `port` for `duree` and calls `surServeur` once for each address heard
  // announcing. False, with the reason reported on the console, when the port cannot be
  // listened on.
  virtual bool ecouter(int port, std::chrono::milliseconds duree,
                       const std::function<void(const std::string&)>& surServeur);
};
