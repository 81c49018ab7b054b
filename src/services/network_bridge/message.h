#pragma once
// The pieces of one HTTP exchange of the network bridge: the request as it stands for the next hop
// and the head of a response.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/network_bridge/url.h"

namespace lirva::services::bridge {

struct HeaderField {
    std::string name;  // lower case
    std::string value;
};
using HeaderFields = std::vector<HeaderField>;

// RFC 9110 token: the form of a method and of a header name.
bool is_token(std::string_view text);
// Any byte but the control bytes; tab and the bytes above 0x7E are allowed.
bool is_header_value(std::string_view value);

bool names_header(const HeaderFields& fields, std::string_view lower_name);
void remove_headers(HeaderFields& fields, std::initializer_list<std::string_view> lower_names);

struct PendingRequest {
    WebUrl url;
    std::string method;
    HeaderFields headers;  // in the order they are sent
    std::optional<std::string> body;
};

struct ResponseHead {
    long status = 0;
    HeaderFields fields;  // in arrival order, values without surrounding blanks

    const std::string* first(std::string_view lower_name) const;
};

}  // namespace lirva::services::bridge
