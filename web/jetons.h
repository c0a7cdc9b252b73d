#pragma once

#include <string>
#include <string_view>

// Session identifiers and anti-forgery tokens: 128 bits from the kernel's random source,
// written as 32 lowercase hexadecimal digits.
std::string nouveauJeton();

// True when `jeton` has the form of a token (32 lowercase hexadecimal digits).
bool aLaFormeDUnJeton(std::string_view jeton);

// Compares in a time that depends only on the lengths, so that a forged token cannot be
// guessed byte by byte.
bool egauxEnTempsConstant(std::string_view a, std::string_view b);
