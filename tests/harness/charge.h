#pragma once

namespace wikitest {

// The cores the test command gives the suite: WIKI_COEURS when it holds a positive
// number, otherwise kCoeursDeReference, the machine the stress and fault tests' load was
// set on (so a plain ctest run keeps that load).
inline constexpr int kCoeursDeReference = 15;
int coeursDeCharge();

// A repetition count of a stress or fault test (rounds, seconds of load), given for
// kCoeursDeReference cores, scaled down to coeursDeCharge() (never up: more cores only
// finish sooner) and never below `minimum`. Only repetitions scale: every round keeps all
// its checks.
int repetitions(int aLaReference, int minimum = 1);

}  // namespace wikitest
