#pragma once

// The program's "Need An Account?" page: a form with the fields user,
// password and password2, posted back to /signup.php.

#include <string>
#include <string_view>

namespace kestrava::service {

// The empty form, or the form again with the reason of a refusal and the
// name that was typed.
std::string SignUpPage(std::string_view refusal = {}, std::string_view user = {});
std::string SignedUpPage(std::string_view user);

}  // namespace kestrava::service
