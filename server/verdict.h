#pragma once

#include <optional>
#include <string>
#include <string_view>

// The outcome of a command's checks: passed, or refused with the reply to send.
class Verdict {
 public:
  static Verdict admis() { return Verdict(); }
  static Verdict refus(std::string reponse) {
    Verdict verdict;
    verdict.refus_ = std::move(reponse);
    return verdict;
  }
  static Verdict refus(std::string_view reponse) { return refus(std::string(reponse)); }

  bool estAdmis() const { return !refus_.has_value(); }
  // The reply of a refused check (not to be asked of a passed one).
  const std::string& reponse() const { return *refus_; }

 private:
  Verdict() = default;

  std::optional<std::string> refus_;
};
