#pragma once

// What the closed-loop load generators (bench_charge, bench_chargeweb) share: their
// "--key=value" options, their clock, and the percentiles of the latencies they merge.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace boucle {

using Horloge = std::chrono::steady_clock;

inline long long nanosecondes() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Horloge::now().time_since_epoch())
      .count();
}

// The "--key=value" arguments by key; with `drapeaux`, a bare "--key" stands for key=1.
// Nothing when an argument has another form.
inline std::optional<std::map<std::string, std::string>> arguments(int argc, char** argv,
                                                                   bool drapeaux) {
  std::map<std::string, std::string> v;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) return std::nullopt;
    const auto egal = a.find('=');
    if (egal == std::string::npos) {
      if (!drapeaux) return std::nullopt;
      v[a.substr(2)] = "1";
    } else {
      v[a.substr(2, egal - 2)] = a.substr(egal + 1);
    }
  }
  return v;
}

// Takes `cle` out of `v` into `champ` when it is there (a text, a number, or a flag:
// anything but "0" sets it).
template <class T>
void prendre(std::map<std::string, std::string>& v, const char* cle, T& champ) {
  const auto t = v.find(cle);
  if (t == v.end()) return;
  if constexpr (std::is_same_v<T, std::string>) {
    champ = t->second;
  } else if constexpr (std::is_same_v<T, double>) {
    champ = std::atof(t->second.c_str());
  } else if constexpr (std::is_same_v<T, bool>) {
    champ = t->second != "0";
  } else {
    champ = static_cast<T>(std::atol(t->second.c_str()));
  }
  v.erase(t);
}

// The median, 90th and 99th percentiles and the maximum of latencies in nanoseconds, in
// microseconds (zeros when there are none); sorts `l`.
struct Percentiles {
  double p50 = 0, p90 = 0, p99 = 0, max = 0;
};

inline Percentiles percentiles(std::vector<std::uint32_t>& l) {
  Percentiles p;
  if (l.empty()) return p;
  std::sort(l.begin(), l.end());
  const auto a = [&](double q) {
    const std::size_t i =
        std::min(l.size() - 1, static_cast<std::size_t>(q * static_cast<double>(l.size())));
    return l[i] / 1000.0;
  };
  p.p50 = a(0.50);
  p.p90 = a(0.90);
  p.p99 = a(0.99);
  p.max = l.back() / 1000.0;
  return p;
}

}  // namespace boucle
