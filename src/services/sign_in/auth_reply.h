#pragma once
// What the sign-in responder says: the page for the browser tab and the result for the page.
#include <optional>
#include <string>

#include "services/sign_in/auth_redirect.h"

namespace lirva::services {

// The HTTP header and the one-line HTML page, connected or not.
std::string auth_reply_header(bool connected);
std::string auth_reply_body(bool connected);

// Handed to window.__lirvaAuthResult: the code (with the redirect's state, when it had one), else
// the error, which is "denied" when the redirect named none.
struct AuthResult {
    std::optional<std::string> code;
    std::string error;
    std::optional<std::string> state;
};

AuthResult auth_result(const AuthRedirect& redirect);
AuthResult auth_failure(std::string error);

// The result as compact JSON, in the guarded call that the shell evaluates in the page.
std::string auth_result_script(const AuthResult& result);

}  // namespace lirva::services
