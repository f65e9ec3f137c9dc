// Hiding secrets in texts the driver shows: diagnostic records and traces
// often carry a JDBC URL or a connection string, which may hold a password.
#pragma once

#include <string>
#include <string_view>

// The text with the value of every password-like setting replaced by "***":
//  - `key=value` where the key (letters, digits, '_', '.', '-') contains
//    "pass", "pwd", "secret", "token" or "credential", or ends in "key",
//    compared without regard to case; the value runs to the next ';', '&',
//    blank or quote, or is a braced `{...}` value (with `}}` inside);
//  - the password of URL user information, `//user:password@host`, and of
//    the `user/password@host` form after a ':' or at the start of a token.
// Everything else is kept byte for byte.
std::string mask_secrets(std::string_view text);

// The same, in place in a NUL-terminated buffer of `size` bytes; a result
// longer than the buffer is cut on a character boundary.
void mask_secrets_in(char *buffer, size_t size);

inline constexpr const char *MASKED_VALUE = "***";
